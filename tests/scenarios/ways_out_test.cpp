// Every documented way out of the program, with the music and the saver
// running: the exit code, the exit chain having given back every hooked
// vector and the timer, and what the screen shows.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "console/windows1.h"
#include "music/radplay.h"
#include "pc/mouse_driver.h"
#include "pc/pit.h"
#include "saver/scrnsavr.h"
#include "shell/velmar1.h"
#include "whole_run.h"

namespace {

using testing_support::page_row;
using testing_support::run_velmar;
using testing_support::TempDir;

// Every vector the program hooks: the music's, the saver's (the mouse
// driver's 33h among them) and the run-time's own Ctrl-Break pair (1Bh, 23h).
constexpr uint8_t kHooked[] = {0x08, 0x09, 0x15, 0x1B, 0x1C, 0x23, 0x33};
// The ones the music and the saver hook after the run-time has started.
constexpr uint8_t kModuleHooks[] = {0x08, 0x09, 0x15, 0x1C, 0x33};

struct WayOut {
  const char* name;
  const char* setup;  // "dir": DV-MAG.TMP is a directory; "link": a link to a file
  std::vector<std::string> args;
  int status;
  const char* on_screen;  // a text the last page shows
};

TEST(WaysOut, EachEndsWithItsCodeAndGivesTheVectorsAndTimerBack) {
  const WayOut ways[] = {
      {"normal end", "", {"--keys=<Esc>"}, 0, "thanx for reading"},
      {"spool name taken by a directory", "dir", {"--keys=a"}, 10, "OH OH!!!!  Major Error #1."},
      {"spool file a link", "link", {"--keys=g"}, 10, "OH OH!!!!  Major Error #1."},
      {"heap too small", "", {"--heap-bytes=3000", "--keys=f <Enter>"}, 203, "Runtime error 203"},
      {"Ctrl-Break in the menu", "", {"--keys=<Down> <Ctrl-Break>"}, 255, "^C"},
      {"Ctrl-Break in the reader", "", {"--keys=a <PgDn> <Ctrl-Break>"}, 255, "^C"},
  };
  for (const WayOut& w : ways) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    if (std::string(w.setup) == "dir") {
      ASSERT_EQ(mkdir(dir.file("DV-MAG.TMP").c_str(), 0755), 0);
    }
    if (std::string(w.setup) == "link") {
      std::ofstream(dir.file("precious")) << "not the magazine's";
      ASSERT_EQ(symlink("precious", dir.file("DV-MAG.TMP").c_str()), 0);
    }
    std::vector<std::string> args{"--display=none", "--dos-dir=" + dir.path()};
    args.insert(args.end(), w.args.begin(), w.args.end());
    std::vector<pc::FarPtr> before;
    auto r = run_velmar(args, [&](pc::Machine& m) {
      for (uint8_t n : kHooked) before.push_back(m.cpu.vector(n));
    });
    EXPECT_EQ(r.status, w.status);
    for (size_t i = 0; i < std::size(kHooked); ++i)
      EXPECT_EQ(r.machine->cpu.vector(kHooked[i]), before[i]);
    EXPECT_FALSE(r.machine->mouse_driver.has_event_handler());
    EXPECT_EQ(r.machine->pit.divisor(0), 65536u);
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += page_row(r.final_page, row);
    EXPECT_NE(screen.find(w.on_screen), std::string::npos) << screen;
    if (std::string(w.setup) == "link") {
      const auto kept = testing_support::read_bytes(dir.file("precious"));
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "not the magazine's");
    }
  }
}

class PopUpOverrun : public testing_support::ProgramTest {};

TEST_F(PopUpOverrun, RunTimeError201RunsTheExitChainOfTheMusicAndTheSaver) {
  std::vector<pc::FarPtr> before;
  for (uint8_t n : kModuleHooks) before.push_back(m().cpu.vector(n));
  saver::init_scrnsavr();
  music::start_music();
  EXPECT_NE(m().pit.divisor(0), 65536u);
  const auto ending = run_to_end([] {
    for (int i = 0; i < 4; ++i) console::PopNWindow(5, 5, 70, 20, 14, 1);
  });
  EXPECT_TRUE(ending.ended);
  EXPECT_EQ(ending.exit_code, 201);
  for (size_t i = 0; i < std::size(kModuleHooks); ++i)
    EXPECT_EQ(m().cpu.vector(kModuleHooks[i]), before[i]);
  EXPECT_EQ(m().pit.divisor(0), 65536u);
}

}  // namespace
