// velmar1 --export=DIR read as the archive's users read it: every item page
// shows its picture and SAUCE record, the web font parses and maps the
// whole code page, the download holds every file of the export, and each
// .ans played in an 80-column tmux gives the rows of its picture.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "catalogue.h"
#include "child_process.h"
#include "content/item_names.h"
#include "host/base/text/cp437.h"
#include "one_export.h"
#include "program_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::exit_status;
using testing_support::run_binary;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A shell command's standard output and its exit status.
std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int s = pclose(p);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  return out;
}

bool have(const std::string& tool) { return !run("command -v " + tool + " 2>/dev/null").empty(); }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string item_name(const mkitems::CatalogueEntry& entry) {
  const content::ItemName* names = content::find_item_name(entry.procedure);
  return names ? std::string(names->name) : "?";
}

class ArchiveSite : public testing_support::OneExport<ArchiveSite> {};

TEST_F(ArchiveSite, EveryItemPageShowsItsPictureAndSauceRecord) {
  for (const mkitems::CatalogueEntry& entry : mkitems::catalogue()) {
    const std::string name = item_name(entry);
    SCOPED_TRACE(name);
    const std::string page = read_text(dir_ / "items" / (name + ".html"));
    const std::string lines = std::to_string(entry.figures.lines);
    const std::string picture = "<a href=\"" + name + ".png\"><img class=\"picture\" src=\"" +
                                name + ".png\" width=\"720\" height=\"" +
                                std::to_string(16 * entry.figures.lines) + "\"";
    EXPECT_NE(page.find(picture), std::string::npos);
    for (const std::string& row :
         std::vector<std::string>{"<th scope=\"row\">Group</th><td>VELMaR &#39;ZiNE</td>",
                                  "<th scope=\"row\">Date</th><td>1996-08-01</td>",
                                  "<th scope=\"row\">Size</th><td>80 x " + lines + "</td>",
                                  "<th scope=\"row\">Font</th><td>IBM VGA</td>"}) {
      EXPECT_NE(page.find(row), std::string::npos) << row;
    }
    // Each file's size as the page gives it.
    for (const char* ext : {".txt", ".ans", ".png"}) {
      const uintmax_t bytes = fs::file_size(dir_ / "items" / (name + ext));
      const std::string shown = bytes < 1024 ? std::to_string(bytes) + " bytes" : " KB)";
      EXPECT_NE(page.find(std::string(ext) + "\">"), std::string::npos) << ext;
      EXPECT_NE(page.find(shown), std::string::npos) << ext << " " << bytes;
    }
  }
}

