#include "item_rules.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>
#include <set>

namespace mkitems {
namespace {

// Code page 437 bytes of the frame and ornaments the rules look for.
constexpr char kShade = '\xB0';       // light shade
constexpr char kVertical = '\xB3';    // single vertical
constexpr char kHorizontal = '\xC4';  // single horizontal
constexpr char kSquare = '\xFE';      // small square
constexpr char kDelta = '\xEB';       // Greek small delta
constexpr char kDoubleVertical = '\xBA';

// The glyphs a sheet's boxes are drawn with on their left and right edges:
// single and double verticals, half blocks, the full block and the shades.
constexpr std::string_view kEdgeGlyphs = "\xB3\xBA\xDD\xDE\xDB\xB2\xB1\xB0";
constexpr std::size_t kMaxEdge = 4;   // longer runs are bars and ornaments, not edges
constexpr std::size_t kFrameGap = 2;  // blanks between framed text and the right edge

constexpr int kMaxColumns = 80;
constexpr std::size_t kMaxLineBytes = 255;
constexpr int kTitleField = 68;            // title plus its trailing shading
constexpr std::size_t kFirstBodyLine = 4;  // 0-based; after the title box

// Codes an article may use (the colour chart of the Pascal tutorial adds its own).
constexpr std::uint8_t kArticleCodes[] = {0x07, 0x0F, 0x09, 0x0C, 0x0E, 0x02,
                                          0x05, 0x01, 0x04, 0x84, 0x87};
constexpr std::uint8_t kBlinkOnBlue = 0x97;  // used exactly once, beside the chart

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_article_code(std::uint8_t attribute) {
  return std::find(std::begin(kArticleCodes), std::end(kArticleCodes), attribute) !=
         std::end(kArticleCodes);
}

std::string title_box_edge(char left, char right) {
  return "@0F" + std::string(1, left) + std::string(76, kHorizontal) + std::string(1, right);
}

std::size_t first_visible(const std::string& shown) {
  const std::size_t at = shown.find_first_not_of(' ');
  return at == std::string::npos ? shown.size() : at;
}

// True when the line, after any leading blanks, starts with a colour code.
bool opens_with_code(const std::string& line) {
  const std::size_t at = line.find_first_not_of(' ');
  return at != std::string::npos && line[at] == '@' && at + 1 < line.size() && line[at + 1] != '@';
}

// A problem on the line with 0-based `index`.
void add(std::vector<Problem>& problems, std::size_t index, std::string rule) {
  problems.push_back({static_cast<int>(index) + 1, std::move(rule)});
}

// A problem of the item as a whole (reported without a line number).
void add_whole(std::vector<Problem>& problems, std::string rule) {
  problems.push_back({0, std::move(rule)});
}

void check_line_basics(const CatalogueEntry& entry, std::size_t index, const std::string& line,
                       const LineScan& scan, std::vector<Problem>& problems) {
  if (!scan.error.empty())
    add(problems, index, scan.error + " at byte " + std::to_string(scan.error_offset + 1));
  if (line.size() > kMaxLineBytes)
    add(problems, index, "line holds " + std::to_string(line.size()) + " bytes, more than 255");
  if (scan.width() > kMaxColumns)
    add(problems, index, "line is " + std::to_string(scan.width()) + " columns wide, more than 80");
  if (entry.form == Form::kPlain && !scan.codes.empty())
    add(problems, index,
        "colour code " + code_text(scan.codes.front().attribute) +
            " in a text that carries no colour codes");
}

void check_title_box(const std::vector<std::string>& lines, std::vector<Problem>& problems) {
  if (lines.size() < kFirstBodyLine) {
    add_whole(problems, "an article needs its four-line title box");
    return;
  }
  if (lines[0] != title_box_edge('\xDA', '\xBF'))
    add(problems, 0, "title box top must be \"@0F\", then a corner, 76 single lines and a corner");
  if (lines[2] != title_box_edge('\xC0', '\xD9'))
    add(problems, 2,
        "title box bottom must be \"@0F\", then a corner, 76 single lines and a corner");
  if (!lines[3].empty()) add(problems, 3, "the title box is followed by an empty line");

  const std::string head =
      "@0F" + std::string(1, kVertical) + "@09" + std::string(4, kShade) + "  @0C";
  const std::string tail = "@0F" + std::string(1, kVertical);
  const std::string& row = lines[1];
  const std::size_t split = row.rfind("  @09");
  const bool framed = row.starts_with(head) && row.ends_with(tail) && split != std::string::npos &&
                      split >= head.size();
  if (!framed) {
    add(problems, 1,
        "title row must be \"@0F\" frame, \"@09\" shading, two blanks, \"@0C\" title, "
        "two blanks, \"@09\" shading, \"@0F\" frame");
    return;
  }
  const std::string title = row.substr(head.size(), split - head.size());
  const std::string shading = row.substr(split + 5, row.size() - tail.size() - split - 5);
  const bool plain_title = !title.empty() && title.find('@') == std::string::npos &&
                           title.front() != ' ' && title.back() != ' ';
  const bool shading_ok =
      static_cast<int>(shading.size()) == kTitleField - static_cast<int>(title.size()) &&
      shading.find_first_not_of(kShade) == std::string::npos;
  if (!plain_title) add(problems, 1, "the title must be plain text without codes or outer blanks");
  if (!shading_ok)
    add(problems, 1, "the shading after the title must fill 68 columns less the title");
}

void check_article_body(const CatalogueEntry& entry, const std::vector<std::string>& lines,
                        const std::vector<LineScan>& scans, std::vector<Problem>& problems) {
  for (std::size_t i = kFirstBodyLine; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    if (entry.special == Special::kUncodedBody) {
      if (!scans[i].codes.empty())
        add(problems, i, "body lines of this article carry no colour codes");
      continue;
    }
    if (entry.special == Special::kWhiteLines) {
      if (!lines[i].starts_with("@0F") || !lines[i].ends_with("@07"))
        add(problems, i, "body lines of this article open with \"@0F\" and close with \"@07\"");
      continue;
    }
    if (!opens_with_code(lines[i]))
      add(problems, i, "an article line states its colour with a code at its start");
  }
}

// The sixteen colour names of the Pascal tutorial's table, by colour number.
constexpr std::string_view kColourNames[16] = {
    "Black",    "Blue",         "Green",    "Cyan",      "Red",        "Magenta",
    "Brown",    "LightGray",    "DarkGray", "LightBlue", "LightGreen", "LightCyan",
    "LightRed", "LightMagenta", "Yellow",   "White"};
constexpr std::size_t kNameTableRows = 4;

// The table's first row is the first line that shows "0 Black".
std::size_t find_name_table(const std::vector<LineScan>& scans) {
  for (std::size_t i = 0; i < scans.size(); ++i)
    if (scans[i].shown.find("0 Black") != std::string::npos) return i;
  return scans.size();
}

// Where "<number> <name>" stands in the shown text, not as the tail of a
// longer number or name; npos when it is missing.
std::size_t find_named_colour(const std::string& shown, int number) {
  const std::string entry = std::to_string(number) + " " + std::string(kColourNames[number]);
  for (std::size_t at = shown.find(entry); at != std::string::npos;
       at = shown.find(entry, at + 1)) {
    const bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(shown[at - 1]));
    const std::size_t end = at + entry.size();
    const bool ends = end == shown.size() || !std::isalnum(static_cast<unsigned char>(shown[end]));
    if (starts && ends) return at + entry.size() - kColourNames[number].size();
  }
  return std::string::npos;
}

// Every name of the table shows in its own colour, on a background that lets
// it be read (Black needs a light one).
void check_name_table(const std::vector<LineScan>& scans, std::size_t first,
                      std::vector<Problem>& problems) {
  if (first + kNameTableRows > scans.size()) {
    add_whole(problems,
              "the table of the sixteen colour names (\"0 Black\" to \"15 White\") is missing");
    return;
  }
  for (int number = 0; number < 16; ++number) {
    std::size_t row = first;
    std::size_t at = std::string::npos;
    for (; row < first + kNameTableRows && at == std::string::npos; ++row)
      at = find_named_colour(scans[row].shown, number);
    if (at == std::string::npos) {
      add(problems, first,
          "the colour name table lacks \"" + std::to_string(number) + " " +
              std::string(kColourNames[number]) + "\"");
      continue;
    }
    const LineScan& scan = scans[row - 1];
    for (std::size_t k = at; k < at + kColourNames[number].size(); ++k)
      if (scan.foreground[k] != number || scan.background[k] == number) {
        add(problems, row - 1,
            "the colour name " + std::string(kColourNames[number]) +
                " must show in its own colour (foreground " + std::to_string(number) +
                ") on a background of another colour");
        break;
      }
  }
}

// Codes outside the article palette: only the Pascal tutorial's chart rows,
// its colour name table and its one "@97" may use them.
void check_article_codes(const CatalogueEntry& entry, const std::vector<LineScan>& scans,
                         std::size_t chart_first, std::size_t names_first,
                         std::vector<Problem>& problems) {
  int blink_on_blue = 0;
  for (std::size_t i = 0; i < scans.size(); ++i) {
    const bool chart_row = entry.special == Special::kColourChart &&
                           ((i >= chart_first && i < chart_first + 9) ||
                            (i >= names_first && i < names_first + kNameTableRows));
    for (const ColourCode& code : scans[i].codes) {
      if (entry.special == Special::kColourChart && code.attribute == kBlinkOnBlue) {
        ++blink_on_blue;
      } else if (!chart_row && !is_article_code(code.attribute)) {
        add(problems, i,
            "colour code " + code_text(code.attribute) + " is not one an article uses");
      }
    }
  }
  if (entry.special == Special::kColourChart && blink_on_blue != 1)
    add_whole(problems, "the Pascal tutorial uses \"@97\" exactly once, not " +
                            std::to_string(blink_on_blue) + " times");
}

// Row r shows "@r0" to "@rF" in order, each followed by one small square,
// framed by an opening and a closing "@07".
std::string chart_row_problem(const std::string& line, const LineScan& scan, int row) {
  if (!opens_with_code(line) || scan.codes.size() != 18 || scan.codes.front().attribute != 0x07)
    return "chart row must open with \"@07\" and hold 16 codes of its own";
  if (!line.ends_with("@07") || scan.codes.back().offset != line.size() - 3)
    return "chart row must close with \"@07\"";
  for (int column = 0; column < 16; ++column) {
    const ColourCode& code = scan.codes[column + 1];
    if (code.attribute != row * 16 + column)
      return "chart row " + std::to_string(row) + " must hold " +
             code_text(static_cast<std::uint8_t>(row * 16 + column)) + " as its code " +
             std::to_string(column + 1);
    if (code.offset + 3 >= line.size() || line[code.offset + 3] != kSquare)
      return "every chart code is followed by one small square (FEh)";
  }
  if (std::count(line.begin(), line.end(), kSquare) != 16)
    return "a chart row shows exactly 16 small squares";
  return {};
}

std::size_t find_chart(const std::vector<LineScan>& scans) {
  for (std::size_t i = 0; i < scans.size(); ++i)
    for (const ColourCode& code : scans[i].codes)
      if (code.attribute == 0x00) return i;
  return scans.size();
}

void check_chart(const std::vector<std::string>& lines, const std::vector<LineScan>& scans,
                 std::size_t first, std::vector<Problem>& problems) {
  if (first + 9 > lines.size()) {
    add_whole(problems, "the 9-row colour chart (\"@00\" to \"@8F\") is missing");
    return;
  }
  for (int row = 0; row < 9; ++row) {
    const std::string problem = chart_row_problem(lines[first + row], scans[first + row], row);
    if (!problem.empty()) add(problems, first + row, problem);
  }
}

// A row of a box: blanks, the left edge, what is inside, the right edge.
struct FramedRow {
  std::size_t indent;
  std::string left, inside, right;
};

bool is_edge_glyph(char c) { return kEdgeGlyphs.find(c) != std::string_view::npos; }

// An edge is one to four edge glyphs, and not one glyph repeated (that is a
// stroke of block art, like the letters of a logo).
bool is_edge(const std::string& run) {
  if (run.empty() || run.size() > kMaxEdge) return false;
  return run.size() == 1 || run.find_first_not_of(run.front()) != std::string::npos;
}

std::optional<FramedRow> framed_row(const std::string& shown) {
  const std::size_t end = shown.find_last_not_of(' ');
  if (end == std::string::npos) return std::nullopt;
  const std::size_t indent = shown.find_first_not_of(' ');
  std::size_t left = indent;
  while (left <= end && is_edge_glyph(shown[left])) ++left;
  std::size_t right = end + 1;
  while (right > left && is_edge_glyph(shown[right - 1])) --right;
  if (left == indent || right == end + 1 || right <= left) return std::nullopt;
  FramedRow row{indent, shown.substr(indent, left - indent), shown.substr(left, right - left),
                shown.substr(right, end + 1 - right)};
  if (!is_edge(row.left) || !is_edge(row.right)) return std::nullopt;
  return row;
}

std::set<std::size_t> inner_dividers(const std::string& inside) {
  std::set<std::size_t> columns;
  for (std::size_t k = 0; k < inside.size(); ++k)
    if (inside[k] == kVertical || inside[k] == kDoubleVertical) columns.insert(k);
  return columns;
}

// Boxes of the information sheets: no two empty rows in a row (filler), text
// two blanks clear of the right edge, every row of a box as wide as the box,
// and inner dividers in one column.
void check_frames(const std::vector<LineScan>& scans, std::vector<Problem>& problems) {
  std::optional<FramedRow> previous;
  for (std::size_t i = 0; i < scans.size(); ++i) {
    const std::optional<FramedRow> row = framed_row(scans[i].shown);
    if (!row) {
      previous.reset();
      continue;
    }
    const bool empty = row->inside.find_first_not_of(' ') == std::string::npos;
    const bool same_box = previous && previous->indent == row->indent &&
                          previous->left == row->left && previous->right == row->right;
    if (same_box && empty && previous->inside.find_first_not_of(' ') == std::string::npos)
      add(problems, i, "two empty framed rows in a row: fill the room or give it back");
    const std::size_t text_end = row->inside.find_last_not_of(' ');
    if (text_end != std::string::npos) {
      const auto last = static_cast<unsigned char>(row->inside[text_end]);
      const std::size_t gap = row->inside.size() - 1 - text_end;
      if (last > 0x20 && last < 0x7F && gap < kFrameGap)
        add(problems, i,
            "framed text ends " + std::to_string(gap) + " blank" + (gap == 1 ? "" : "s") +
                " from the right edge; keep two");
    }
    if (same_box && previous->inside.size() != row->inside.size())
      add(problems, i,
          "framed row is " + std::to_string(scans[i].width()) + " columns wide, the rows above " +
              std::to_string(previous->indent + previous->left.size() + previous->inside.size() +
                             previous->right.size()));
    if (same_box) {
      const std::set<std::size_t> above = inner_dividers(previous->inside),
                                  here = inner_dividers(row->inside);
      if (!above.empty() && !here.empty() && above != here)
        add(problems, i, "an inner divider of the box is out of line with the row above");
    }
    previous = row;
  }
}

std::size_t last_index(const std::vector<std::string>& lines) {
  return lines.empty() ? 0 : lines.size() - 1;
}

void check_two_line_sign_off(const std::vector<std::string>& lines,
                             const std::vector<LineScan>& scans, std::vector<Problem>& problems) {
  const std::size_t last = last_index(lines);
  if (lines.size() < 2) return;
  const std::string& closing = lines[last - 1];
  if (!closing.substr(first_visible(closing)).starts_with("@0C"))
    add(problems, last - 1, "the closing line before the handle is light red (\"@0C\")");
  const LineScan& scan = scans[last];
  const std::string shown = scan.shown.substr(first_visible(scan.shown));
  const std::string ornament = {kSquare, kDelta, kSquare};
  const bool shape = shown.size() >= 11 && shown.starts_with(ornament + "  ") &&
                     shown.ends_with("  " + ornament) && shown[5] != ' ' &&
                     shown[shown.size() - 6] != ' ';
  if (!shape) {
    add(problems, last,
        "the last line is the handle with the ornament and two blanks on each side");
    return;
  }
  const std::size_t offset = first_visible(scan.shown);
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const int fg = scan.foreground[offset + k];
    const char c = shown[k];
    const bool ok = c == kSquare ? fg == 0x9 : c == kDelta ? fg == 0xF : c == ' ' || fg == 0xE;
    if (!ok) {
      add(problems, last,
          "sign-off colours: squares light blue (\"@09\"), delta white (\"@0F\"), handle yellow "
          "(\"@0E\")");
      return;
    }
  }
}

