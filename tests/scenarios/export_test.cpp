// velmar1 --export=DIR: the archive checked against the program itself. The
// texts against the catalogue's figures and the stored lines, the ANSI art
// (through a small ANSI viewer below) against the reader's own pages, the
// SAUCE records, the pictures' sizes, the HTML edition's links and validity,
// the fonts against the magazine's font image, the tune; then the folders
// the export must refuse or cannot write, each leaving nothing behind.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "catalogue.h"
#include "child_process.h"
#include "content/item_names.h"
#include "content/item_texts.h"
#include "content/stored_screens.h"
#include "host/base/text/cp437.h"
#include "host/base/text/utf8.h"
#include "item_rules.h"
#include "music/adlibrad_data.h"
#include "one_export.h"
#include "program_fixture.h"
#include "shell/menus.h"
#include "shell/velmar1.h"

namespace {

namespace fs = std::filesystem;
using testing_support::exit_status;
using testing_support::ProgramTest;
using testing_support::run_binary;
using testing_support::TempDir;

constexpr int kUsage = 2;
constexpr int kOutputFailed = 74;
constexpr int kPageLines = 24;  // the reader's page above its status line

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le(const std::string& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(d[at + size_t(i)]);
  return v;
}
uint32_t be32(const std::string& d, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | uint8_t(d[at + size_t(i)]);
  return v;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// --- a small ANSI viewer: what an 80-column ANSI.SYS-style screen shows ------------

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};
struct ViewedRow {
  std::vector<Cell> cells = std::vector<Cell>(80);
  int written = 0;  // cells the stream wrote on this row
};

struct Viewed {
  std::vector<ViewedRow> rows;
  std::string error;
};

// ANSI colour number to the VGA's colour bits.
constexpr uint8_t kVgaOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void apply_sgr(const std::string& params, uint8_t& attr, std::string& error) {
  std::istringstream in(params);
  for (std::string p; std::getline(in, p, ';');) {
    const int n = p.empty() ? 0 : std::stoi(p);
    if (n == 0)
      attr = 0x07;
    else if (n == 1)
      attr |= 0x08;
    else if (n == 5)
      attr |= 0x80;
    else if (n >= 30 && n <= 37)
      attr = uint8_t((attr & 0xF8) | kVgaOfAnsi[n - 30]);
    else if (n >= 40 && n <= 47)
      attr = uint8_t((attr & 0x8F) | kVgaOfAnsi[n - 40] << 4);
    else
      error = "unknown SGR parameter " + p;
  }
}

// The stream up to the end-of-file mark: CR to column 1, LF down a row,
// the cursor on the next row's column 1 as soon as column 80 is written,
// ESC [ ... m the attribute.
Viewed view_ansi(const std::string& file) {
  Viewed v;
  uint8_t attr = 0x07;
  size_t row = 0;
  int col = 0;
  auto at_row = [&v](size_t r) -> ViewedRow& {
    while (v.rows.size() <= r) v.rows.emplace_back();
    return v.rows[r];
  };
  for (size_t i = 0; i < file.size(); ++i) {
    const auto b = uint8_t(file[i]);
    if (b == 0x1A) break;
    if (b == 0x1B) {
      const size_t end = file.find('m', i);
      if (i + 1 >= file.size() || file[i + 1] != '[' || end == std::string::npos) {
        v.error = "an escape that is not SGR at byte " + std::to_string(i);
        return v;
      }
      apply_sgr(file.substr(i + 2, end - i - 2), attr, v.error);
      i = end;
    } else if (b == '\r') {
      col = 0;
    } else if (b == '\n') {
      ++row;
    } else {
      ViewedRow& r = at_row(row);
      r.cells[size_t(col)] = {b, attr};
      r.written = ++col;
      if (col == 80) {  // the cursor moves on to the next row at once
        col = 0;
        ++row;
      }
    }
  }
  return v;
}

// --- one export for the whole suite -----------------------------------------------

class ExportTest : public testing_support::OneExport<ExportTest> {
 protected:
  static fs::path item_file(const mkitems::CatalogueEntry& entry, const std::string& ext) {
    const content::ItemName* names = content::find_item_name(entry.procedure);
    EXPECT_NE(names, nullptr) << entry.procedure;
    return dir_ / "items" / (std::string(names ? names->name : "?") + ext);
  }
};

TEST_F(ExportTest, WritesOnlyItsFolder) {
  EXPECT_EQ(testing_support::dir_entries(parent_.string()), std::vector<std::string>{"issue"});
  EXPECT_EQ(output_, "");
}

// Each .txt line is the line's shown characters through code page 437, and
// the item's figures hold on it: lines, empty lines, widest line, and the
// spool file's bytes once the colour codes that were taken out are counted
// back and LF is CR LF again.
TEST_F(ExportTest, EveryTextIsTheReadersText) {
  for (const mkitems::CatalogueEntry& entry : mkitems::catalogue()) {
    SCOPED_TRACE(std::string(entry.procedure));
    const std::string text = read_text(item_file(entry, ".txt"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = split_lines(text);
    const content::ItemText* stored = content::find_item_text(entry.procedure);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(lines.size(), stored->lines.size());
    int empty = 0, widest = 0, bytes = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const host::Utf8Result decoded = host::decode_utf8(lines[i]);
      ASSERT_EQ(decoded.bad_offset, std::string_view::npos) << "line " << i + 1;
      std::string cp437;
      for (char32_t cp : decoded.text) cp437 += char(host::cp437_from_unicode(cp).value_or('?'));
      const mkitems::LineScan scan = mkitems::scan_line(stored->lines[i]);
      EXPECT_EQ(cp437, scan.shown) << "line " << i + 1;
      empty += decoded.text.empty() ? 1 : 0;
      widest = std::max(widest, int(decoded.text.size()));
      bytes += int(cp437.size() + (stored->lines[i].size() - scan.shown.size())) + 2;
    }
    EXPECT_EQ(int(lines.size()), entry.figures.lines);
    EXPECT_EQ(empty, entry.figures.empty);
    EXPECT_EQ(widest, entry.figures.widest);
    EXPECT_EQ(bytes, entry.figures.bytes);
  }
}

// The reader's pages, paged down from the top, are the ANSI art's rows:
// every cell's character, and its attribute where the line wrote it; the
// rest of a row is blank in a background the art shows too.
class ReaderPages : public ProgramTest {
 protected:
  ReaderPages() {
    shell::initialise_modules();
    shell::bind_spool_file();
  }
  TempDir dir;
};

TEST_F(ReaderPages, EveryAnsiShowsTheReadersPages) {
  std::string output;
  const std::string out = dir.file("issue");
  ASSERT_EQ(exit_status(run_binary({"--export=" + out}, &output)), 0) << output;
  for (const shell::MenuPick* pick : [] {
         std::vector<const shell::MenuPick*> all;
         for (const shell::MenuPick& p : shell::main_menu_picks()) {
           if (p.section.empty()) all.push_back(&p);
           for (const shell::MenuPick& q : p.section) all.push_back(&q);
         }
         return all;
       }()) {
    const content::ItemText* text = nullptr;
    for (const content::ItemText& t : content::item_texts()) {
      if (t.label == pick->label) text = &t;
    }
    ASSERT_NE(text, nullptr) << pick->label;
    SCOPED_TRACE(std::string(text->procedure));
    const content::ItemName* names = content::find_item_name(text->procedure);
    ASSERT_NE(names, nullptr);
    const Viewed art = view_ansi(read_text(out + "/items/" + std::string(names->name) + ".ans"));
    ASSERT_EQ(art.error, "");
    const size_t lines = text->lines.size();
    ASSERT_LE(art.rows.size(), lines);
    const size_t pages = (lines + kPageLines - 1) / kPageLines;
    std::string script;
    for (size_t p = 0; p < pages; ++p) {
      script += "<snap " + dir.file("p" + std::to_string(p) + ".bin") + "> <PgDn> ";
    }
    keys(script + "<Esc>");
    run_to_end(pick->action);
    for (size_t p = 0; p < pages; ++p) {
      const std::vector<uint8_t> page =
          testing_support::read_bytes(dir.file("p" + std::to_string(p) + ".bin"));
      ASSERT_EQ(page.size(), 4000u);
      for (size_t r = 0; r < kPageLines && p * kPageLines + r < lines; ++r) {
        const size_t line = p * kPageLines + r;
        const ViewedRow shown = line < art.rows.size() ? art.rows[line] : ViewedRow{};
        for (size_t c = 0; c < 80; ++c) {
          const uint8_t ch = page[(r * 80 + c) * 2], attr = page[(r * 80 + c) * 2 + 1];
          const Cell cell = shown.cells[c];
          ASSERT_EQ(cell.ch, ch) << "line " << line + 1 << ", column " << c + 1;
          if (int(c) < shown.written) {
            ASSERT_EQ(cell.attr, attr) << "line " << line + 1 << ", column " << c + 1;
          } else {
            ASSERT_EQ(attr & 0x70, 0) << "line " << line + 1 << ", column " << c + 1;
          }
        }
      }
    }
  }
}

struct SauceFields {
  std::string title, author, group, date, font;
  uint32_t size;
  int data_type, file_type, width, lines, comments, flags;
};

std::string field(const std::string& record, size_t at, size_t size) {
  std::string s = record.substr(at, size);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

TEST_F(ExportTest, EverySauceRecordParses) {
  struct Expected {
    fs::path file;
    std::string title, author;
    size_t lines;
  };
  std::vector<Expected> files = {{dir_ / "pages/title.ans", "Title page", "VELMaR 'ZiNE", 25},
                                 {dir_ / "pages/end.ans", "End page", "VELMaR 'ZiNE", 25}};
  for (const mkitems::CatalogueEntry& entry : mkitems::catalogue()) {
    const content::ItemName* names = content::find_item_name(entry.procedure);
    ASSERT_NE(names, nullptr);
    files.push_back({item_file(entry, ".ans"), std::string(names->title),
                     std::string(names->author), size_t(entry.figures.lines)});
  }
  for (const Expected& e : files) {
    SCOPED_TRACE(e.file.string());
    const std::string d = read_text(e.file);
    ASSERT_GT(d.size(), 129u);
    const std::string r = d.substr(d.size() - 128);
    EXPECT_EQ(r.substr(0, 7), "SAUCE00");
    EXPECT_EQ(d[d.size() - 129], '\x1A');
    EXPECT_EQ(d.find('\x1A'), d.size() - 129) << "an end-of-file mark inside the art";
    EXPECT_EQ(field(r, 7, 35), e.title);
    EXPECT_EQ(field(r, 42, 20), e.author);
    EXPECT_EQ(field(r, 62, 20), "VELMaR 'ZiNE");
    EXPECT_EQ(r.substr(82, 8), "19960801");
    EXPECT_EQ(le(r, 90, 4), d.size() - 129);
    EXPECT_EQ(r[94], 1);  // character
    EXPECT_EQ(r[95], 1);  // ANSi
    EXPECT_EQ(le(r, 96, 2), 80u);
    EXPECT_EQ(le(r, 98, 2), e.lines);
    EXPECT_EQ(r[104], 0);
    EXPECT_EQ(r.substr(106, 22), std::string("IBM VGA") + std::string(15, '\0'));
  }
}

TEST_F(ExportTest, PicturesAreWholeItems) {
  auto png_size = [](const fs::path& path) {
    const std::string d = read_text(path);
    EXPECT_EQ(d.substr(0, 8), "\x89PNG\r\n\x1a\n") << path;
    return d.size() < 24 ? std::pair<uint32_t, uint32_t>{0, 0}
                         : std::pair{be32(d, 16), be32(d, 20)};
  };
  for (const mkitems::CatalogueEntry& entry : mkitems::catalogue()) {
    EXPECT_EQ(png_size(item_file(entry, ".png")),
              (std::pair<uint32_t, uint32_t>{720, 16 * uint32_t(entry.figures.lines)}))
        << entry.procedure;
  }
  for (const char* page : {"pages/title.png", "pages/end.png"}) {
    EXPECT_EQ(png_size(dir_ / page), (std::pair<uint32_t, uint32_t>{720, 400})) << page;
  }
  EXPECT_EQ(png_size(dir_ / "font/scribble.png"), (std::pair<uint32_t, uint32_t>{144, 256}));
}

std::vector<std::string> links_of(const std::string& html) {
  std::vector<std::string> links;
  static const std::regex kLink("(?:href|src)=\"([^\"]*)\"");
  for (std::sregex_iterator it(html.begin(), html.end(), kLink), end; it != end; ++it) {
    links.push_back((*it)[1]);
  }
  return links;
}

TEST_F(ExportTest, TheIndexLinksEveryItemOnceAndEveryLinkResolves) {
  const std::vector<std::string> index_links = links_of(read_text(dir_ / "index.html"));
  std::map<std::string, int> counts;
  for (const std::string& link : index_links) ++counts[link];
  for (const mkitems::CatalogueEntry& entry : mkitems::catalogue()) {
    const std::string page = "items/" + item_file(entry, ".html").filename().string();
    EXPECT_EQ(counts[page], 1) << page;
  }
  std::vector<fs::path> pages = {dir_ / "index.html"};
  for (const auto& e : fs::directory_iterator(dir_ / "items")) {
    if (e.path().extension() == ".html") pages.push_back(e.path());
  }
  EXPECT_EQ(pages.size(), 1 + mkitems::catalogue().size());
  for (const fs::path& page : pages) {
    for (std::string link : links_of(read_text(page))) {
      if (const size_t hash = link.find('#'); hash != std::string::npos) link.erase(hash);
      ASSERT_FALSE(link.empty());
      ASSERT_EQ(link.find("//"), std::string::npos) << link;
      EXPECT_TRUE(fs::is_regular_file(page.parent_path() / link)) << page << " links " << link;
    }
  }
}

// tidy, in its HTML5 mode, finds neither errors nor warnings.
TEST_F(ExportTest, TheHtmlIsValid) {
  if (!have("tidy")) GTEST_SKIP() << "tidy is not installed";
  std::vector<fs::path> pages = {dir_ / "index.html"};
  for (const auto& e : fs::directory_iterator(dir_ / "items")) {
    if (e.path().extension() == ".html") pages.push_back(e.path());
  }
  for (const fs::path& page : pages) {
    const std::string command = "tidy -q -e '" + page.string() + "' 2>&1";
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      EXPECT_EQ(pclose(p), 0) << page << "\n" << out;
    }
  }
}

const uint8_t* magazine_glyph(int code) {
  return &content::SCRIBBLE[content::kFontGlyphsOffset + size_t(code) * 16];
}

TEST_F(ExportTest, ThePsf2FontHoldsTheMagazinesGlyphsAndTheirCharacters) {
  const std::string d = read_text(dir_ / "font/scribble.psf");
  ASSERT_GT(d.size(), 32u + 4096u);
  EXPECT_EQ(le(d, 0, 4), 0x864AB572u);  // 72 B5 4A 86
  EXPECT_EQ(le(d, 4, 4), 0u);
  EXPECT_EQ(le(d, 8, 4), 32u);
  EXPECT_EQ(le(d, 12, 4), 1u);  // a Unicode table follows
  EXPECT_EQ(le(d, 16, 4), 256u);
  EXPECT_EQ(le(d, 20, 4), 16u);
  EXPECT_EQ(le(d, 24, 4), 16u);
  EXPECT_EQ(le(d, 28, 4), 8u);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(0, std::memcmp(&d[32 + size_t(code) * 16], magazine_glyph(code), 16)) << code;
  }
  // The table: each glyph's characters, FFh after each; every character
  // leads back to its glyph, and every glyph but 00h has one.
  size_t at = 32 + 4096;
  for (int code = 0; code < 256; ++code) {
    const size_t end = d.find('\xFF', at);
    ASSERT_NE(end, std::string::npos) << code;
    const host::Utf8Result chars = host::decode_utf8(std::string_view(d).substr(at, end - at));
    EXPECT_EQ(chars.bad_offset, std::string_view::npos) << code;
    EXPECT_EQ(chars.text.empty(), code == 0) << code;
    for (char32_t cp : chars.text) EXPECT_EQ(host::cp437_from_unicode(cp), code) << code;
    at = end + 1;
  }
  EXPECT_EQ(at, d.size());
}

TEST_F(ExportTest, TheBdfFontHoldsTheMagazinesGlyphs) {
  const std::string bdf = read_text(dir_ / "font/scribble.bdf");
  std::istringstream in(bdf);
  int chars = 0, declared = -1, checked = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("CHARS ", 0) == 0) declared = std::stoi(line.substr(6));
    if (line.rfind("ENCODING ", 0) != 0) continue;
    ++chars;
    const long cp = std::stol(line.substr(9));
    std::string bitmap;
    while (std::getline(in, line) && line != "BITMAP") {
    }
    for (int row = 0; row < 16 && std::getline(in, line); ++row) bitmap += line;
    if (cp < 0) continue;
    const std::optional<uint8_t> code = host::cp437_from_unicode(char32_t(cp));
    ASSERT_TRUE(code) << cp;
    std::string want;
    for (int row = 0; row < 16; ++row) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", magazine_glyph(*code)[row]);
      want += hex;
    }
    EXPECT_EQ(bitmap, want) << "U+" << std::hex << cp;
    ++checked;
  }
  EXPECT_EQ(chars, declared);
  EXPECT_GE(checked, 255);
  if (!have("bdftopcf")) GTEST_SKIP() << "bdftopcf is not installed";
  const std::string pcf = (parent_ / "scribble.pcf").string();
  EXPECT_EQ(
      std::system(("bdftopcf -o '" + pcf + "' '" + (dir_ / "font/scribble.bdf").string() + "' 2>&1")
                      .c_str()),
      0);
  EXPECT_GT(fs::file_size(pcf), 4096u);
  fs::remove(pcf);
}

