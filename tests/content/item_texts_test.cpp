// Checks on the stored item texts: the catalogue's four figures of every item
// as the spool file would hold them (each line plus CR LF), and the layout
// rules, all measured on the code page 437 bytes the program stores. Then the
// build-time converter itself: it refuses a broken text and says which item,
// which line and which rule (each case copies the real assets, breaks one
// thing and runs the built tools/mkitems on the copy).

#include "content/item_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using content::ItemText;
namespace fs = std::filesystem;

constexpr char kSquare = '\xFE';

// Screen columns of an article line: "@" and two characters is a colour code
// (no column), "@@" shows one "@".
int columns(std::string_view line) {
  int count = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '@') {
      ++count;
    } else if (i + 1 < line.size() && line[i + 1] == '@') {
      ++count;
      ++i;
    } else {
      i += 2;
    }
  }
  return count;
}

bool is_hex_upper(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The colour codes of a line, in order, as their two digits ("0F").
std::vector<std::string> codes_of(std::string_view line) {
  std::vector<std::string> codes;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] != '@') continue;
    if (line[i + 1] == '@') {
      ++i;
      continue;
    }
    codes.emplace_back(line.substr(i + 1, 2));
    i += 2;
  }
  return codes;
}

struct Expected {
  std::string_view procedure;
  std::string_view label;
  int lines, empty, widest, bytes;
  bool article;
};

constexpr std::array<Expected, 22> kCatalogue = {{
    {"Op_One", " Introduction ", 95, 10, 79, 5987, true},
    {"Op_Two", " A word from Morvith ", 59, 11, 80, 3450, true},
    {"Op_Five", " A word from Jad Rue ", 36, 9, 78, 1858, true},
    {"Op_Four", " Quake Review ", 77, 17, 78, 3995, true},
    {"Disclaimer", " Disclaimer ", 23, 4, 72, 1169, false},
    {"Op_three", " Pascal Tutorial ", 168, 28, 80, 9781, true},
    {"Op_Six", " HTML 101 Tutorial ", 100, 32, 78, 4573, true},
    {"HTMLADV", " HTML Advanced ", 91, 17, 78, 3421, true},
    {"Acidic", " ACIDIC  .NFO ", 61, 4, 78, 4341, false},
    {"Dynamix", " DYNAMIX .NFO ", 96, 7, 79, 7127, false},
    {"Empire", " EMPIRE  .NFO ", 119, 13, 80, 8193, false},
    {"Fate96", " FATE96  .NFO ", 124, 7, 78, 8535, false},
    {"FBI", " FBI     .NFO ", 129, 6, 78, 9506, false},
    {"HYBRID", " HYBRID  .NFO ", 96, 7, 79, 6998, false},
    {"DORVA", " DORVA   .NFO ", 76, 1, 80, 5883, false},
    {"Motiv8", " MOTIV8  .NFO ", 169, 22, 78, 10888, false},
    {"NZPD", " NZPD    .NFO ", 52, 14, 78, 2603, false},
    {"PRESTIGE", " PRESTIGE.NFO ", 95, 14, 79, 6372, false},
    {"Razor", " RAZORCD .NFO ", 266, 3, 79, 21090, false},
    {"RISC", " RISC    .NFO ", 103, 29, 79, 5404, false},
    {"ROR", " ROR96   .NFO ", 146, 4, 77, 10865, false},
    {"TDUJAM", " TDU-JAM!.NFO ", 134, 27, 79, 8107, false},
}};

const ItemText& item(std::string_view procedure) {
  const ItemText* found = content::find_item_text(procedure);
  EXPECT_NE(found, nullptr) << procedure;
  static const ItemText kNone{};
  return found ? *found : kNone;
}

TEST(ItemTexts, CatalogueOrderNamesAndLabels) {
  const auto items = content::item_texts();
  ASSERT_EQ(items.size(), kCatalogue.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].procedure, kCatalogue[i].procedure);
    EXPECT_EQ(items[i].label, kCatalogue[i].label);
    EXPECT_EQ(content::find_item_text(kCatalogue[i].procedure), &items[i]);
  }
  EXPECT_EQ(content::find_item_text("op_one"), nullptr);  // names are exact
}

