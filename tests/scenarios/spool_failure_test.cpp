// A spool file the program cannot use ends the run with the reader's error
// screen and exit code 10, as it always did; the host adds one line on
// standard error naming the file and the host's reason.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "child_process.h"
#include "pc/dos.h"
#include "whole_run.h"

namespace {

using testing_support::ChildProcess;
using testing_support::exit_status;
using testing_support::page_row;
using testing_support::read_bytes;
using testing_support::run_velmar;
using testing_support::TempDir;

constexpr char kErrorTitle[] = "OH OH!!!!  Major Error #1.";

// The lines the host wrote on its own (each starts with "velmar1: ").
std::vector<std::string> host_lines(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size();) {
    const size_t end = std::min(output.find('\n', at), output.size());
    if (output.compare(at, 9, "velmar1: ") == 0) lines.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

struct Ending {
  int status;
  std::string first_row;  // of the text page the program left
  std::vector<std::string> said;
};

// velmar1 headless on the drive `dir`, opening the introduction; under
// `wrapper` when given (a command line that runs the rest as its command).
// The text page it leaves is kept outside the drive unless `snap` is false.
Ending open_introduction(const std::string& dir, std::vector<std::string> wrapper = {},
                         bool snap = true) {
  const std::string snap_file = dir + "-snap.bin";
  std::vector<std::string> args = std::move(wrapper);
  for (const std::string& a :
       {std::string(VELMAR_BINARY), std::string("--display=none"), std::string("--audio=none"),
        "--dos-dir=" + dir, std::string("--keys=a")})
    args.push_back(a);
  if (snap) args.push_back("--snap-at-exit=" + snap_file);
  const std::string program = args.front();
  args.erase(args.begin());
  ChildProcess child(args, {}, program);
  Ending e;
  e.status = exit_status(child.wait());
  e.said = host_lines(child.output());
  if (snap) {
    e.first_row = page_row(read_bytes(snap_file), 1);
    std::filesystem::remove(snap_file);
  }
  return e;
}

void expect_error_screen_and_line(const Ending& e, const std::string& line) {
  EXPECT_EQ(e.status, 10);
  EXPECT_EQ(e.first_row.substr(0, sizeof kErrorTitle - 1), kErrorTitle) << e.first_row;
  EXPECT_EQ(e.said, std::vector<std::string>{line});
}

TEST(SpoolFailure, WhatStandsUnderItsNameIsNamedOnStandardError) {
  const struct {
    const char* what;
    std::function<void(const std::string& spool)> plant;
    const char* cause;
  } cases[] = {
      {"a directory", [](const std::string& spool) { ASSERT_EQ(mkdir(spool.c_str(), 0755), 0); },
       "a directory has that name"},
      {"a symbolic link",
       [](const std::string& spool) { ASSERT_EQ(symlink("elsewhere", spool.c_str()), 0); },
       "a symbolic link has that name"},
      {"a second name of another file",
       [](const std::string& spool) {
         std::ofstream(spool + ".other") << "keep me";
         ASSERT_EQ(link((spool + ".other").c_str(), spool.c_str()), 0);
       },
       "the file there has other links"},
      {"a fifo", [](const std::string& spool) { ASSERT_EQ(mkfifo(spool.c_str(), 0644), 0); },
       "a special file has that name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.plant(dir.file("DV-MAG.TMP"));
    expect_error_screen_and_line(
        open_introduction(dir.path()),
        std::string("velmar1: DV-MAG.TMP could not be created: ") + c.cause);
  }
}

// A file size limit of nothing (SIGXFSZ ignored): every write of the spool
// file fails, and so would the text page's, so none is asked for here.
TEST(SpoolFailure, AWriteCutShortIsNamedWithItsReason) {
  TempDir dir;
  const Ending e = open_introduction(
      dir.path(), {"/bin/sh", "-c", "ulimit -f 0; trap '' XFSZ; exec \"$@\"", "sh"}, false);
  EXPECT_EQ(e.status, 10);
  EXPECT_EQ(e.said,
            std::vector<std::string>{"velmar1: DV-MAG.TMP could not be written: File too large"});
  EXPECT_TRUE(testing_support::dir_entries(dir.path()).empty());
}

// A real full file system: a tiny tmpfs of a mount namespace of our own,
// filled before the run.
TEST(SpoolFailure, AFullFileSystemIsNamedWithItsReason) {
  constexpr char kUnshare[] = "/usr/bin/unshare";
  if (access(kUnshare, X_OK) != 0) GTEST_SKIP() << "no " << kUnshare;
  ChildProcess probe({"-r", "-m", "true"}, {}, kUnshare);
  if (exit_status(probe.wait()) != 0)
    GTEST_SKIP() << "no mount namespace for this user: " << probe.output();
  TempDir dir;
  const std::string mount = "mount -t tmpfs -o size=4k velmar-full " + dir.path() +
                            " && (cat /dev/zero > " + dir.path() +
                            "/fill 2>/dev/null; exec \"$@\")";
  const Ending e = open_introduction(dir.path(), {kUnshare, "-r", "-m", "sh", "-c", mount, "sh"});
  expect_error_screen_and_line(e,
                               "velmar1: DV-MAG.TMP could not be written: No space left on device");
}

// The spool file written whole and then gone before the reader looks: the
// line names the path the reader looked for.
TEST(SpoolFailure, AFileThatIsGoneIsNamedByThePathLookedFor) {
  TempDir dir;
  const std::string spool = dir.file("DV-MAG.TMP");
  testing::internal::CaptureStderr();
  const auto r =
      run_velmar({"--display=none", "--dos-dir=" + dir.path(), "--keys=a"}, [&](pc::Machine& m) {
        m.cpu.set_vector(0x21, m.cpu.register_handler("spool taken away", [&m, spool](auto& regs) {
          if (regs.ah() == 0x4E) std::filesystem::remove(spool);  // the reader's search
          m.dos.service(regs);
        }));
      });
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(page_row(r.final_page, 1).substr(0, sizeof kErrorTitle - 1), kErrorTitle);
  EXPECT_EQ(host_lines(said), std::vector<std::string>{"velmar1: DV-MAG.TMP could not be found: "
                                                       "looked for " +
                                                       spool});
}

// Only the reader's end is explained: a spool file the shutdown cannot wipe
// (the program never checks it) leaves the normal end as it is.
TEST(SpoolFailure, ANormalEndSaysNothingOfTheFilesItCouldNotWipe) {
  TempDir dir;
  mkdir(dir.file("DV-MAG.TMP").c_str(), 0755);
  std::string out;
  const int st = testing_support::run_binary(
      {"--display=none", "--audio=none", "--dos-dir=" + dir.path(), "--keys=<Esc>"}, &out);
  EXPECT_EQ(exit_status(st), 0);
  EXPECT_EQ(host_lines(out), std::vector<std::string>{});
}

}  // namespace