// The stored module as it is, one round of it (five patterns of 64 lines
// at 120 ms: 38.4 s) in the WAV, both sound files tagged.
TEST_F(ExportTest, TheTuneIsTheStoredModuleAndOneRoundOfIt) {
  const std::string rad = read_text(dir_ / "tune/adlibrad.rad");
  EXPECT_EQ(rad, std::string(music::ADLIBRAD.begin(), music::ADLIBRAD.end()));
  const std::string wav = read_text(dir_ / "tune/adlibrad.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le(wav, 4, 4), wav.size() - 8);
  // The round is 1920 ticks of the player's timer (50 Hz, a little over at
  // its dividend), and its first line starts at the first tick, within two
  // ticks of the sound's start.
  const double seconds = le(wav, 40, 4) / 2.0 / 49716;
  EXPECT_GE(seconds, 38.39);
  EXPECT_LE(seconds, 38.40 + 0.04);
  const size_t list = 44 + le(wav, 40, 4);
  ASSERT_LT(list, wav.size());
  EXPECT_EQ(wav.substr(list, 4), "LIST");
  EXPECT_EQ(wav.substr(list + 8, 4), "INFO");
  EXPECT_NE(wav.find(std::string("INAM\x09\0\0\0ADLIBRAD\0", 17)), std::string::npos);
  EXPECT_NE(wav.find(std::string("IART\x0D\0\0\0VELMaR 'ZiNE\0", 21)), std::string::npos);
  const std::string vgm = read_text(dir_ / "tune/adlibrad.vgm");
  ASSERT_GT(vgm.size(), 0x80u);
  EXPECT_EQ(vgm.substr(0, 4), "Vgm ");
  EXPECT_NEAR(le(vgm, 0x18, 4) / 44100.0, seconds, 0.001);
  auto utf16 = [](const std::string& s) {
    std::string out;
    for (char c : s) out += std::string{c, '\0'};
    return out;
  };
  EXPECT_NE(vgm.find(utf16("ADLIBRAD")), std::string::npos);
  EXPECT_NE(vgm.find(utf16("VELMaR 'ZiNE")), std::string::npos);
}

// --- folders the export refuses or cannot write ------------------------------------

struct BadFolder {
  const char* what;
  std::function<std::string(const fs::path& parent)> prepare;  // returns DIR
  std::vector<std::string> extra;
  int status;
  std::string message;
};

// What a folder holds, names and file contents, links not followed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = fs::relative(it->path(), dir).string();
    out[name] = it->is_symlink()        ? "-> " + fs::read_symlink(it->path()).string()
                : it->is_regular_file() ? read_text(it->path())
                                        : "(folder)";
  }
  return out;
}