void check_one_line_sign_off(const std::vector<std::string>& lines,
                             const std::vector<LineScan>& scans, std::vector<Problem>& problems) {
  const std::size_t last = last_index(lines);
  if (lines.empty()) return;
  const std::string& shown = scans[last].shown;
  const std::string handle_line = shown.substr(first_visible(shown));
  const std::string open = {kSquare, ' '};
  const std::string close = {' ', kSquare};
  const bool shape = handle_line.size() > 4 && handle_line.starts_with(open) &&
                     handle_line.ends_with(close) && handle_line[2] != ' ' &&
                     handle_line[handle_line.size() - 3] != ' ';
  if (!shape)
    add(problems, last,
        "the last line is the handle between two small squares, one blank each side");
}

bool is_rating(const std::string& shown) {
  static const std::regex rating(
      R"(^ *[A-Za-z][A-Za-z0-9 '/&-]*[A-Za-z0-9] *[ .]*: *(\d{1,3})% *$)");
  std::smatch match;
  return std::regex_match(shown, match, rating) && std::stoi(match[1].str()) <= 100;
}

void check_ratings(const std::vector<LineScan>& scans, std::vector<Problem>& problems) {
  std::size_t count = 0;
  while (count < scans.size() && is_rating(scans[scans.size() - 1 - count].shown)) ++count;
  if (count < 3)
    add(problems, static_cast<std::size_t>(scans.empty() ? 0 : scans.size() - 1),
        "the review ends with a block of at least three ratings (label, colon, percentage)");
}

