// What a careless or hostile command line gets: one clear line and the
// documented status, never a hang, a crash or a file read without end; and
// outputs that cannot be written are reported, removed, and end with 74.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "whole_run.h"

namespace {

using testing_support::dir_entries;
using testing_support::exit_status;
using testing_support::run_binary;
using testing_support::TempDir;

constexpr int kOutputFailed = 74;

struct Case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string says;  // a part of the message
  std::vector<std::string> env = {};
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    const int st = run_binary(c.args, &out, c.env);
    EXPECT_EQ(exit_status(st), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    for (char ch : out) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << out;
  }
}

TEST(HostileInput, UnreadableFilesAreNamedWithTheReason) {
  TempDir dir;
  std::ofstream(dir.file("locked")) << "a";
  chmod(dir.file("locked").c_str(), 0);
  const bool root = geteuid() == 0;
  std::vector<Case> cases = {
      {"script: device",
       {"--display=none", "--keys-file=/dev/zero"},
       2,
       "'/dev/zero': is a device"},
      {"script: directory", {"--display=none", "--keys-file=" + dir.path()}, 2, "is a directory"},
      {"script: missing", {"--display=none", "--keys-file=" + dir.file("none")}, 2, "No such file"},
      {"tune: device",
       {"--play-tune=/dev/zero"},
       1,
       "/dev/zero: cannot read the file: is a device"},
      {"tune: directory", {"--play-tune=" + dir.path()}, 1, "is a directory"},
      {"tune: missing", {"--play-tune=" + dir.file("none")}, 1, "No such file"},
      {"drive: unprintable TMPDIR",
       {"--display=none", "--keys=<Esc>"},
       2,
       "under '/no/such/\\x1B[2J\\x0A': No such file",
       {"TMPDIR=/no/such/\x1b[2J\n"}},
      {"script: unprintable name",
       {"--display=none", "--keys-file=" + dir.file("\x1b[31m")},
       2,
       "\\x1B[31m"},
  };
  if (!root) {
    cases.push_back({"script: no permission",
                     {"--display=none", "--keys-file=" + dir.file("locked")},
                     2,
                     "Permission denied"});
    cases.push_back(
        {"tune: no permission", {"--play-tune=" + dir.file("locked")}, 1, "Permission denied"});
  }
  expect_cases(cases);
}

// A key script may come through a pipe or a FIFO; one that no program
// writes to is given up on after a few seconds instead of waiting for ever.
TEST(HostileInput, AKeyScriptFifoNobodyWritesToIsRefusedInSeconds) {
  TempDir dir;
  const std::string fifo = dir.file("keys");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  expect_cases({{"FIFO without a writer",
                 {"--display=none", "--keys-file=" + fifo},
                 2,
                 "'" + fifo + "': no program wrote to it for 5 seconds"}});
  std::thread writer([&] { std::ofstream(fifo) << "<Esc>"; });
  EXPECT_EQ(exit_status(run_binary({"--display=none", "--keys-file=" + fifo})), 0);
  writer.join();
  const std::string piped =
      "printf '<Esc>' | " + std::string(VELMAR_BINARY) + " --display=none --keys-file=/dev/stdin";
  EXPECT_EQ(std::system(piped.c_str()), 0);
}

// Past the caps nothing more is read: a module of one 64 KiB segment (65535
// bytes), 16 MiB of key script.
TEST(HostileInput, FilesPastTheirCapAreRefused) {
  TempDir dir;
  {
    std::ofstream tune(dir.file("big.rad"), std::ios::binary);
    tune << std::string(65536, 'x');
    std::ofstream script(dir.file("big.keys"), std::ios::binary);
    script << std::string((16u << 20) + 1, ' ');
  }
  expect_cases({
      {"tune", {"--play-tune=" + dir.file("big.rad")}, 1, "larger than 65535 bytes"},
      {"script",
       {"--display=none", "--keys-file=" + dir.file("big.keys")},
       2,
       "larger than 16777216 bytes"},
  });
}

TEST(HostileInput, ScriptErrorsAreUsageErrorsWithEscapedQuotes) {
  expect_cases({
      {"not-a-number wait",
       {"--display=none", "--keys=<wait nan>"},
       2,
       "from 0 to 86400, not 'nan'"},
      {"endless wait", {"--display=none", "--keys=<wait inf>"}, 2, "from 0 to 86400"},
      {"a byte of UTF-8", {"--display=none", "--keys=\xC3\xA9"}, 2, "no key types '\\xC3'"},
      {"an escape in an option", {"--frob=\x1b[2J"}, 2, "unknown option --frob=\\x1B[2J"},
  });
}

TEST(HostileInput, FrontEndsThatCannotWorkAreRefused) {
  // Standard input here is /dev/null, so only the environment checks that
  // come before the terminal's own can be seen without one.
  const struct {
    const char* name;
    std::vector<std::string> env;
    const char* says;
  } cases[] = {
      {"no display variable",
       {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
       "neither DISPLAY nor WAYLAND_DISPLAY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ChildProcess child({"--display=window", "--keys=<Esc>"}, c.env);
    EXPECT_EQ(exit_status(child.wait()), 2) << child.output();
    EXPECT_NE(child.output().find(c.says), std::string::npos) << child.output();
  }
}

// Every output the host writes is checked to the end: the program runs to
// its end as usual, the failure is named, and the status is 74.
TEST(HostileInput, OutputsThatCannotBeWrittenEndWith74) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"--wav", {"--wav=/dev/full", "--keys=<Esc>"}},
      {"--vgm", {"--vgm=/dev/full", "--keys=<Esc>"}},
      {"--snap-at-exit", {"--snap-at-exit=/dev/full", "--keys=<Esc>"}},
      {"<snap>", {"--keys=<snap /dev/full> <Esc>"}},
      {"<dac>", {"--keys=<dac /dev/full> <Esc>"}},
      {"<info>", {"--keys=<info /dev/full> <Esc>"}},
      {"<shot>", {"--keys=<shot /dev/full> <Esc>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--display=none", "--audio=none"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(exit_status(run_binary(args, &out)), kOutputFailed) << out;
    EXPECT_NE(out.find("cannot write '/dev/full'"), std::string::npos) << out;
  }
  for (const char* what : {"--help", "--version", "-h"}) {
    SCOPED_TRACE(what);
    const std::string command =
        std::string(VELMAR_BINARY) + " " + what + " > /dev/full 2>/dev/null";
    const int st = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0);
  }
}