// ".out.part-XXXXXX": the name of the export's folder beside DIR.
bool dir_lock_name(const std::string& name) {
  return std::regex_match(name, std::regex(R"(\.out\.part-[A-Za-z0-9]{6})"));
}

TEST(ExportFolders, BadFoldersAreRefusedAndLeaveEverythingAsItWas) {
  const BadFolder cases[] = {
      {"a folder that holds files",
       [](const fs::path& p) {
         fs::create_directory(p / "out");
         std::ofstream(p / "out" / "keep.txt") << "mine";
         return (p / "out").string();
       },
       {},
       kUsage,
       "exists and is not empty (--force replaces only an earlier export)"},
      {"a file",
       [](const fs::path& p) {
         std::ofstream(p / "out") << "a file";
         return (p / "out").string();
       },
       {"--force"},
       kUsage,
       "exists and is not a folder"},
      {"a symbolic link to a folder",
       [](const fs::path& p) {
         fs::create_directory(p / "real");
         std::ofstream(p / "real" / "keep.txt") << "mine";
         fs::create_directory_symlink("real", p / "out");
         return (p / "out").string();
       },
       {"--force"},
       kUsage,
       "is a symbolic link"},
      {"a folder that cannot be written beside",
       [](const fs::path& p) {
         if (geteuid() == 0)
           return std::string("/proc/velmar-export-test");  // root writes anywhere else
         fs::create_directory(p / "locked");
         fs::permissions(p / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return (p / "locked" / "out").string();
       },
       {},
       kOutputFailed,
       "cannot make a folder beside"},
  };
  for (const BadFolder& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir parent;
    const std::string dir = c.prepare(fs::path(parent.path()));
    const auto before = snapshot(parent.path());
    std::vector<std::string> args = {"--export=" + dir};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::string output;
    EXPECT_EQ(exit_status(run_binary(args, &output)), c.status) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_EQ(snapshot(parent.path()), before);
    std::error_code ec;  // the locked folder is opened again for the guard to remove it
    fs::permissions(fs::path(parent.path()) / "locked", fs::perms::owner_all, ec);
  }
}

// A file system that fills up (a file size limit here, so writes fail as on
// a full disk) in the middle of the export, the limit's signal left as it
// is: 74, one line naming the file once, and neither the folder nor the
// temporary one beside it is left.
TEST(ExportFolders, AFullFileSystemLeavesNothing) {
  TempDir parent;
  const std::string dir = parent.file("out");
  // 100 blocks (of 512 bytes in dash, 1024 in bash): the spool file fits,
  // the first item's picture does not.
  const std::string command = "ulimit -f 100 && exec " + std::string(VELMAR_BINARY) +
                              " --export=" + dir + " 2>" + parent.file("err.txt");
  const int st = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
  EXPECT_EQ(WEXITSTATUS(st), kOutputFailed);
  const std::string err = read_text(parent.file("err.txt"));
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  const size_t named = err.find("'" + dir + "/");
  ASSERT_NE(named, std::string::npos) << "the message names the file in the folder: " << err;
  const std::string file = err.substr(named, err.find('\'', named + 1) - named + 1);
  EXPECT_EQ(err.find(file, named + 1), std::string::npos) << "named twice: " << err;
  EXPECT_EQ(testing_support::dir_entries(parent.path()), std::vector<std::string>{"err.txt"});
}

// Too few file descriptors for the folder's lock and manifest: one line
// with the reason, and no folder left beside DIR or in $TMPDIR.
TEST(ExportFolders, TooFewDescriptorsLeaveNothing) {
  TempDir parent;
  fs::create_directory(parent.file("tmp"));
  const std::string command = "exec 2>" + parent.file("err.txt") +
                              " && ulimit -n 5 && TMPDIR=" + parent.file("tmp") + " exec " +
                              std::string(VELMAR_BINARY) + " --export=" + parent.file("out");
  const int st = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), kOutputFailed);
  const std::string err = read_text(parent.file("err.txt"));
  EXPECT_NE(err.find("Too many open files"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(testing_support::dir_entries(parent.path()),
            (std::vector<std::string>{"err.txt", "tmp"}));
  EXPECT_TRUE(testing_support::dir_entries(parent.file("tmp")).empty());
}

// An export written into `dir` by velmar1 itself.
void export_into(const fs::path& dir) {
  std::string output;
  ASSERT_EQ(exit_status(run_binary({"--export=" + dir.string()}, &output)), 0) << output;
}

// An empty folder is taken; --force replaces an earlier export, and what
// was in it goes.
TEST(ExportFolders, AnEmptyFolderIsTakenAndForceReplacesAnEarlierExport) {
  TempDir parent;
  const fs::path out = parent.file("out");
  fs::create_directory(out);
  export_into(out);
  EXPECT_TRUE(fs::is_regular_file(out / "index.html"));
  std::ofstream(out / "index.html") << "old";
  std::string output;
  EXPECT_EQ(exit_status(run_binary({"--export=" + out.string(), "--force"}, &output)), 0) << output;
  EXPECT_EQ(output, "");
  EXPECT_NE(read_text(out / "index.html"), "old");
  EXPECT_TRUE(fs::is_regular_file(out / "velmar-export-manifest.txt"));
  EXPECT_EQ(testing_support::dir_entries(parent.path()), std::vector<std::string>{"out"});
}

// Dummy files standing for someone's own.
void plant(const fs::path& dir) {
  fs::create_directories(dir / "docs");
  std::ofstream(dir / ".profile") << "mine";
  std::ofstream(dir / "docs" / "letter.txt") << "mine";
}

// --force on what is not an earlier export: refused before anything is
// written (status 2, one line saying why and naming the first file that is
// not the export's), every file still there.
TEST(ExportFolders, ForceRefusesAnythingButAnEarlierExport) {
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path& root)> prepare;  // returns DIR
    std::vector<std::string> env;                           // "HOME=", "TMPDIR=" under the root
    const char* cwd;                                        // under the root; empty: the root
    std::string message;
  };
  const Case cases[] = {
      {"the home folder",
       [](const fs::path& r) {
         plant(r / "home");
         return r / "home";
       },
       {"HOME=home"},
       "",
       "is the home folder: '{}/.profile' is not the export's"},
      {"the current folder",
       [](const fs::path& r) {
         plant(r / "work");
         return r / "work";
       },
       {},
       "work",
       "is the current folder or holds it: '{}/.profile'"},
      {"a folder above the current one",
       [](const fs::path& r) {
         plant(r / "up");
         fs::create_directories(r / "up" / "docs" / "deeper");
         return r / "up";
       },
       {},
       "up/docs/deeper",
       "is the current folder or holds it: '{}/.profile'"},
      {"a folder that holds $TMPDIR",
       [](const fs::path& r) {
         plant(r / "up");
         return r / "up";
       },
       {"TMPDIR=up/docs"},
       "",
       "holds the folder for temporary files: '{}/.profile'"},
      {"a folder without a manifest",
       [](const fs::path& r) {
         plant(r / "out");
         return r / "out";
       },
       {},
       "",
       "is not an earlier export (it has no velmar-export-manifest.txt): '{}/.profile'"},
      {"an earlier export and one added file",
       [](const fs::path& r) {
         export_into(r / "out");
         std::ofstream(r / "out" / "items" / "mine.txt") << "mine";
         return r / "out";
       },
       {},
       "",
       "is not only an earlier export: '{}/items/mine.txt' is not in the manifest"},
      {"an earlier export with a file it wrote made a link out of it",
       [](const fs::path& r) {
         export_into(r / "out");
         plant(r / "home");
         fs::remove(r / "out" / "items" / "acidic.txt");
         fs::create_symlink(r / "home" / ".profile", r / "out" / "items" / "acidic.txt");
         return r / "out";
       },
       {},
       "",
       "is not only an earlier export: '{}/items/acidic.txt' is not the regular file the "
       "manifest names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir parent;
    const fs::path root(parent.path());
    const fs::path dir = c.prepare(root);
    std::vector<std::string> env;
    for (const std::string& e : c.env) {
      const size_t eq = e.find('=');
      env.push_back(e.substr(0, eq + 1) + (root / e.substr(eq + 1)).string());
    }
    const auto before = snapshot(root);
    fs::current_path(root / c.cwd);
    testing_support::ChildProcess run({"--export=" + dir.string(), "--force"}, env);
    const int status = exit_status(run.wait());
    fs::current_path(root);
    EXPECT_EQ(status, kUsage) << run.output();
    std::string message = c.message;
    message.replace(message.find("{}"), 2, dir.string());
    EXPECT_NE(run.output().find(message), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("--force replaces only an earlier export"), std::string::npos);
    EXPECT_EQ(std::count(run.output().begin(), run.output().end(), '\n'), 1) << run.output();
    EXPECT_EQ(snapshot(root), before);
  }
}