void check_figures(const CatalogueEntry& entry, const std::vector<std::string>& lines,
                   std::vector<Problem>& problems) {
  const Figures got = measure(lines);
  const Figures& want = entry.figures;
  auto compare = [&](const char* name, int have, int need) {
    if (have != need)
      add_whole(problems, std::string(name) + " is " + std::to_string(have) +
                              ", the catalogue gives " + std::to_string(need));
  };
  compare("Lines", got.lines, want.lines);
  compare("Empty", got.empty, want.empty);
  compare("Widest", got.widest, want.widest);
  compare("Bytes", got.bytes, want.bytes);
}

}  // namespace

std::string code_text(std::uint8_t attribute) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'@', kHex[attribute >> 4], kHex[attribute & 0xF]};
}

LineScan scan_line(std::string_view line) {
  LineScan scan;
  int foreground = -1;
  int background = -1;
  auto show = [&](char c) {
    scan.shown.push_back(c);
    scan.foreground.push_back(foreground);
    scan.background.push_back(background);
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '@') {
      show(line[i]);
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '@') {
      show('@');
      ++i;
      continue;
    }
    const int bg = i + 2 < line.size() ? hex_digit(line[i + 1]) : -1;
    const int fg = i + 2 < line.size() ? hex_digit(line[i + 2]) : -1;
    if (bg < 0 || fg < 0) {
      if (scan.error.empty()) {
        scan.error =
            "\"@\" must open a colour code of two upper-case hexadecimal digits or be written "
            "\"@@\"";
        scan.error_offset = i;
      }
      continue;
    }
    scan.codes.push_back({i, static_cast<std::uint8_t>(bg * 16 + fg)});
    foreground = fg;
    background = bg;
    i += 2;
  }
  return scan;
}

