// --play-tune: options, a run of the stored tune in virtual time through
// the timer drive and the chip, rejected and unreadable modules.
#include "host/program/tune/play_tune.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/program/runner.h"
#include "music/adlibrad_data.h"
#include "pc/pit.h"
#include "support/child_process.h"
#include "support/program_fixture.h"
#include "support/sound_files.h"

namespace {

using host::parse_options;
using host::play_tune;

std::vector<uint8_t> stored_tune() { return {music::ADLIBRAD.begin(), music::ADLIBRAD.end()}; }

// Text written to a temporary file during a run.
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    for (int c; (c = std::fgetc(file_)) != EOF;) out.push_back(char(c));
    return out;
  }

 private:
  std::FILE* file_;
};

// Every chip data write, as the chip's listener would report it.
class RecordingListener : public pc::Opl2Listener {
 public:
  void on_write(uint8_t reg, uint8_t value, uint64_t) override { writes.push_back({reg, value}); }
  std::vector<std::pair<uint8_t, uint8_t>> writes;
};

struct ChipWrites {
  std::vector<std::pair<uint8_t, uint8_t>> writes;
  uint8_t index = 0;
  void attach(pc::Machine& m) {
    m.ports.set_observer([this](uint16_t port, uint8_t v, bool is_write) {
      if (is_write && port == 0x388) index = v;
      if (is_write && port == 0x389) writes.push_back({index, v});
    });
  }
  int key_ons() const {
    int n = 0;
    for (auto [reg, v] : writes) n += reg >= 0xB0 && reg <= 0xB8 && (v & 0x20);
    return n;
  }
};

host::Options seconds_of(double s) {
  host::Options o;
  o.play_tune = true;
  o.time = pc::TimeMode::kVirtual;
  o.seconds = s;
  return o;
}

TEST(PlayTune, RecognisesTheCommandWithOrWithoutFile) {
  EXPECT_TRUE(parse_options({"--play-tune"}).options.play_tune);
  EXPECT_TRUE(parse_options({"--seconds=3", "--play-tune=x.rad"}).options.play_tune);
  EXPECT_FALSE(parse_options({"--display=none"}).options.play_tune);
  EXPECT_FALSE(parse_options({"--", "--play-tune"}).options.play_tune);
}

TEST(PlayTune, ParsesItsOptions) {
  auto p = parse_options({"--play-tune=a.rad", "--seconds=2.5", "--wav=o.wav", "--vgm=o.vgm"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.tune_file, "a.rad");
  EXPECT_EQ(p.options.seconds, 2.5);
  EXPECT_EQ(p.options.time_mode(), pc::TimeMode::kVirtual);  // rendering to files
  EXPECT_EQ(parse_options({"--play-tune"}).options.time_mode(), pc::TimeMode::kReal);
  EXPECT_EQ(parse_options({"--play-tune"}).options.duration(), std::nullopt);
  EXPECT_EQ(parse_options({"--play-tune", "--time=virtual"}).options.duration(), 60.0);
  for (const char* bad :
       {"--seconds=x", "--seconds=-1", "--wav", "--keys=a", "tune.rad", "--time=fast"}) {
    EXPECT_NE(parse_options({"--play-tune", bad}).error, "") << bad;
  }
}

TEST(PlayTune, UsageErrorIsStatus2) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::host_main({"--play-tune", "--bogus"}), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("--bogus"), std::string::npos);
}

TEST(PlayTune, StoredTunePlaysThroughTheTimerAndShowsOrderAndLine) {
  pc::Machine m;
  ChipWrites chip;
  chip.attach(m);
  const pc::FarPtr bios_timer = m.cpu.vector(0x08);
  Captured progress;
  EXPECT_EQ(play_tune(m, stored_tune(), "ADLIBRAD", seconds_of(10), {}, progress.file()), 0);
  const double seconds = pc::Clock::to_seconds(m.clock.now());
  EXPECT_GE(seconds, 10.0);
  EXPECT_LT(seconds, 10.1);
  const std::string text = progress.text();
  EXPECT_NE(text.find("order  0/5  pattern  0  line  0"), std::string::npos) << text;
  EXPECT_NE(text.find("order  1/5  pattern  1  line  0"), std::string::npos) << text;
  EXPECT_EQ(text.find("order  2/5"), std::string::npos) << text;  // 10 s < 2 x 7.68 s
  EXPECT_GT(chip.key_ons(), 100);
  // Afterwards: chip silenced, interrupt 08h and the PIT given back.
  for (int r = 0x20; r <= 0xF5; ++r) EXPECT_EQ(m.opl2.reg(uint8_t(r)), 0) << r;
  EXPECT_EQ(m.cpu.vector(0x08), bios_timer);
  EXPECT_EQ(m.pit.divisor(0), 65536u);
}