TEST(ItemTexts, EveryItemMeetsItsFourFigures) {
  for (const Expected& want : kCatalogue) {
    SCOPED_TRACE(std::string(want.procedure));
    const ItemText& it = item(want.procedure);
    int empty = 0, widest = 0, bytes = 0;
    for (std::string_view line : it.lines) {
      empty += line.empty();
      widest = std::max(widest, columns(line));
      bytes += static_cast<int>(line.size()) + 2;  // CR LF
      EXPECT_LE(line.size(), 255u);
      EXPECT_EQ(line.find_first_of("\r\n\x1A"), std::string_view::npos);
    }
    EXPECT_EQ(static_cast<int>(it.lines.size()), want.lines);
    EXPECT_EQ(empty, want.empty);
    EXPECT_EQ(widest, want.widest);
    EXPECT_EQ(bytes, want.bytes);
  }
}

TEST(ItemTexts, ColourCodesAreWellFormedAndOnlyInArticles) {
  for (const Expected& want : kCatalogue) {
    SCOPED_TRACE(std::string(want.procedure));
    for (std::string_view line : item(want.procedure).lines) {
      for (const std::string& code : codes_of(line)) {
        EXPECT_TRUE(code.size() == 2 && is_hex_upper(code[0]) && is_hex_upper(code[1])) << line;
        EXPECT_TRUE(want.article) << "colour code in a plain text: " << line;
      }
    }
  }
}

TEST(ItemTexts, ArticlesOpenWithTheTitleBoxInCodePage437) {
  const std::string top = "@0F\xDA" + std::string(76, '\xC4') + "\xBF";
  const std::string bottom = "@0F\xC0" + std::string(76, '\xC4') + "\xD9";
  for (const Expected& want : kCatalogue) {
    if (!want.article) continue;
    SCOPED_TRACE(std::string(want.procedure));
    const auto lines = item(want.procedure).lines;
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], top);
    EXPECT_EQ(lines[2], bottom);
    EXPECT_TRUE(lines[1].starts_with("@0F\xB3@09\xB0\xB0\xB0\xB0  @0C"));
    EXPECT_TRUE(lines[1].ends_with("\xB0@0F\xB3"));
    EXPECT_EQ(columns(lines[1]), 78);
    EXPECT_TRUE(lines[3].empty());
  }
}

TEST(ItemTexts, SignOffs) {
  const std::string ornament = "@09\xFE@0F\xEB@09\xFE";
  for (std::string_view procedure : {"Op_One", "Op_Two", "Op_three"}) {
    const auto lines = item(procedure).lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("@0C")) << procedure;
    EXPECT_TRUE(lines.back().starts_with(ornament + "  @0E")) << procedure;
    EXPECT_TRUE(lines.back().ends_with("  " + ornament)) << procedure;
  }
  for (std::string_view procedure : {"Op_Five", "HTMLADV"}) {
    std::string shown;
    const std::string_view last = item(procedure).lines.back();
    for (std::size_t i = 0; i < last.size(); ++i) {
      if (last[i] == '@')
        i += 2;
      else
        shown += last[i];
    }
    EXPECT_TRUE(shown.starts_with("\xFE ") && shown.ends_with(" \xFE") && shown.size() > 4)
        << procedure;
  }
}

TEST(ItemTexts, ReviewEndsWithRatings) {
  const auto lines = item("Op_Four").lines;
  ASSERT_GE(lines.size(), 3u);
  for (std::size_t i = lines.size() - 3; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(':'), std::string_view::npos) << lines[i];
    EXPECT_TRUE(lines[i].ends_with("%")) << lines[i];
  }
}

