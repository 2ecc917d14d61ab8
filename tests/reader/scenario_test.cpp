// Whole runs of the reader, headless in virtual time with a key script:
// paging through an article with the help window on the way, the missing
// spool file, and many loads one after another.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "console/windows1.h"
#include "pc/dos.h"
#include "reader_fixture.h"
#include "rtl/crt.h"
#include "rtl/heap.h"

namespace {

// An article of `n` lines in the colour-code notation: a highlighted line
// number, then text with a doubled at sign.
std::vector<std::string> article(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) {
    if (i % 50 == 0) {
      lines.push_back("@1F" + std::string(250, '='));  // wraps on screen
    } else {
      lines.push_back("@0E" + std::to_string(i) + "@07 mail morvith@@velmar.org @@@@ end");
    }
  }
  return lines;
}

std::string visible_line(int i) { return std::to_string(i) + " mail morvith@velmar.org @@ end"; }

class ReaderScenarioTest : public reader_testing::ReaderTest {
 protected:
  // Row text (trailing blanks removed) of a text-page snapshot file.
  std::string snap_row(const std::string& name, int row) {
    std::ifstream in(dir_.file(name), std::ios::binary);
    const std::vector<char> page{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(page.size(), 4000u) << name;
    if (page.size() != 4000u) return {};
    std::string s;
    for (int c = 0; c < 80; ++c) s.push_back(page[size_t((row - 1) * 160 + c * 2)]);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
};

TEST_F(ReaderScenarioTest, PagesThroughAnArticleWithHelpAndLeaves) {
  write_spool_lines(article(300));
  keys(
      "<snap first> <PgDn> <PgDn> <snap paged> <End> <snap end> <Up> <Up> <F1> <snap help> "
      "<Down> <Esc> <snap closed> <Home> <snap home> <wait 2> <Esc>");
  const uint32_t free_before = rtl::MemAvail();
  const auto ending = run_to_end([] { reader::Readit(); });
  ASSERT_FALSE(ending.ended);
  ASSERT_FALSE(ending.script_ran_out);

  EXPECT_EQ(snap_row("first", 1), visible_line(1));
  EXPECT_EQ(snap_row("first", 24), visible_line(24));
  EXPECT_EQ(snap_row("first", 25).substr(0, 6), " Use \x18");
  EXPECT_EQ(snap_row("paged", 1), visible_line(49));
  EXPECT_EQ(snap_row("paged", 2), std::string(80, '='));  // line 50: its spill is drawn over
  EXPECT_EQ(snap_row("paged", 3), visible_line(51));
  EXPECT_EQ(snap_row("end", 1), visible_line(277));
  EXPECT_EQ(snap_row("end", 24), std::string(80, '='));  // line 300 on the bottom row
  EXPECT_EQ(snap_row("help", 1), visible_line(275));
  EXPECT_EQ(snap_row("help", 8).substr(5, 12), " This progra");
  EXPECT_EQ(snap_row("closed", 1), visible_line(275));
  EXPECT_EQ(snap_row("closed", 8), visible_line(282));
  EXPECT_EQ(snap_row("home", 1), visible_line(1));

  // Left: the last page, row 25 blank, the cursor back, nothing left behind.
  EXPECT_EQ(row_at(1), visible_line(1));
  EXPECT_EQ(row_at(25), "");
  EXPECT_EQ(cursor_row(), 25);
  EXPECT_EQ(cursor_col(), 1);
  EXPECT_FALSE(cursor_hidden());
  EXPECT_EQ(rtl::MemAvail(), free_before);
  EXPECT_EQ(console::Windows1Vars->numwindows, 0);
  EXPECT_EQ(m().dos.open_files(), 0);
}

TEST_F(ReaderScenarioTest, NoSpoolFileEndsWithTheErrorScreenAndExitCode10) {
  keys("<Esc> <Esc>");
  const auto ending = run_to_end([] { reader::Readit(); });
  ASSERT_TRUE(ending.ended);
  EXPECT_EQ(ending.exit_code, 10);
  EXPECT_EQ(row_at(1), "OH OH!!!!  Major Error #1.");
  EXPECT_EQ(attr_at(1, 1), 0x0C);
  EXPECT_EQ(row_at(2).substr(0, 26), "Please get in touch with M");
  EXPECT_EQ(attr_at(1, 2), 0x07);
  EXPECT_EQ(row_at(6), "");
  EXPECT_EQ(row_at(8), "FEEDBACK ESSENTIAL FOR IMPROVEMENTS OF FUTURE RELEASES!!!!");
  EXPECT_EQ(attr_at(1, 8), 0x07);
  EXPECT_EQ(cursor_row(), 24);
  EXPECT_EQ(cursor_col(), 1);
  EXPECT_EQ(m().dos.open_files(), 0);
}

TEST_F(ReaderScenarioTest, ManyLoadsOfALargeFileLeaveTheHeapWhereItWas) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1500; ++i)
    lines.push_back(std::string(size_t(i * 37 % 256), char('A' + i % 26)));
  write_spool_lines(lines);
  constexpr int kLoads = 40;
  std::string script;
  for (int i = 0; i < kLoads; ++i) script += "<End> <F1> <Esc> <PgUp> <Esc> ";
  keys(script);
  const uint32_t free_before = rtl::MemAvail(), largest_before = rtl::MaxAvail();
  for (int i = 0; i < kLoads; ++i) {
    const auto ending = run_to_end([] { reader::Readit(); });
    ASSERT_FALSE(ending.ended || ending.script_ran_out) << "load " << i;
    ASSERT_EQ(rtl::MemAvail(), free_before) << "after load " << i;
  }
  EXPECT_EQ(rtl::MaxAvail(), largest_before);
}

}  // namespace
