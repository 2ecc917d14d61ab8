// Whole runs of the program, headless in virtual time, as the host does them.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "whole_run.h"

namespace {

using testing_support::run_velmar;
using testing_support::TempDir;

using testing_support::page_row;
const auto read_file = testing_support::read_bytes;

TEST(Startup, CaptionsShowAndTheRunEndsCleanly) {
  TempDir dir;
  auto r = run_velmar({"--display=none", "--keys=<snap title.bin> <info info.json> <Esc>"});
  EXPECT_EQ(r.status, 0);
  const auto title = read_file(dir.file("title.bin"));
  ASSERT_EQ(title.size(), 4000u);
  EXPECT_EQ(page_row(title, 24).substr(30, 18), " August 96, Vol 1 ");
  EXPECT_EQ(page_row(title, 25).substr(31, 16), " ESCape to exit ");
  EXPECT_EQ(title[23 * 160 + 30 * 2 + 1], 0x02);
  EXPECT_EQ(title[24 * 160 + 31 * 2 + 1], 0x0A);
  const auto info = read_file(dir.file("info.json"));
  EXPECT_NE(std::string(info.begin(), info.end()).find("\"mode\": 3"), std::string::npos);
  EXPECT_NE(access(dir.file("DV-MAG.TMP").c_str(), F_OK), 0) << "the spool file was left behind";
}

// The current directory is never the DOS drive: one the program may not
// write to changes nothing, and a name planted there is never touched (the
// planted names under the drive's own directory: dos_drive_test.cpp). Root
// writes anywhere, so as root the runs go on in a child process as "nobody".
int read_only_runs() {
  const int plain = run_velmar({"--display=none", "--keys=<Esc>"}).status;
  const int item = run_velmar({"--display=none", "--keys=a <Esc> <Esc>"}).status;
  return plain == 0 && item == 0 ? 0 : 1;
}

TEST(Startup, AReadOnlyCurrentDirectoryStillLetsEveryItemOpen) {
  TempDir dir;
  ASSERT_EQ(symlink("victim", dir.file("DV-MAG.TMP").c_str()), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(read_only_runs(), 0);
  } else {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
      _exit(read_only_runs());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  char target[64] = {};
  EXPECT_EQ(readlink(dir.file("DV-MAG.TMP").c_str(), target, sizeof target - 1), 6);
  EXPECT_STREQ(target, "victim");
}

TEST(Startup, AnEmptyScriptEndsWith124WithoutShutdown) {
  TempDir dir;
  auto r = run_velmar({"--display=none"});
  EXPECT_EQ(r.status, 124);
  EXPECT_EQ(page_row(r.final_page, 25).substr(31, 16), " ESCape to exit ");
}

}  // namespace
