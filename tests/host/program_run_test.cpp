// One run of a program: both ways it ends give the same teardown (the
// run-time lets go of the machine, the machine's vectors come back, the
// host and the chip's listener are disconnected), the console echo is kept,
// and the sound files are closed by the run, a lost one making status 74.
#include "host/program/program_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/pc/input/key_script.h"
#include "host/pc/session/headless_frontend.h"
#include "rtl/system.h"
#include "support/program_fixture.h"
#include "support/sound_files.h"

namespace {

// Every register write the chip reports.
struct CountingListener : pc::Opl2Listener {
  void on_write(uint8_t, uint8_t, uint64_t) override { ++writes; }
  int writes = 0;
};

// A program that writes the chip once and says something on the console.
void start_and_speak(pc::Machine& m) {
  rtl::start_program(m, {});
  rtl::port_out(0x388, 0x20);
  rtl::port_out(0x389, 0x01);
  rtl::write_standard_output("last words\r\n");
}

TEST(ProgramRun, BothEndsTearTheRunDown) {
  const struct {
    const char* name;
    std::function<void(pc::Machine&)> program;
    int status;
  } cases[] = {
      {"the program halts", [](pc::Machine& m) { start_and_speak(m), rtl::Halt(3); }, 3},
      {"the key script runs out while the program waits",
       [](pc::Machine& m) {
         start_and_speak(m);
         for (;;) m.idle(pc::IdleReason::kInput);
       },
       124},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine m;
    const pc::FarPtr ctrl_break = m.cpu.vector(0x23), console_break = m.cpu.vector(0x1B);
    host::HeadlessFrontend frontend;
    CountingListener chip;
    host::ProgramRun run(m, frontend, host::parse_key_script("").actions);
    run.send_sound_to(&chip, false);
    EXPECT_EQ(run.run([&] { c.program(m); }), c.status);
    EXPECT_EQ(run.console_text(), "last words\r\n");
    EXPECT_FALSE(rtl::has_machine());
    EXPECT_EQ(m.host(), nullptr);
    EXPECT_EQ(m.cpu.vector(0x23), ctrl_break);
    EXPECT_EQ(m.cpu.vector(0x1B), console_break);
    EXPECT_EQ(chip.writes, 1);
    m.out(0x388, 0x20);
    m.out(0x389, 0x02);
    EXPECT_EQ(chip.writes, 1) << "the chip still reports to the run's listener";
    EXPECT_EQ(run.finish(c.status, nullptr), c.status);
  }
}

host::AudioOptions vgm_to(const std::string& path) {
  host::AudioOptions o;
  o.device = host::AudioOptions::Device::kNone;
  o.vgm_path = path;
  o.vgm_tag.track = "run";
  return o;
}

// The run closes the audio output: the VGM is whole when run() returns, and
// one that cannot be written makes the run's status 74, said on the
// messages.
TEST(ProgramRun, ClosesTheSoundFilesAndReportsALostOne) {
  testing_support::TempDir dir;
  const struct {
    std::string path;
    int status;
  } cases[] = {{dir.file("run.vgm"), 0}, {"/dev/full", 74}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    pc::Machine m;
    host::HeadlessFrontend frontend;
    host::AudioOutput audio;
    ASSERT_EQ(audio.open(vgm_to(c.path)), "");
    host::ProgramRun run(m, frontend);
    run.send_sound_to(audio);
    EXPECT_EQ(run.run([&] { start_and_speak(m), rtl::Halt(0); }), 0);
    if (c.status == 0) {
      const testing_support::VgmFile v = testing_support::parse_vgm(c.path);
      EXPECT_EQ(v.error, "");
      EXPECT_TRUE(v.ended);
      EXPECT_EQ(v.writes.size(), 1u);
    }
    std::FILE* messages = std::tmpfile();
    EXPECT_EQ(run.finish(0, messages), c.status);
    std::rewind(messages);
    std::string said;
    for (int ch; (ch = std::fgetc(messages)) != EOF;) said.push_back(char(ch));
    std::fclose(messages);
    EXPECT_EQ(said.rfind("last words\r\n", 0), 0u) << said;
    EXPECT_EQ(said.find("velmar1: ") != std::string::npos, c.status != 0) << said;
  }
}

}  // namespace