// In a mount namespace of its own (unshare -rm) a folder of the test's is
// bind-mounted on DIR, or on a folder the earlier export in DIR made:
// --force is refused, and the mounted folder and the export stay whole.
TEST(ExportFolders, ForceRefusesAMountPointAndAFolderHoldingOne) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -rm fails), so no bind mount";
  }
  struct Case {
    const char* what;
    const char* mounted_on;  // under the root
    const char* dir;
    const char* message;
  };
  const Case cases[] = {
      {"DIR is a mount point", "mnt", "mnt", "is a mount point"},
      {"DIR holds one", "out/font", "out", "out/font' is a mount point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir parent;
    const fs::path root(parent.path());
    export_into(root / "out");
    fs::create_directories(root / "mnt");
    plant(root / "mine");
    const std::string mount_on = (root / c.mounted_on).string();
    const fs::path source = std::string(c.mounted_on) == "mnt" ? root / "out" : root / "mine";
    const auto before = snapshot(root);
    const std::string command = "unshare -rm sh -c 'mount --bind " + source.string() + " " +
                                mount_on + " && exec " + VELMAR_BINARY +
                                " --export=" + (root / c.dir).string() + " --force' 2>" +
                                (root / "err.txt").string();
    const int st = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    const std::string err = read_text(root / "err.txt");
    EXPECT_EQ(WEXITSTATUS(st), kUsage) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    fs::remove(root / "err.txt");
    EXPECT_EQ(snapshot(root), before);
  }
}