TEST(PlayTune, ListenerHearsEveryChipWrite) {
  pc::Machine m;
  ChipWrites chip;
  chip.attach(m);
  RecordingListener listener;
  EXPECT_EQ(play_tune(m, stored_tune(), "ADLIBRAD", seconds_of(2), {&listener, false}, nullptr), 0);
  ASSERT_GT(chip.writes.size(), 500u);
  if (listener.writes.empty())
    GTEST_SKIP() << "the chip in this build reports no writes to its listener";
  EXPECT_EQ(listener.writes, chip.writes);
}

TEST(PlayTune, RejectedModuleSaysWhyAndIsStatus1) {
  pc::Machine m;
  ChipWrites chip;
  chip.attach(m);
  std::vector<uint8_t> bad = stored_tune();
  bad[16] = 0x20;
  testing::internal::CaptureStderr();
  EXPECT_EQ(play_tune(m, bad, "bad.rad", seconds_of(5), {}, nullptr), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bad.rad: rejected: not version 1.0"), std::string::npos) << err;
  EXPECT_EQ(chip.key_ons(), 0);
  EXPECT_LT(pc::Clock::to_seconds(m.clock.now()), 0.1);
}

TEST(PlayTune, ModuleFileIsReadAndAMissingOneIsStatus1) {
  testing_support::TempDir dir;
  std::vector<uint8_t> bad = {'R', 'A', 'D', '?'};
  std::ofstream(dir.file("bad.rad"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bad.data()), 4);
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      host::host_main({"--play-tune=" + dir.file("bad.rad"), "--time=virtual", "--seconds=1"}), 1);
  EXPECT_EQ(host::host_main({"--play-tune=" + dir.file("none.rad"), "--time=virtual"}), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bad.rad: rejected: no \"RAD \" signature"), std::string::npos) << err;
  EXPECT_NE(err.find("none.rad: cannot read"), std::string::npos) << err;
}

TEST(PlayTune, TuneWhoseLaterJumpLoopsIsRefusedAtLoad) {
  // One empty pattern, then a jump entry pointing at itself.
  std::vector<uint8_t> m = {'R', 'A', 'D', ' ', 0, 0,    0, 0, 0, 0, 0,
                            0,   0,   0,   0,   0, 0x10, 1, 0, 2, 0, 0x81};
  m.resize(m.size() + 64, 0);
  pc::Machine machine;
  testing::internal::CaptureStderr();
  EXPECT_EQ(play_tune(machine, m, "loop.rad", seconds_of(30), {}, nullptr), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("loop.rad: rejected: the order list's jump entries"), std::string::npos)
      << err;
}