// The pages beside the index and the item pages (those are checked with
// the export): tidy, in its HTML5 mode, finds neither errors nor warnings.
TEST_F(ArchiveSite, TheSearchTuneAndFontPagesAreValid) {
  if (!have("tidy")) GTEST_SKIP() << "tidy is not installed";
  for (const char* page : {"search.html", "tune.html", "font.html"}) {
    int status = -1;
    const std::string out = run("tidy -q -e '" + (dir_ / page).string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << page << "\n" << out;
  }
}

// fontTools reads the WOFF2 back: every code's glyph is mapped, and each
// glyph is 9 units of 64 wide; ots-sanitize, where installed, passes it.
TEST_F(ArchiveSite, TheWebFontParsesAndMapsAllOfCodePage437) {
  const fs::path font = dir_ / "font" / "scribble.woff2";
  const char* python = "/usr/bin/python3";
  int status = -1;
  run(std::string(python) + " -c 'import fontTools.ttLib, brotli' 2>/dev/null", &status);
  if (status != 0) {
    GTEST_SKIP() << "fontTools or brotli for Python 3 is missing (python3-fonttools, "
                    "python3-brotli)";
  }
  const std::string listing = run(std::string(python) +
                                      " -c 'import sys; from fontTools.ttLib import TTFont\n"
                                      "f = TTFont(sys.argv[1]); m = f.getBestCmap()\n"
                                      "print(f.flavor, f[\"head\"].unitsPerEm)\n"
                                      "for cp, g in sorted(m.items()):\n"
                                      "  print(cp, g, f[\"hmtx\"][g][0])' '" +
                                      font.string() + "'",
                                  &status);
  ASSERT_EQ(status, 0) << listing;
  std::istringstream in(listing);
  std::string flavor;
  int em = 0;
  in >> flavor >> em;
  EXPECT_EQ(flavor, "woff2");
  EXPECT_EQ(em, 1024);
  std::map<char32_t, std::pair<std::string, int>> cmap;
  for (unsigned long cp; in >> cp;) {
    std::string glyph;
    int advance = 0;
    in >> glyph >> advance;
    cmap[char32_t(cp)] = {glyph, advance};
  }
  for (int code = 0; code < 256; ++code) {
    const char32_t cp = host::cp437_to_unicode(uint8_t(code));
    ASSERT_TRUE(cmap.count(cp)) << "code " << code;
    char want[8];
    // A code whose glyph is another's (00h draws as the space) has that glyph.
    std::snprintf(want, sizeof want, "cp%02X",
                  host::cp437_from_unicode(cp).value_or(uint8_t(code)));
    EXPECT_EQ(cmap[cp].first, want) << "code " << code;
    EXPECT_EQ(cmap[cp].second, 9 * 64) << "code " << code;
  }
  if (have("ots-sanitize")) {
    const std::string out = run("ots-sanitize '" + font.string() + "' /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
  }
}

// unzip lists every other file of the export under velmar-aug96/, each
// dated the day, and unpacks each to the export's bytes.
TEST_F(ArchiveSite, TheZipHoldsEveryFileOfTheExport) {
  if (!have("unzip")) GTEST_SKIP() << "unzip is not installed";
  const fs::path zip = dir_ / "velmar-aug96.zip";
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    if (e.is_regular_file() && e.path() != zip) {
      files.insert("velmar-aug96/" + fs::relative(e.path(), dir_).string());
    }
  }
  int status = -1;
  const std::vector<std::string> listed =
      split_lines(run("unzip -Z1 '" + zip.string() + "'", &status));
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), files);
  EXPECT_EQ(listed.size(), files.size());
  for (const std::string& line : split_lines(run("zipinfo -T '" + zip.string() + "'"))) {
    if (line.find("velmar-aug96/") == std::string::npos) continue;
    EXPECT_NE(line.find(" 19960801."), std::string::npos) << line;
  }
  const fs::path unpacked = parent_ / "unpacked";
  run("unzip -q '" + zip.string() + "' -d '" + unpacked.string() + "'", &status);
  ASSERT_EQ(status, 0);
  for (const std::string& file : files) {
    ASSERT_EQ(read_text(unpacked / file),
              read_text(dir_ / fs::path(file).lexically_relative("velmar-aug96")))
        << file;
  }
}

// The tune's VGM loops: its loop point is after the set-up and before the
// first line's notes (the round goes back to the first entry of the order
// list), and the loop runs from there to the end of the round.
TEST_F(ArchiveSite, TheTunesVgmLoopsToTheStartOfTheRound) {
  const std::string d = read_text(dir_ / "tune" / "adlibrad.vgm");
  ASSERT_GT(d.size(), 0x80u);
  auto le32 = [&d](size_t at) {
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 |
           uint32_t(uint8_t(d[at + 2])) << 16 | uint32_t(uint8_t(d[at + 3])) << 24;
  };
  const uint32_t total = le32(0x18), loop_samples = le32(0x20);
  ASSERT_NE(le32(0x1C), 0u) << "no loop";
  const size_t loop_at = 0x1C + le32(0x1C);
  uint64_t waited = 0;
  int notes_before = 0, writes_before = 0, notes_after = 0;
  for (size_t at = 0x80; at < d.size() && uint8_t(d[at]) != 0x66;) {
    const auto c = uint8_t(d[at]);
    const bool before = at < loop_at;
    if (c == 0x5A) {
      const auto reg = uint8_t(d[at + 1]), value = uint8_t(d[at + 2]);
      const bool key_on = reg >= 0xB0 && reg <= 0xB8 && (value & 0x20);
      (before ? notes_before : notes_after) += key_on ? 1 : 0;
      writes_before += before ? 1 : 0;
      at += 3;
    } else if (c == 0x61) {
      waited += before ? (uint8_t(d[at + 1]) | uint8_t(d[at + 2]) << 8) : 0;
      at += 3;
    } else {
      ASSERT_TRUE(c >= 0x70 && c <= 0x7F) << "command " << int(c);
      waited += before ? c - 0x6F : 0;
      ++at;
    }
  }
  EXPECT_GT(writes_before, 0) << "the set-up is inside the loop";
  EXPECT_EQ(notes_before, 0);
  EXPECT_GT(notes_after, 0);
  EXPECT_EQ(loop_samples, total - waited);
  EXPECT_LT(waited, 44100u / 50) << "the loop starts more than a tick into the round";
}