Figures measure(const std::vector<std::string>& lines) {
  Figures figures{static_cast<int>(lines.size()), 0, 0, 0};
  for (const std::string& line : lines) {
    if (line.empty()) ++figures.empty;
    figures.widest = std::max(figures.widest, scan_line(line).width());
    figures.bytes += static_cast<int>(line.size()) + 2;  // CR LF
  }
  return figures;
}

std::vector<Problem> check_item(const CatalogueEntry& entry,
                                const std::vector<std::string>& lines) {
  std::vector<Problem> problems;
  std::vector<LineScan> scans;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    scans.push_back(scan_line(lines[i]));
    check_line_basics(entry, i, lines[i], scans.back(), problems);
  }
  if (entry.form == Form::kArticle) {
    check_title_box(lines, problems);
    check_article_body(entry, lines, scans, problems);
    const std::size_t chart = find_chart(scans);
    const std::size_t names = find_name_table(scans);
    check_article_codes(entry, scans, chart, names, problems);
    if (entry.special == Special::kColourChart) {
      check_chart(lines, scans, chart, problems);
      check_name_table(scans, names, problems);
    }
  } else {
    check_frames(scans, problems);
  }
  if (entry.sign_off == SignOff::kTwoLine) check_two_line_sign_off(lines, scans, problems);
  if (entry.sign_off == SignOff::kOneLine) check_one_line_sign_off(lines, scans, problems);
  if (entry.special == Special::kRatings) check_ratings(scans, problems);
  check_figures(entry, lines, problems);
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.line < b.line; });
  return problems;
}