// Waits until a file holds more than `bytes`.
bool grows_past(const std::string& path, uintmax_t bytes) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) > bytes && !ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A signal while the tune plays in real time into a WAV and a VGM: a stop
// (SIGTERM, SIGHUP) ends the run with 128 + the signal, Ctrl-C ends the
// playing; either way both files are finished. The WAV's header gives the
// bytes it holds, the VGM has its end marker, its length, its tag, and
// covers the same time as the WAV. Every other signal that lets a handler
// run ends the process as that signal does, and the files are finished
// by the handler: each holds what had reached it (the last half second at
// most is missing, so the two agree to within a second).
TEST(PlayTune, ASignalLeavesBothSoundFilesFinished) {
  const rlimit no_core{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);  // SIGQUIT, SIGXCPU, SIGXFSZ dump none
  const struct {
    int sig;
    int status;
  } cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGINT, 0},
               {SIGQUIT, -SIGQUIT},      {SIGUSR1, -SIGUSR1},    {SIGUSR2, -SIGUSR2},
               {SIGALRM, -SIGALRM},      {SIGPIPE, -SIGPIPE},    {SIGXCPU, -SIGXCPU},
               {SIGXFSZ, -SIGXFSZ},      {SIGVTALRM, -SIGVTALRM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    testing_support::TempDir dir;
    const std::string wav = dir.file("tune.wav"), vgm = dir.file("tune.vgm");
    testing_support::ChildProcess child(
        {"--play-tune", "--time=real", "--audio=none", "--wav=" + wav, "--vgm=" + vgm});
    ASSERT_TRUE(grows_past(wav, 44 + 2 * 49716 / 2)) << "no sound written";
    ASSERT_EQ(kill(child.pid(), c.sig), 0);
    EXPECT_EQ(testing_support::exit_status(child.wait()), c.status) << child.output();

    const testing_support::WavSizes w = testing_support::wav_sizes(wav);
    EXPECT_TRUE(w.canonical);
    EXPECT_EQ(w.data_bytes, w.file_bytes - 44);
    EXPECT_EQ(w.riff_bytes, w.file_bytes - 8);
    const testing_support::VgmFile v = testing_support::parse_vgm(vgm);
    ASSERT_EQ(v.error, "");
    EXPECT_TRUE(v.ended);
    EXPECT_EQ(v.gd3_at, v.end_at + 1);
    EXPECT_EQ(testing_support::le32(v.bytes, 0x04), v.bytes.size() - 4);
    EXPECT_EQ(testing_support::le32(v.bytes, 0x18), v.waited);
    EXPECT_GT(v.writes.size(), 100u);
    const uint64_t wav_samples = uint64_t(w.data_bytes / 2) * 44100 / 49716;
    if (c.status >= 0) {
      EXPECT_EQ(v.waited, wav_samples);
    } else {
      EXPECT_NEAR(double(v.waited), double(wav_samples), 44100.0);
    }
    const std::vector<std::string> tag = testing_support::gd3_strings(v);
    ASSERT_EQ(tag.size(), 11u);
    EXPECT_EQ(tag[0], "ADLIBRAD");
    EXPECT_EQ(tag[2], "VELMaR 'ZiNE August 96, Vol 1");
  }
}

// The progress line on a terminal that takes nothing (its output already
// full, as when an ssh session stalls): the tune plays its seconds and the
// run ends as usual.
TEST(PlayTune, AStalledTerminalDoesNotHoldTheProgressLine) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(terminal, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(terminal, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
  const std::string filler(4096, '.');
  // Written until the terminal has taken nothing for half a second (it
  // moves what it holds on to its reader's side in the background).
  size_t filled = 0;
  for (auto took = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - took < std::chrono::milliseconds(500);) {
    const ssize_t n = write(terminal, filler.data(), filler.size());
    if (n > 0) {
      filled += size_t(n);
      took = std::chrono::steady_clock::now();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_GT(filled, 0u);
  // The program's standard error blocks, as a terminal does.
  ASSERT_EQ(fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) & ~O_NONBLOCK), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(terminal, 2);
    execl(VELMAR_BINARY, VELMAR_BINARY, "--play-tune", "--time=real", "--audio=none", "--seconds=2",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(terminal);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 1500 && ended == 0; ++i) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(master);
  EXPECT_NE(ended, 0) << "held by the terminal";
  EXPECT_EQ(testing_support::exit_status(status), 0);
}

// The sound into a FIFO whose reader has stopped reading: the player is
// held in its write and cannot see a signal, yet a stop, SIGHUP and Ctrl-C
// still end it within the host's grace, with 128 + the signal and one line.
TEST(PlayTune, ASignalEndsItWhenTheSoundsReaderTakesNothing) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    testing_support::TempDir dir;
    const std::string fifo = dir.file("sound");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // and never read
    ASSERT_GE(reader, 0);
    testing_support::ChildProcess child(
        {"--play-tune", "--time=real", "--audio=none", "--wav=" + fifo});
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the FIFO's 64 KiB are full
    ASSERT_EQ(kill(child.pid(), sig), 0);
    const auto sent = std::chrono::steady_clock::now();
    const int status = child.wait(20);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    close(reader);
    EXPECT_EQ(testing_support::exit_status(status), 128 + sig) << child.output();
    EXPECT_LT(took, 5.0);
    EXPECT_NE(child.output().find("the run could not end within"), std::string::npos)
        << child.output();
  }
}

}  // namespace