TEST(ItemTexts, HtmlTutorialsColourRules) {
  const auto basic = item("Op_Six").lines;
  for (std::size_t i = 4; i < basic.size(); ++i) {
    if (basic[i].empty()) continue;
    EXPECT_TRUE(basic[i].starts_with("@0F") && basic[i].ends_with("@07")) << basic[i];
  }
  const auto advanced = item("HTMLADV").lines;
  for (std::size_t i = 4; i < advanced.size(); ++i)
    EXPECT_TRUE(codes_of(advanced[i]).empty()) << advanced[i];
}

TEST(ItemTexts, PascalTutorialHoldsTheNineRowColourChart) {
  const auto lines = item("Op_three").lines;
  const auto first = std::find_if(lines.begin(), lines.end(), [](std::string_view l) {
    return l.find("@00\xFE") != std::string_view::npos;
  });
  ASSERT_NE(first, lines.end());
  ASSERT_LE(first + 9, lines.end());
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int row = 0; row < 9; ++row) {
    const std::string_view line = first[row];
    EXPECT_TRUE(line.starts_with("@07") && line.ends_with("@07")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), kSquare), 16);
    std::size_t at = 3;
    for (int column = 0; column < 16; ++column) {
      const std::string code = {'@', kHex[row], kHex[column], kSquare};
      at = line.find(code, at);
      ASSERT_NE(at, std::string_view::npos) << "row " << row << " column " << column;
    }
  }
  int blink_on_blue = 0;
  for (std::string_view line : lines)
    for (const std::string& code : codes_of(line)) blink_on_blue += code == "97";
  EXPECT_EQ(blink_on_blue, 1);
}

TEST(ItemTexts, DoubledAtSignCountsOneColumn) {
  EXPECT_EQ(columns("@0FHello @@ world@07"), 13);
  EXPECT_EQ(columns("@@X0F"), 4);
  // The introduction's mail address is written with "@@" and shows one "@".
  const auto lines = item("Op_One").lines;
  const auto mail = std::find_if(lines.begin(), lines.end(), [](std::string_view l) {
    return l.find("@@") != std::string_view::npos;
  });
  ASSERT_NE(mail, lines.end());
  EXPECT_EQ(columns(*mail),
            static_cast<int>(mail->size()) - 3 * static_cast<int>(codes_of(*mail).size()) - 1);
}

TEST(ItemTexts, BoxCharactersAreStoredAsCodePage437) {
  // The Acidic sheet is framed in double lines: top corners and rule are
  // stored as C9h, CDh and BBh, one byte per character.
  const auto lines = item("Acidic").lines;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].front(), '\xC9');
  EXPECT_EQ(lines[0][1], '\xCD');
  EXPECT_EQ(lines[0].back(), '\xBB');
  EXPECT_EQ(lines[0].size(), 78u);
}

// ---- the converter
fs::path converter() {
  return fs::path(VELMAR_BINARY).parent_path() / "tools" / "mkitems" / "mkitems";
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void write_lines(const fs::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
}

struct ConverterRun {
  int status;
  std::string output;
};

ConverterRun run_converter(const fs::path& assets) {
  const std::string command = converter().string() + " --assets " + assets.string() + " --out " +
                              (assets / "out.cpp").string() + " 2>&1";
  ConverterRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) run.output += buffer.data();
  run.status = pclose(pipe);
  return run;
}

class Converter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(converter())) << converter();
    dir_ = fs::temp_directory_path() /
           ("mkitems_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& entry :
         fs::directory_iterator(fs::path(VELMAR_SOURCE_DIR) / "assets" / "items"))
      if (entry.path().extension() == ".txt")
        fs::copy_file(entry.path(), dir_ / entry.path().filename());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces line `number` (1-based) of `file` by what `edit` makes of it.
  template <typename Edit>
  void edit_line(const std::string& file, std::size_t number, Edit edit) {
    std::vector<std::string> lines = read_lines(dir_ / file);
    ASSERT_LE(number, lines.size());
    lines[number - 1] = edit(lines[number - 1]);
    write_lines(dir_ / file, lines);
  }

  fs::path dir_;
};

