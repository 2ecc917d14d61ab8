// What a careless or hostile command line gets: one clear line and the
// documented status, never a hang, a crash or a file read without end; and
// outputs that cannot be written are reported, removed, and end with 74.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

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
  const char* says;  // a part of the message
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    const int st = run_binary(c.args, &out);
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

// Past the caps nothing more is read: the largest module the format can
// describe (67903 bytes), 16 MiB of key script.
TEST(HostileInput, FilesPastTheirCapAreRefused) {
  TempDir dir;
  {
    std::ofstream tune(dir.file("big.rad"), std::ios::binary);
    tune << std::string(67904, 'x');
    std::ofstream script(dir.file("big.keys"), std::ios::binary);
    script << std::string((16u << 20) + 1, ' ');
  }
  expect_cases({
      {"tune", {"--play-tune=" + dir.file("big.rad")}, 1, "larger than 67903 bytes"},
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

// A file cut short by a full disk (a file size limit of one block here, less
// than a text page or five seconds of sound) is removed.
TEST(HostileInput, APartlyWrittenOutputIsRemoved) {
  TempDir dir;
  for (const char* option : {"--wav=", "--vgm=", "--snap-at-exit="}) {
    SCOPED_TRACE(option);
    const std::string path = dir.file("out");
    const std::string command =
        "ulimit -f 1 && exec " + std::string(VELMAR_BINARY) + " --display=none --audio=none " +
        option + path + " '--keys=<wait 5> <snap " + dir.file("small.bin") + "> <Esc>' 2>/dev/null";
    const int st = std::system(("trap '' XFSZ; " + command).c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), kOutputFailed);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the partial file was left";
    unlink(dir.file("small.bin").c_str());
  }
}

}  // namespace