// Runs velmar1 through the shell with a file size limit of one block (a
// full disk, less than a text page or five seconds of sound), writing
// `option` + `path`: the exit status; the messages in `said`.
int run_on_a_full_disk(const std::string& option, const std::string& path, const TempDir& dir,
                       std::string& said) {
  const std::string messages = dir.file("messages");
  const std::string command = "trap '' XFSZ; ulimit -f 1 && " + std::string(VELMAR_BINARY) +
                              " --display=none --audio=none " + option + path +
                              " '--keys=<wait 5> <snap " + dir.file("small.bin") + "> <Esc>' 2>" +
                              messages;
  const int st = std::system(command.c_str());
  const auto bytes = testing_support::read_bytes(messages);
  said.assign(bytes.begin(), bytes.end());
  unlink(messages.c_str());
  unlink(dir.file("small.bin").c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A file this run made and could not finish is removed; nothing else is:
// not a link under the name, nor the file it leads to (left partly written
// and named), nor a file that was there before.
TEST(HostileInput, AFailedOutputRemovesOnlyAFileTheRunMade) {
  const struct {
    const char* name;
    const char* stays;  // what the message says of the part written, or "" when removed
  } setups[] = {
      {"a new file", ""},
      {"a link to a file", "the part written stays in '"},
      {"a file that was there", "the part written stays in it"},
  };
  for (const char* option : {"--wav=", "--vgm=", "--snap-at-exit="}) {
    for (const auto& setup : setups) {
      SCOPED_TRACE(std::string(option) + setup.name);
      TempDir dir;
      const std::string out = dir.file("out"), target = dir.file("target");
      if (std::string_view(setup.name) == "a link to a file") {
        std::ofstream(target) << "old";
        ASSERT_EQ(symlink(target.c_str(), out.c_str()), 0);
      } else if (std::string_view(setup.name) == "a file that was there") {
        std::ofstream(out) << "old";
      }
      std::string said;
      EXPECT_EQ(run_on_a_full_disk(option, out, dir, said), kOutputFailed);
      EXPECT_NE(said.find("cannot write '" + out + "'"), std::string::npos) << said;
      struct stat st {};
      if (*setup.stays == '\0') {
        EXPECT_NE(lstat(out.c_str(), &st), 0) << "the partial file was left";
        continue;
      }
      EXPECT_NE(said.find(setup.stays), std::string::npos) << said;
      ASSERT_EQ(lstat(out.c_str(), &st), 0) << "removed what the run did not make";
      if (std::string_view(setup.name) == "a link to a file") {
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_NE(said.find(target), std::string::npos) << said;
        EXPECT_EQ(access(target.c_str(), F_OK), 0) << "the link's target was removed";
      }
    }
  }
}

std::vector<uint8_t> output_of(const std::string& command) {
  std::vector<uint8_t> bytes;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
      bytes.insert(bytes.end(), buf, buf + n);
    pclose(p);
  }
  return bytes;
}

// WAV and VGM go to a pipe as to a file: the VGM byte for byte the same,
// the WAV with both sizes FFFFFFFFh (data to the end of the stream).
TEST(HostileInput, SoundGoesToAPipeAsAStream) {
  TempDir dir;
  const std::string tune = std::string(VELMAR_BINARY) + " --play-tune --seconds=2 --audio=none ";
  for (const char* option : {"--wav=", "--vgm="}) {
    SCOPED_TRACE(option);
    const std::string file = dir.file("out");
    ASSERT_EQ(std::system((tune + option + file + " 2>/dev/null").c_str()), 0);
    const auto from_file = testing_support::read_bytes(file);
    auto streamed = output_of(tune + option + "- 2>/dev/null");
    ASSERT_EQ(streamed.size(), from_file.size());
    ASSERT_GT(streamed.size(), 44u);
    if (std::string_view(option) == "--wav=") {
      for (size_t at : {4, 40}) {
        EXPECT_EQ(
            std::vector<uint8_t>(streamed.begin() + long(at), streamed.begin() + long(at) + 4),
            std::vector<uint8_t>(4, 0xFF));
        std::copy_n(from_file.begin() + long(at), 4, streamed.begin() + long(at));
      }
    }
    EXPECT_TRUE(streamed == from_file) << "the stream differs from the file";
  }
}

// Outputs that cannot be opened usefully are refused at once with a line.
TEST(HostileInput, OutputsThatCannotBeOpenedAreRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const std::string same = "--wav=" + dir.file("x"), also = "--vgm=" + dir.file("x");
  expect_cases({
      {"a FIFO nobody reads",
       {"--display=none", "--wav=" + dir.file("fifo"), "--keys=<Esc>"},
       2,
       "no program reads from it"},
      {"one file for both",
       {"--display=none", same, also, "--keys=<Esc>"},
       2,
       "--wav and --vgm name the same file"},
  });
}

}  // namespace