// --- the ANSI art in a terminal with deferred wrap ---------------------------------

// The .ans as a UTF-8 terminal takes it: up to the end-of-file mark, each
// code page 437 byte as its glyph, escapes, CR and LF as they are.
std::string ansi_for_utf8_terminal(const std::string& art) {
  std::string out;
  bool in_escape = false;
  for (const char c : art) {
    const auto b = uint8_t(c);
    if (b == 0x1A) break;
    if (b == 0x1B) in_escape = true;
    if (in_escape || b == '\r' || b == '\n') {
      out += c;
      if (in_escape && b == 'm') in_escape = false;
    } else {
      out += std::string(host::cp437_utf8(b));
    }
  }
  return out;
}

// Each item's .ans through cat in an 80-column tmux pane (its own server
// and socket): the pane's lines, history first, are the picture's rows,
// none lost and none added.
TEST_F(ArchiveSite, EveryAnsInAnEightyColumnTmuxGivesThePicturesRows) {
  if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
  const fs::path work = parent_ / "tmux";
  fs::create_directories(work);
  {
    std::ofstream conf(work / "tmux.conf");
    conf << "set -g history-limit 20000\nset -g status off\n";
  }
  for (const mkitems::CatalogueEntry& entry : mkitems::catalogue()) {
    const std::string name = item_name(entry);
    SCOPED_TRACE(name);
    // A server of its own for each item: a new session never meets the
    // last one's server while it is still going.
    const std::string socket = (work / (name + ".socket")).string();
    const std::string tmux =
        "tmux -u -S '" + socket + "' -f '" + (work / "tmux.conf").string() + "' ";
    struct ServerEnd {
      std::string command;
      ~ServerEnd() { run(command); }
    } server_end{tmux + "kill-server 2>/dev/null"};  // also when an assertion fails
    const fs::path art = work / (name + ".utf8.ans");
    {
      std::ofstream out(art, std::ios::binary);
      out << ansi_for_utf8_terminal(read_text(dir_ / "items" / (name + ".ans")));
    }
    int status = -1;
    run(tmux + "new-session -d -x 80 -y 25 \"cat '" + art.string() + "'; tmux -S '" + socket +
            "' wait-for -S shown; sleep 600\"",
        &status);
    ASSERT_EQ(status, 0);
    run("timeout 20 " + tmux + "wait-for shown", &status);
    ASSERT_EQ(status, 0) << "the art did not finish";
    std::vector<std::string> shown = split_lines(run(tmux + "capture-pane -p -S - -E -"));
    std::vector<std::string> rows = split_lines(read_text(dir_ / "items" / (name + ".txt")));
    for (std::string& line : shown) line = trimmed(line);
    for (std::string& line : rows) line = trimmed(line);
    // The picture has a row per line; the pane's last lines are the screen
    // below the art, which no file can tell from empty rows.
    const std::string png = read_text(dir_ / "items" / (name + ".png"));
    ASSERT_GE(png.size(), 24u);
    const size_t png_rows = (size_t(uint8_t(png[22])) << 8 | uint8_t(png[23])) / 16;
    ASSERT_EQ(rows.size(), png_rows);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    ASSERT_EQ(shown.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(shown[i], rows[i]) << "row " << i + 1;
  }
}

}  // namespace
