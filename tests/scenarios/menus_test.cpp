// The issue navigable end to end: the main menu, the section menus, the
// items in the reader, the fades, and the end of the run.

#include <unistd.h>

#include <fstream>

#include "content/item_texts.h"
#include "content/stored_screens.h"
#include "pc/vga.h"
#include "rtl/heap.h"
#include "whole_run.h"

namespace {

using testing_support::run_velmar;
using testing_support::TempDir;

using Page = std::vector<uint8_t>;

using testing_support::page_row;
const auto read_page = testing_support::read_bytes;
std::string row_of(const Page& p, int row) { return page_row(p, row); }
uint8_t attr_of(const Page& p, int col, int row) {
  return p[size_t((row - 1) * 160 + (col - 1) * 2 + 1)];
}
uint8_t char_of(const Page& p, int col, int row) {
  return p[size_t((row - 1) * 160 + (col - 1) * 2)];
}

// The text a line shows once its colour codes are taken out.
std::string visible(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '@') {
      out.push_back(line[i]);
    } else if (i + 1 < line.size() && line[i + 1] == '@') {
      out.push_back('@');
      ++i;
    } else {
      i += 2;
    }
  }
  return out;
}

std::string item_row(std::string_view procedure, size_t line) {
  const content::ItemText* item = content::find_item_text(procedure);
  EXPECT_NE(item, nullptr) << procedure;
  if (!item || line >= item->lines.size()) return {};
  std::string v = visible(item->lines[line]);
  v.resize(80, ' ');
  return v;
}

// The row a pick stands on and whether it is highlighted: the highlighted
// pick has the pointer (10h) in front of its text.
int highlighted_row(const Page& p, int col_pointer, int first_row, int last_row) {
  for (int row = first_row; row <= last_row; ++row) {
    if (char_of(p, col_pointer, row) == 0x10) return row;
  }
  return 0;
}

class MenusTest : public ::testing::Test {
 protected:
  testing_support::RunResult run(const std::string& keys) {
    return run_velmar({"--display=none", "--keys=" + keys, "/NOSND"});
  }
  Page snap(const std::string& name) { return read_page(dir.file(name)); }
  TempDir dir;
};

TEST_F(MenusTest, FirstDisplayHighlightsPickOneOnRows15To21) {
  auto r = run("<snap m.bin> <Esc>");
  EXPECT_EQ(r.status, 0);
  const Page m = snap("m.bin");
  const char* labels[] = {"A  Introduction ", "B  A word from Morvith ", "C  A word from Jad Rue ",
                          "D  Tutorials ",    "E  Quake Review ",        "F  Group NFO's ",
                          "G  Disclaimer "};
  for (int i = 0; i < 7; ++i) {
    // Text from column 29 (the letter, a space, the label with its own blank).
    EXPECT_EQ(row_of(m, 15 + i).substr(28, std::string(labels[i]).size()), labels[i]) << i;
  }
  EXPECT_EQ(char_of(m, 28, 15), 0x10);
  EXPECT_EQ(attr_of(m, 28, 15), 0x43);  // pointer cyan on red
  EXPECT_EQ(attr_of(m, 29, 15), 0x4A);  // highlighted pick light green on red
  EXPECT_EQ(attr_of(m, 29, 16), 0x02);  // the others green on black
  EXPECT_EQ(highlighted_row(m, 28, 15, 21), 15);
}

TEST_F(MenusTest, LettersPickAtOnceAndPicksThreeAndFiveAreSwapped) {
  run("C <snap c.bin> <Esc> c <snap c2.bin> <Esc> e <snap e.bin> <Esc> <Esc>");
  EXPECT_EQ(row_of(snap("c.bin"), 2), item_row("Op_Five", 1));
  EXPECT_EQ(row_of(snap("c2.bin"), 2), item_row("Op_Five", 1));
  EXPECT_EQ(row_of(snap("e.bin"), 2), item_row("Op_Four", 1));
}

TEST_F(MenusTest, EnterOpensTheHighlightedPickAndEscComesBackToIt) {
  run("<Down> <Enter> <snap b.bin> <Esc> <snap m.bin> <Esc>");
  EXPECT_EQ(row_of(snap("b.bin"), 2), item_row("Op_Two", 1));
  EXPECT_EQ(highlighted_row(snap("m.bin"), 28, 15, 21), 16);
}