// An earlier export with a file that cannot be removed (immutable, where
// the file system and the test's rights allow chattr): the new export is in
// place, the old folder beside it is named with status 75, and the next
// export, once the file can go, removes it.
TEST(ExportFolders, AnOldExportThatCannotBeRemovedWholeIsNamedAndClearedNextTime) {
  TempDir parent;
  const fs::path out = parent.file("out");
  export_into(out);
  const std::string stuck = (out / "font" / "scribble.psf").string();
  if (std::system(("chattr +i '" + stuck + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i is not allowed here, so no file that cannot be removed";
  }
  std::string output;
  const int status = exit_status(run_binary({"--export=" + out.string(), "--force"}, &output));
  std::vector<std::string> beside = testing_support::dir_entries(parent.path());
  for (const std::string& name : beside) {
    const std::string unstick =
        "chattr -i '" + parent.file(name) + "/font/scribble.psf' 2>/dev/null";
    if (std::system(unstick.c_str()) != 0) continue;  // not the folder that holds it
  }
  EXPECT_EQ(status, 75) << output;
  ASSERT_EQ(beside.size(), 2u);
  const std::string left = beside[0] == "out" ? beside[1] : beside[0];
  EXPECT_TRUE(dir_lock_name(left)) << left;
  EXPECT_NE(output.find("'" + parent.file(left) + "' is left"), std::string::npos) << output;
  EXPECT_NE(output.find("font/scribble.psf' stays"), std::string::npos) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_TRUE(fs::is_regular_file(out / "index.html"));
  EXPECT_EQ(exit_status(run_binary({"--export=" + out.string(), "--force"}, &output)), 0) << output;
  EXPECT_EQ(testing_support::dir_entries(parent.path()), std::vector<std::string>{"out"});
}

// A folder made under DIR's name, with a file in it, while the export
// runs without --force: the export ends with status 2 and the file stays.
TEST(ExportFolders, AFolderMadeWhileTheExportRunsKeepsItsFile) {
  TempDir parent;
  const fs::path out = parent.file("out");
  testing_support::ChildProcess run({"--export=" + out.string()});
  bool begun = false;
  for (int i = 0; i < 20000 && !begun; ++i) {
    begun = !testing_support::dir_entries(parent.path()).empty();
    if (!begun) usleep(500);
  }
  ASSERT_TRUE(begun) << (run.wait(), run.output());
  fs::create_directory(out);
  std::ofstream(out / "mine.txt") << "mine";
  EXPECT_EQ(exit_status(run.wait()), kUsage) << run.output();
  EXPECT_NE(run.output().find("'" + out.string() + "' was made and filled while the export ran"),
            std::string::npos)
      << run.output();
  EXPECT_EQ(std::count(run.output().begin(), run.output().end(), '\n'), 1) << run.output();
  EXPECT_EQ(snapshot(out), (std::map<std::string, std::string>{{"mine.txt", "mine"}}));
  EXPECT_EQ(testing_support::dir_entries(parent.path()), std::vector<std::string>{"out"});
}

// Ctrl+C, SIGTERM and SIGHUP while the tune is played into its files end
// the export with the stopped run's status, and nothing is left.
TEST(ExportFolders, AStopWhileTheTuneIsWrittenEndsWithTheStoppedRunsStatus) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir parent;
    testing_support::ChildProcess run({"--export=" + parent.file("out")});
    bool playing = false;
    for (int i = 0; i < 20000 && !playing; ++i) {
      for (const std::string& name : testing_support::dir_entries(parent.path())) {
        playing = playing || fs::exists(parent.file(name) + "/tune/adlibrad.wav");
      }
      if (!playing) usleep(500);
    }
    ASSERT_TRUE(playing) << "the tune was never written: " << (run.wait(), run.output());
    kill(run.pid(), sig);
    EXPECT_EQ(exit_status(run.wait()), 128 + sig) << run.output();
    EXPECT_NE(run.output().find("stopped; '" + parent.file("out") + "' was not written"),
              std::string::npos)
        << run.output();
    EXPECT_TRUE(testing_support::dir_entries(parent.path()).empty());
  }
}