namespace {

constexpr std::size_t kFewestFriends = 3;
constexpr std::size_t kMostFriends = 6;

// The text of a line without its box edges and outer blanks.
std::string inner_text(const std::string& shown) {
  if (const std::optional<FramedRow> row = framed_row(shown)) return row->inside;
  return shown;
}

// Each paragraph (lines of text between empty or blank framed rows) joined
// into one string.
std::vector<std::pair<std::size_t, std::string>> paragraphs(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::size_t, std::string>> found;
  std::string current;
  std::size_t first = 0;
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    const std::string text =
        i < lines.size() ? inner_text(scan_line(lines[i]).shown) : std::string();
    if (text.find_first_not_of(' ') != std::string::npos) {
      if (current.empty()) first = i;
      current += text + " ";
    } else if (!current.empty()) {
      found.emplace_back(first, current);
      current.clear();
    }
  }
  return found;
}

// The other groups a paragraph names, each once, in the order named.
std::vector<std::string_view> groups_named(const std::string& text, std::string_view own,
                                           const std::vector<std::string_view>& groups) {
  std::vector<std::pair<std::size_t, std::string_view>> hits;
  for (std::string_view group : groups) {
    if (group == own) continue;
    for (std::size_t at = text.find(group); at != std::string::npos;
         at = text.find(group, at + 1)) {
      const std::size_t end = at + group.size();
      const bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
      const bool ends = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
      if (starts && ends) {
        hits.emplace_back(at, group);
        break;
      }
    }
  }
  std::sort(hits.begin(), hits.end());
  std::vector<std::string_view> named;
  for (const auto& hit : hits) named.push_back(hit.second);
  return named;
}