TEST_F(MenusTest, SectionMenusLayOutTheirPicksAndStartAtPickOneOnEveryVisit) {
  run("d <snap t1.bin> <Down> <Down> <Enter> <Esc> <snap t2.bin> <Esc> <snap m.bin> "
      "d <snap t3.bin> <Esc> f <snap g.bin> <Esc> <Esc>");
  const Page t1 = snap("t1.bin");
  EXPECT_EQ(row_of(t1, 14).substr(29, 19), "1  Pascal Tutorial ");
  EXPECT_EQ(row_of(t1, 16).substr(29, 17), "3  HTML Advanced ");
  EXPECT_EQ(highlighted_row(t1, 29, 14, 16), 14);
  EXPECT_EQ(attr_of(t1, 30, 14), 0x4F);                        // white on red
  EXPECT_EQ(attr_of(t1, 30, 15), 0x08);                        // dark grey
  EXPECT_EQ(highlighted_row(snap("t2.bin"), 29, 14, 16), 16);  // kept within the visit
  EXPECT_EQ(highlighted_row(snap("m.bin"), 28, 15, 21), 18);   // the section's own pick
  EXPECT_EQ(highlighted_row(snap("t3.bin"), 29, 14, 16), 14);  // a new visit starts at 1
  const Page g = snap("g.bin");
  EXPECT_EQ(row_of(g, 14).substr(25, 14), " ACIDIC  .NFO ");
  EXPECT_EQ(row_of(g, 14).substr(40, 14), " DYNAMIX .NFO ");
  EXPECT_EQ(row_of(g, 20).substr(25, 14), " ROR96   .NFO ");
  EXPECT_EQ(row_of(g, 20).substr(40, 14), " TDU-JAM!.NFO ");
}

TEST_F(MenusTest, EscInTheMainMenuLeavesTheEndPageAndNoSpoolFile) {
  auto r = run("a <Esc> <Esc>");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(
      std::equal(r.final_page.begin(), r.final_page.end(), content::ENDIT_BLOCK.begin() + 6));
  EXPECT_NE(access(dir.file("DV-MAG.TMP").c_str(), F_OK), 0);
}

TEST_F(MenusTest, EveryItemOpensThroughTheMenusAndTheHeapComesBack) {
  std::string keys;
  for (char c : std::string("abceg")) keys += std::string(1, c) + " <snap " + c + ".bin> <Esc> ";
  for (int i = 1; i <= 3; ++i)
    keys += "d " + std::to_string(i) + " <snap t" + std::to_string(i) + ".bin> <Esc> <Esc> ";
  for (int i = 0; i < 14; ++i) {
    keys += "f";
    for (int k = 0; k < i; ++k) keys += " <Right>";
    keys += " <Enter> <snap g" + std::to_string(i) + ".bin> <Esc> <Esc> ";
  }
  auto r = run(keys + "<Esc>");
  EXPECT_EQ(r.status, 0);
  const std::pair<const char*, const char*> main_items[] = {
      {"a.bin", "Op_One"},     {"b.bin", "Op_Two"},    {"c.bin", "Op_Five"}, {"e.bin", "Op_Four"},
      {"g.bin", "Disclaimer"}, {"t1.bin", "Op_three"}, {"t2.bin", "Op_Six"}, {"t3.bin", "HTMLADV"}};
  for (auto [file, procedure] : main_items)
    EXPECT_EQ(row_of(snap(file), 2), item_row(procedure, 1)) << procedure;
  const char* sheets[] = {"Acidic", "Dynamix", "Empire",   "Fate96", "FBI",  "HYBRID", "DORVA",
                          "Motiv8", "NZPD",    "PRESTIGE", "Razor",  "RISC", "ROR",    "TDUJAM"};
  for (int i = 0; i < 14; ++i) {
    const Page p = snap("g" + std::to_string(i) + ".bin");
    EXPECT_EQ(row_of(p, 1), item_row(sheets[i], 0)) << sheets[i];
    EXPECT_EQ(row_of(p, 3), item_row(sheets[i], 2)) << sheets[i];
  }
  EXPECT_EQ(rtl::MemAvail(), rtl::RuntimeConfig{}.heap_bytes);
}

TEST_F(MenusTest, TheTitleFadesInFromBlackAndTheEndPageIsAtFullBrightness) {
  // The red of DAC register 7 (light grey, 2Ah) at every write, in order.
  std::vector<uint8_t> reds;
  int pending = -1;
  auto r = run_velmar({"--display=none", "--keys=<Esc>", "/NOSND"}, [&](pc::Machine& m) {
    m.ports.set_observer([&](uint16_t port, uint8_t v, bool write) {
      if (!write) return;
      if (port == 0x3C8)
        pending = v == 7 ? 0 : -1;
      else if (port == 0x3C9 && pending == 0)
        reds.push_back(v), pending = -1;
    });
  });
  EXPECT_EQ(r.status, 0);
  // SetBrightness(0), 64 fade-in steps, 64 fade-out steps, SetBrightness(63).
  ASSERT_EQ(reds.size(), 1u + 64 + 64 + 1);
  EXPECT_EQ(reds[0], 0);
  for (int level = 0; level < 64; ++level) EXPECT_EQ(reds[size_t(1 + level)], 42 * level / 63);
  for (int level = 63; level >= 0; --level)
    EXPECT_EQ(reds[size_t(65 + 63 - level)], 42 * level / 63);
  EXPECT_EQ(reds.back(), 42);
  const auto rgb = r.machine->vga.dac(7);
  EXPECT_EQ(rgb[0], 42);
}

}  // namespace
