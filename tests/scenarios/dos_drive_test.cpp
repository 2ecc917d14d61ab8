// The program's DOS drive: a private directory for each run (or the one
// --dos-dir names), never the current directory, and nothing of the run's
// left behind on any way out.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "content/item_texts.h"
#include "host/pc/input/key_script.h"
#include "whole_run.h"

namespace {

using testing_support::ChildProcess;
using testing_support::dir_entries;
using testing_support::exit_status;
using testing_support::page_row;
using testing_support::read_bytes;
using testing_support::run_velmar;
using testing_support::ScopedEnv;
using testing_support::TempDir;

std::string screen_of(const std::vector<uint8_t>& page) {
  std::string s;
  for (int row = 1; row <= 25; ++row) s += page_row(page, row) + "\n";
  return s;
}

std::string introduction_bytes() {
  std::string bytes;
  for (std::string_view line : content::find_item_text("Op_One")->lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

std::vector<host::ScriptAction> script(const std::string& text) {
  return host::parse_key_script(text).actions;
}

// A temporary directory for TMPDIR, and the current directory beside it.
struct Places {
  TempDir tmp;
  TempDir cwd;  // made second: the current directory while it lives
  ScopedEnv env{"TMPDIR", tmp.path()};
};

TEST(DosDrive, ARunSpoolsIntoAPrivateDirectoryAndLeavesNothingAnywhere) {
  Places p;
  bool looked = false;
  auto r = run_velmar({"--display=none", "--keys=a"}, nullptr, [&](const pc::Machine&) {
    if (looked) return std::vector<host::ScriptAction>{};
    looked = true;
    const auto made = dir_entries(p.tmp.path());
    EXPECT_EQ(made.size(), 1u);
    if (made.size() == 1) {
      EXPECT_EQ(made[0].rfind("velmar-dos-", 0), 0u) << made[0];
      const std::string drive = p.tmp.file(made[0]);
      struct stat st {};
      EXPECT_EQ(stat(drive.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      const auto spool = read_bytes(drive + "/DV-MAG.TMP");
      EXPECT_EQ(std::string(spool.begin(), spool.end()), introduction_bytes());
    }
    EXPECT_TRUE(dir_entries(p.cwd.path()).empty()) << "the current directory was written";
    return script("<Esc> <Esc>");
  });
  EXPECT_TRUE(looked);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(dir_entries(p.tmp.path()).empty()) << "the DOS drive was left behind";
  EXPECT_TRUE(dir_entries(p.cwd.path()).empty());
}

// Every way out of the program, and the host's stop, take the drive away.
TEST(DosDrive, EveryWayOutRemovesTheDrive) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } ways[] = {
      {"normal end", {"--keys=a <Esc> <Esc>"}, 0},
      {"Ctrl-Break in the reader", {"--keys=a <Ctrl-Break>"}, 255},
      {"heap overflow in the reader", {"--heap-bytes=3000", "--keys=f <Enter>"}, 203},
      {"key script ran out in the reader", {"--keys=a"}, 124},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    Places p;
    std::vector<std::string> args{"--display=none"};
    args.insert(args.end(), w.args.begin(), w.args.end());
    EXPECT_EQ(run_velmar(args).status, w.status);
    EXPECT_TRUE(dir_entries(p.tmp.path()).empty());
    EXPECT_TRUE(dir_entries(p.cwd.path()).empty());
  }
}

// Waits until a run's drive holds the spool file.
bool spool_file_appears(const std::string& tmp) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& d : dir_entries(tmp)) {
      if (access((tmp + "/" + d + "/DV-MAG.TMP").c_str(), F_OK) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A signal while an article shows: the stops end the run through its normal
// way out, the others end the process with the signal; the drive goes in
// every case.
TEST(DosDrive, SignalsRemoveTheDrive) {
  const struct {
    int sig;
    int status;  // exit status, or -signal
  } cases[] = {
      {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGINT, 255},       {SIGQUIT, -SIGQUIT},
      {SIGUSR1, -SIGUSR1},      {SIGPIPE, -SIGPIPE},    {SIGALRM, -SIGALRM}, {SIGUSR2, -SIGUSR2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    TempDir tmp;
    ChildProcess child({"--display=none", "--time=real", "--audio=none", "--keys=a <wait 600>"},
                       {"TMPDIR=" + tmp.path()});
    ASSERT_TRUE(spool_file_appears(tmp.path()));
    ASSERT_EQ(kill(child.pid(), c.sig), 0);
    EXPECT_EQ(exit_status(child.wait()), c.status) << child.output();
    EXPECT_TRUE(dir_entries(tmp.path()).empty()) << "the DOS drive was left behind";
  }
}

// --dos-dir=DIR: the spool file is made in DIR and removed; DIR and what
// else is in it stay.
TEST(DosDrive, AChosenDirectoryKeepsEverythingButTheRunsOwnFiles) {
  TempDir dir;
  std::ofstream(dir.file("notes.txt")) << "mine";
  bool looked = false;
  auto r = run_velmar({"--display=none", "--dos-dir=" + dir.path(), "--keys=a"}, nullptr,
                      [&](const pc::Machine&) {
                        if (looked) return std::vector<host::ScriptAction>{};
                        looked = true;
                        const auto spool = read_bytes(dir.file("DV-MAG.TMP"));
                        EXPECT_EQ(std::string(spool.begin(), spool.end()), introduction_bytes());
                        return script("<Ctrl-Break>");
                      });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"notes.txt"});
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

TEST(DosDrive, AMissingChosenDirectoryIsAUsageError) {
  TempDir dir;
  std::string out;
  const int st = testing_support::run_binary(
      {"--display=none", "--dos-dir=" + dir.file("none"), "--keys=<Esc>"}, &out);
  EXPECT_EQ(exit_status(st), 2);
  EXPECT_NE(out.find("none"), std::string::npos) << out;
}

// What may already stand in a chosen directory under the spool file's name.
// None of it is written through, shown or removed: opening an item ends in
// the error screen with exit code 10.
void plant(const std::string& setup, const TempDir& dir) {
  const std::string spool = dir.file("DV-MAG.TMP");
  std::ofstream(dir.file("victim")) << "keep me";
  if (setup == "directory") {
    ASSERT_EQ(mkdir(spool.c_str(), 0755), 0);
  }
  if (setup == "symbolic link") {
    ASSERT_EQ(symlink("victim", spool.c_str()), 0);
  }
  if (setup == "hard link") {
    ASSERT_EQ(link(dir.file("victim").c_str(), spool.c_str()), 0);
  }
  if (setup == "fifo") {
    ASSERT_EQ(mkfifo(spool.c_str(), 0644), 0);
  }
}

TEST(DosDrive, WhatStandsUnderTheSpoolFilesNameIsLeftAlone) {
  for (const std::string setup : {"directory", "symbolic link", "hard link", "fifo"}) {
    SCOPED_TRACE(setup);
    TempDir dir;
    plant(setup, dir);
    auto r = run_velmar({"--display=none", "--dos-dir=" + dir.path(), "--keys=a"});
    EXPECT_EQ(r.status, 10);
    EXPECT_NE(screen_of(r.final_page).find("OH OH!!!!  Major Error #1."), std::string::npos);
    const auto kept = read_bytes(dir.file("victim"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
    EXPECT_EQ(access(dir.file("DV-MAG.TMP").c_str(), F_OK), 0) << "removed what was not the run's";
  }
}

// A stale spool file that cannot be written, and a directory that cannot be
// written to: the error screen, never the stale text. Root writes
// anywhere, so as root these run in a child process as "nobody".
int unwritable_runs(const std::string& stale_dir, const std::string& locked_dir) {
  const auto stale = run_velmar({"--display=none", "--dos-dir=" + stale_dir, "--keys=a"});
  const auto locked = run_velmar({"--display=none", "--dos-dir=" + locked_dir, "--keys=a"});
  const bool ok = stale.status == 10 && locked.status == 10 &&
                  screen_of(stale.final_page).find("stale text") == std::string::npos &&
                  screen_of(stale.final_page).find("Major Error #1") != std::string::npos &&
                  screen_of(locked.final_page).find("Major Error #1") != std::string::npos;
  return ok ? 0 : 1;
}

TEST(DosDrive, AnUnwritableSpoolFileOrDirectoryEndsInTheErrorScreen) {
  TempDir stale, locked;
  std::ofstream(stale.file("DV-MAG.TMP")) << "stale text\r\n";
  ASSERT_EQ(chmod(stale.file("DV-MAG.TMP").c_str(), 0444), 0);
  ASSERT_EQ(chmod(stale.path().c_str(), 0555), 0);
  ASSERT_EQ(chmod(locked.path().c_str(), 0555), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(unwritable_runs(stale.path(), locked.path()), 0);
  } else {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
      _exit(unwritable_runs(stale.path(), locked.path()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  const auto kept = read_bytes(stale.file("DV-MAG.TMP"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "stale text\r\n");
  EXPECT_TRUE(dir_entries(locked.path()).empty());
}

// A full disk cuts the spool file short: the error screen, and no part of
// the text is shown or left behind. A file size limit stands in for the
// full disk; the last of the limits leaves out only the file's last byte,
// which goes to the disk with the close's flush, so a check made before
// the close would miss it.
TEST(DosDrive, AFullDiskEndsInTheErrorScreenWithNothingLeft) {
  TempDir dir;
  const content::ItemText* intro = content::find_item_text("Op_One");  // the menu's A
  ASSERT_NE(intro, nullptr);
  rlim_t spool_bytes = 0;
  for (std::string_view line : intro->lines) spool_bytes += line.size() + 2;  // CR LF
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  for (rlim_t limit : {rlim_t(0), rlim_t(100), rlim_t(1000), spool_bytes - 1}) {
    SCOPED_TRACE(limit);
    rlimit small = old;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = run_velmar({"--display=none", "--dos-dir=" + dir.path(), "--keys=a"});
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.status, 10);
    const std::string screen = screen_of(r.final_page);
    EXPECT_NE(screen.find("OH OH!!!!  Major Error #1."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Welcome to VELMaR"), std::string::npos) << screen;
    EXPECT_TRUE(dir_entries(dir.path()).empty());
  }
  signal(SIGXFSZ, old_handler);
}

// Three instances in one directory, each opening items: none disturbs another.
TEST(DosDrive, InstancesInOneDirectoryNeverShareASpoolFile) {
  Places p;
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (int i = 0; i < 3; ++i) {
    const std::string out = p.cwd.file("run" + std::to_string(i));
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    runs.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"--display=none", "--audio=none",
                                 "--keys=a <snap " + out + "/a.bin> <Esc> b <Esc> a <snap " + out +
                                     "/again.bin> <Esc> <Esc>"},
        std::vector<std::string>{"TMPDIR=" + p.tmp.path()}));
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(exit_status(runs[size_t(i)]->wait()), 0) << runs[size_t(i)]->output();
    const std::string out = p.cwd.file("run" + std::to_string(i));
    const auto first = read_bytes(out + "/a.bin");
    ASSERT_EQ(first.size(), 4000u);
    EXPECT_EQ(page_row(first, 5).substr(0, 30), "Welcome to VELMaR 'ZiNE, Augus");
    EXPECT_EQ(read_bytes(out + "/again.bin"), first);
  }
  EXPECT_TRUE(dir_entries(p.tmp.path()).empty());
}

// Runs opening different items in one chosen directory at the same time:
// each waits for the one before it, and every page shown is its own item's.
TEST(DosDrive, RunsSharingAChosenDirectoryNeverShowEachOthersText) {
  TempDir shared, out;
  const std::vector<std::string> items = {"a", "b", "c"};  // three articles of the main menu
  std::vector<std::vector<uint8_t>> own_page;
  for (const std::string& item : items) {
    const std::string ref = out.file("ref-" + item);
    ASSERT_EQ(
        run_velmar({"--display=none", "--keys=" + item + " <snap " + ref + "> <Esc> <Esc>"}).status,
        0);
    own_page.push_back(read_bytes(ref));
    ASSERT_EQ(own_page.back().size(), 4000u);
  }
  int wrong = 0, waited_out = 0;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (const std::string& item : items) {
      runs.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
          "--display=none", "--audio=none", "--dos-dir=" + shared.path(),
          "--keys=" + item + " <snap " + out.file(item) + "> <Esc> <Esc>"}));
    }
    for (size_t i = 0; i < items.size(); ++i) {
      const int status = exit_status(runs[i]->wait());
      if (status == 2 && runs[i]->output().find("in use by another run") != std::string::npos) {
        ++waited_out;
        continue;
      }
      EXPECT_EQ(status, 0) << runs[i]->output();
      if (read_bytes(out.file(items[i])) != own_page[i]) ++wrong;
      unlink(out.file(items[i]).c_str());
    }
  }
  EXPECT_EQ(wrong, 0) << "pages that showed another run's text";
  EXPECT_LT(waited_out, kRounds * int(items.size()) / 2);
  EXPECT_TRUE(dir_entries(shared.path()).empty());
}

// A run that finds its chosen directory held for longer than it waits ends
// with one line and status 2, and leaves the other run's spool file alone.
TEST(DosDrive, ARunGivesUpOnAChosenDirectoryAnotherRunHolds) {
  TempDir dir;
  ChildProcess first({"--display=none", "--time=real", "--audio=none", "--dos-dir=" + dir.path(),
                      "--keys=a <wait 600>"});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (access(dir.file("DV-MAG.TMP").c_str(), F_OK) != 0 &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto spool = read_bytes(dir.file("DV-MAG.TMP"));
  ASSERT_FALSE(spool.empty());
  std::string said;
  EXPECT_EQ(exit_status(testing_support::run_binary(
                {"--display=none", "--dos-dir=" + dir.path(), "--keys=b <Esc> <Esc>"}, &said)),
            2);
  EXPECT_NE(said.find("velmar1: the DOS drive '" + dir.path() + "' is in use by another run"),
            std::string::npos)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(read_bytes(dir.file("DV-MAG.TMP")), spool);
  ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
  EXPECT_EQ(exit_status(first.wait()), 128 + SIGTERM);
}

// A DV-MAG.TMP that was in the chosen directory before the run: the
// program's own shutdown deletes its spool file, as it did in the DOS
// current directory; a run that ends another way leaves it.
TEST(DosDrive, ASpoolFileThatWasThereGoesOnlyWithTheProgramsOwnShutdown) {
  const struct {
    const char* keys;
    int status;
    bool kept;
  } ways[] = {
      {"<Esc>", 0, false},
      {"<Ctrl-Break>", 255, true},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.keys);
    TempDir dir;
    std::ofstream(dir.file("DV-MAG.TMP")) << "left from before\r\n";
    EXPECT_EQ(
        run_velmar({"--display=none", "--dos-dir=" + dir.path(), std::string("--keys=") + w.keys})
            .status,
        w.status);
    EXPECT_EQ(access(dir.file("DV-MAG.TMP").c_str(), F_OK) == 0, w.kept);
  }
}

// Drives left by runs that were killed (SIGKILL runs no code) go with the
// next run; a live run's drive, another user's and anything that only
// looks like a drive stay.
TEST(DosDrive, TheNextRunRemovesTheDrivesOfKilledRunsOnly) {
  TempDir tmp;
  const std::vector<std::string> env{"TMPDIR=" + tmp.path()};
  const std::vector<std::string> long_run{"--display=none", "--time=real", "--audio=none",
                                          "--keys=a <wait 600>"};
  // Two at once, so that neither start clears the other's drive.
  std::vector<std::unique_ptr<ChildProcess>> killed;
  for (int i = 0; i < 2; ++i) killed.push_back(std::make_unique<ChildProcess>(long_run, env));
  const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<std::string> killed_drives;
  while (killed_drives.size() < 2 && std::chrono::steady_clock::now() < started) {
    killed_drives.clear();
    for (const std::string& d : dir_entries(tmp.path())) {
      if (access(tmp.file(d + "/DV-MAG.TMP").c_str(), F_OK) == 0) killed_drives.push_back(d);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (auto& k : killed) {
    ASSERT_EQ(kill(k->pid(), SIGKILL), 0);
    EXPECT_EQ(exit_status(k->wait()), -SIGKILL);
  }
  EXPECT_EQ(dir_entries(tmp.path()), killed_drives);
  ASSERT_EQ(killed_drives.size(), 2u) << "a killed run leaves its drive";
  // Other users' drives, and names that are not drives of ours.
  std::vector<std::string> stays = {"velmar-dos-1-notour", "velmar-dos-12-openly",
                                    "velmar-dos-XXXXXX", "velmar-dos-7-file00"};
  ASSERT_EQ(mkdir(tmp.file(stays[1]).c_str(), 0755), 0);  // not private
  ASSERT_EQ(mkdir(tmp.file(stays[2]).c_str(), 0700), 0);  // no process in its name
  std::ofstream(tmp.file(stays[3])) << "a file";
  ASSERT_EQ(mkdir(tmp.file(stays[0]).c_str(), 0700), 0);
  std::ofstream(tmp.file(stays[0] + "/DV-MAG.TMP")) << "theirs";
  if (geteuid() == 0) {
    ASSERT_EQ(chown(tmp.file(stays[0]).c_str(), 65534, 65534), 0);
  } else {
    stays.erase(stays.begin());  // a user cannot give a directory away
    std::filesystem::remove_all(tmp.file("velmar-dos-1-notour"));
  }
  ChildProcess live(long_run, env);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string live_drive;
  while (live_drive.empty() && std::chrono::steady_clock::now() < until) {
    for (const std::string& d : dir_entries(tmp.path())) {
      const bool known =
          std::find(killed_drives.begin(), killed_drives.end(), d) != killed_drives.end() ||
          std::find(stays.begin(), stays.end(), d) != stays.end();
      if (!known && access(tmp.file(d + "/DV-MAG.TMP").c_str(), F_OK) == 0) live_drive = d;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(live_drive.empty());
  // The live run started after the kills and has cleared them already; the
  // next run must leave the live one alone as well.
  EXPECT_EQ(testing_support::run_binary({"--display=none", "--keys=<Esc>"}, nullptr, env), 0);
  std::vector<std::string> expected = stays;
  expected.push_back(live_drive);
  std::sort(expected.begin(), expected.end());
  auto left = dir_entries(tmp.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, expected);
  if (geteuid() == 0) {
    const auto theirs = read_bytes(tmp.file(stays[0] + "/DV-MAG.TMP"));
    EXPECT_EQ(std::string(theirs.begin(), theirs.end()), "theirs");
  }
  ASSERT_EQ(kill(live.pid(), SIGTERM), 0);
  EXPECT_EQ(exit_status(live.wait()), 128 + SIGTERM);
  EXPECT_EQ(dir_entries(tmp.path()).size(), stays.size());
}

}  // namespace

// A folder bind-mounted where a killed run's drive would be (in a mount
// namespace of the test's own) is never taken for one: the next run leaves
// the files in it alone.
TEST(DosDrive, TheNextRunLeavesAFolderMountedAsADriveAlone) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -rm fails), so no bind mount";
  }
  TempDir tmp, mine;
  ASSERT_EQ(chmod(mine.path().c_str(), 0700), 0);  // as a drive's own mode
  std::ofstream(mine.file("keep.txt")) << "mine";
  const std::string drive = tmp.file("velmar-dos-5-abcdef");
  ASSERT_EQ(mkdir(drive.c_str(), 0700), 0);
  const std::string command = "unshare -rm sh -c 'mount --bind " + mine.path() + " " + drive +
                              " && TMPDIR=" + tmp.path() + " exec " + VELMAR_BINARY +
                              " --display=none --keys=\"<Esc>\"' >/dev/null 2>&1";
  const int st = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  const auto kept = read_bytes(mine.file("keep.txt"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine");
}