std::string joined(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

}  // namespace

std::vector<std::vector<Problem>> check_issue(const std::vector<ItemLines>& items) {
  std::vector<std::vector<Problem>> problems(items.size());
  std::vector<std::string_view> groups;
  for (const ItemLines& item : items)
    if (!item.entry->group.empty()) groups.push_back(item.entry->group);

  struct Greetings {
    std::size_t item;
    std::set<std::string_view> friends;
  };
  std::vector<Greetings> seen;
  for (std::size_t n = 0; n < items.size(); ++n) {
    const CatalogueEntry& entry = *items[n].entry;
    if (entry.group.empty()) continue;
    std::vector<std::string_view> friends;
    std::size_t line = 0;
    for (const auto& [first, text] : paragraphs(*items[n].lines)) {
      const std::vector<std::string_view> named = groups_named(text, entry.group, groups);
      if (named.size() >= kFewestFriends) {
        friends = named;
        line = first;
      }
    }
    if (friends.empty()) {
      add_whole(problems[n],
                "the sheet greets no three of the issue's other groups in one paragraph");
      continue;
    }
    if (friends.size() > kMostFriends)
      add(problems[n], line,
          "the greetings name " + std::to_string(friends.size()) +
              " groups; a sheet greets its own three to six friends");
    const std::set<std::string_view> set(friends.begin(), friends.end());
    for (const Greetings& other : seen)
      if (other.friends == set)
        add(problems[n], line,
            "the greetings name the same groups as " +
                std::string(items[other.item].entry->source) + " (" + joined(friends) + ")");
    seen.push_back({n, set});
  }
  return problems;
}

}  // namespace mkitems