// A velmar1 installed with its web edition (PREFIX/bin, PREFIX/share/velmar1/web)
// puts a copy of it beside the HTML edition, regular files only, and every
// item page links its deep link there.
TEST(ExportFolders, TheWebEditionBesideVelmarIsCopiedAndLinked) {
  TempDir prefix;
  const fs::path root(prefix.path());
  fs::create_directories(root / "bin");
  fs::create_directories(root / "share/velmar1/web/more");
  fs::copy_file(VELMAR_BINARY, root / "bin/velmar1");
  std::ofstream(root / "share/velmar1/web/index.html") << "<!DOCTYPE html>";
  std::ofstream(root / "share/velmar1/web/velmar.wasm") << "wasm";
  std::ofstream(root / "share/velmar1/web/more/page.js") << "js";
  fs::create_symlink("/etc/passwd", root / "share/velmar1/web/link");
  const fs::path out = root / "issue";
  testing_support::ChildProcess installed({"--export=" + out.string()}, {},
                                          (root / "bin/velmar1").string());
  ASSERT_EQ(exit_status(installed.wait()), 0) << installed.output();
  EXPECT_EQ(read_text(out / "web/velmar.wasm"), "wasm");
  EXPECT_EQ(read_text(out / "web/more/page.js"), "js");
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "web/link")));
  EXPECT_NE(read_text(out / "items/razorcd.html").find("href=\"../web/index.html#razorcd\""),
            std::string::npos);
  EXPECT_NE(read_text(out / "index.html").find("href=\"web/index.html\""), std::string::npos);
}

}  // namespace