TEST_F(Converter, AcceptsTheIssueAsItIs) {
  const ConverterRun run = run_converter(dir_);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(dir_ / "out.cpp"));
}

struct BrokenCase {
  const char* name;
  const char* file;
  std::size_t line;
  std::string (*edit)(const std::string&);
  const char* expected;  // part of the message naming item, line and rule
};

const BrokenCase kBroken[] = {
    {"lower-case hex digit", "op_one.txt", 6,
     [](const std::string& l) { return "@0f" + l.substr(3); },
     "item Op_One (op_one.txt), line 6: \"@\" must open a colour code"},
    {"colour code in a sheet", "acidic.txt", 3, [](const std::string& l) { return "@07" + l; },
     "item Acidic (acidic.txt), line 3: colour code @07 in a text that carries no colour codes"},
    {"one line too many", "nzpd.txt", 1, [](const std::string& l) { return l + "\nend"; },
     "item NZPD (nzpd.txt): Lines is 53, the catalogue gives 52"},
    {"line end glyph", "razor.txt", 50, [](const std::string& l) { return l + "\u266A"; },
     "item Razor (razor.txt), line 50: character U+266A"},
    {"broken title box", "op_six.txt", 3,
     [](const std::string&) { return std::string("@0F\u2518"); },
     "item Op_Six (op_six.txt), line 3: title box bottom"},
    {"code in the advanced HTML body", "htmladv.txt", 5,
     [](const std::string& l) { return "@0E" + l; },
     "item HTMLADV (htmladv.txt), line 5: body lines of this article carry no colour codes"},
    {"widest line", "disclaimer.txt", 3,
     [](const std::string& l) { return l + std::string(80, '-'); }, "line 3: line is "},
    {"two empty framed rows", "fbi.txt", 98,
     [](const std::string&) { return "\u2588" + std::string(76, ' ') + "\u2588"; },
     "item FBI (fbi.txt), line 98: two empty framed rows in a row"},
    {"text against the frame", "razor.txt", 222,
     [](const std::string& l) {
       return l.substr(0, l.size() - 14) + "x." + l.substr(l.size() - 12);
     },
     "item Razor (razor.txt), line 222: framed text ends 0 blanks from the right edge"},
    {"row wider than its box", "dynamix.txt", 49,
     [](const std::string& l) { return l.substr(0, l.size() - 3) + " \u2502"; },
     "item Dynamix (dynamix.txt), line 49: framed row is 80 columns wide, the rows above 79"},
    {"inner divider out of line", "hybrid.txt", 27,
     [](const std::string& l) {
       std::string s = l;
       const std::size_t at = s.find(" \u2502", 5);
       s.erase(at, 1);
       return s.insert(at + 3, " ");
     },
     "item HYBRID (hybrid.txt), line 27: an inner divider of the box is out of line"},
    {"greetings of every group", "acidic.txt", 54,
     [](const std::string&) {
       return std::string(
           "  greets to Dynamix, Empire, Fate96, Hybrid, Prestige, RiSC, TDU-JAM! and");
     },
     "item Acidic (acidic.txt), line 54: the greetings name 8 groups; a sheet greets its own three "
     "to six"},
    {"two sheets greet the same friends", "risc.txt", 85,
     [](const std::string&) {
       return std::string("  greets ...... Motiv8, Fate96 and Dynamix, in that order, because");
     },
     "item TDUJAM (tdujam.txt), line 130: the greetings name the same groups as risc.txt"},
    {"colour name in another colour", "op_three.txt", 29,
     [](const std::string& l) {
       return l.substr(0, l.find("@70")) + "@07" + l.substr(l.find("@70") + 3);
     },
     "item Op_three (op_three.txt), line 29: the colour name Black must show in its own colour"},
};

TEST_F(Converter, RefusesABrokenTextNamingItemLineAndRule) {
  for (const BrokenCase& c : kBroken) {
    SCOPED_TRACE(c.name);
    SetUp();
    edit_line(c.file, c.line, c.edit);
    const ConverterRun run = run_converter(dir_);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
  }
}

}  // namespace
