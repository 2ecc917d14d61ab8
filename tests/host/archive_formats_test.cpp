// The export's converters on small rows: ANSI art and its SGR sequences,
// the SAUCE record's fields, the HTML edition's runs, the folder written
// whole or not at all, and what a killed export leaves.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "child_process.h"
#include "host/base/files/export_manifest.h"
#include "host/base/files/output_dir.h"
#include "host/base/formats/ansi_art.h"
#include "host/base/formats/html_edition.h"
#include "host/base/formats/sauce.h"
#include "host/base/formats/search_index.h"
#include "host/base/text/text_rows.h"
#include "program_fixture.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// A row holding `text` from column 1 in `attr`, the rest cleared in `clear`.
TextRow row_of(const std::string& text, uint8_t attr, uint8_t clear = 0x07) {
  TextRow row;
  for (int col = 0; col < TextRow::kColumns; ++col) {
    const bool written = col < int(text.size());
    row.cells[size_t(col) * 2] = written ? uint8_t(text[size_t(col)]) : ' ';
    row.cells[size_t(col) * 2 + 1] = written ? attr : clear;
  }
  row.width = int(text.size());
  return row;
}

TEST(AnsiArt, AnAttributeIsWrittenWholeFromTheReset) {
  const struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0m"},         {0x0F, "\x1b[0;1m"},    {0x0E, "\x1b[0;1;33m"},
      {0x1E, "\x1b[0;1;33;44m"}, {0x84, "\x1b[0;5;31m"}, {0x70, "\x1b[0;30;47m"},
      {0x4B, "\x1b[0;1;36;41m"}, {0x09, "\x1b[0;1;34m"}, {0x02, "\x1b[0;32m"},
  };
  for (const auto& c : cases) EXPECT_EQ(sgr(c.attr), c.sgr) << int(c.attr);
}

TEST(AnsiArt, RowsEndAfterWhatShowsAndAFullRowWrapsByItself) {
  const struct {
    const char* what;
    TextRows rows;
    std::string art;
  } cases[] = {
      {"trailing blanks on black are left to the viewer",
       {row_of("Hi   ", 0x07)},
       "\x1b[0mHi\r\n\x1b[0m"},
      {"blanks on blue are kept",
       {row_of("Hi", 0x07, 0x17)},
       "\x1b[0mHi\x1b[0;44m" + std::string(78, ' ') + "\x1b[0m"},
      {"a full row has no line end; an empty row after it is a blank on black and one",
       {row_of(std::string(80, 'x'), 0x0F), row_of("", 0x07), row_of("y", 0x0F)},
       "\x1b[0;1m" + std::string(80, 'x') + "\x1b[0m \r\n\x1b[0;1my\r\n\x1b[0m"},
      {"full rows one after the other, and an empty row after an empty one",
       {row_of(std::string(80, 'x'), 0x07), row_of(std::string(80, 'y'), 0x07), row_of("", 0x07),
        row_of("", 0x07)},
       "\x1b[0m" + std::string(80, 'x') + std::string(80, 'y') + "\x1b[0m \r\n\r\n\x1b[0m"},
      {"the bytes a viewer acts on are blanks",
       {row_of("a\x1a\x1b"
               "b",
               0x07)},
       "\x1b[0ma  b\r\n\x1b[0m"},
      {"an attribute only where it changes",
       {row_of("ab", 0x0C), row_of("c", 0x0C), row_of("d", 0x0E)},
       "\x1b[0;1;31mab\r\nc\r\n\x1b[0;1;33md\r\n\x1b[0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(ansi_art(c.rows), c.art) << c.what;
}

TEST(Sauce, FieldsAreCutPaddedAndInCodePage437) {
  Sauce s;
  s.title = std::string(40, 'T');
  s.author = "R\xc3\xa9ne \xe2\x82\xac";  // "René €": é is 82h, the euro sign has no glyph
  s.group = "VELMaR 'ZiNE";
  s.date = "19960801";
  s.lines = 266;
  const std::string file = with_sauce("art", s);
  ASSERT_EQ(file.size(), 3u + 1 + 128);
  EXPECT_EQ(file.substr(0, 4), "art\x1a");
  const std::string r = file.substr(4);
  EXPECT_EQ(r.substr(0, 7), "SAUCE00");
  EXPECT_EQ(r.substr(7, 35), std::string(35, 'T'));
  EXPECT_EQ(r.substr(42, 20), "R\x82ne ?" + std::string(14, ' '));
  EXPECT_EQ(r.substr(62, 20), "VELMaR 'ZiNE        ");
  EXPECT_EQ(r.substr(82, 8), "19960801");
  EXPECT_EQ(r.substr(90, 4), std::string("\x03\0\0\0", 4));  // the bytes before the mark
  EXPECT_EQ(r.substr(94, 6), std::string("\x01\x01\x50\x00\x0a\x01", 6));
  EXPECT_EQ(r[104], 0);
  EXPECT_EQ(r[105], 0x0C);  // 9-dot font, legacy aspect, blinking
  EXPECT_EQ(r.substr(106), "IBM VGA" + std::string(15, '\0'));
}

TEST(HtmlEdition, RowsAreRunsOfOneColourAndTheFramesAreHiddenFromScreenReaders) {
  const TextRows rows = {row_of("", 0x07), row_of("\xb0\xb0<A&>", 0x1E), row_of("x", 0x87)};
  HtmlEdition e;
  e.title = "Issue";
  e.items = {{"one", "One & Only", "", "", &rows}, {"two", "Two", "Writer", "Section", &rows}};
  const std::vector<HtmlFile> files = html_edition(e);
  ASSERT_GE(files.size(), 4u);
  EXPECT_EQ(files[2].path, "items/one.html");
  const std::string& page = files[2].text;
  // The first line end after <pre> is the parser's; the empty first row follows it.
  EXPECT_NE(page.find("<pre class=\"screen\">\n<span id=\"L1\"></span>\n<span id=\"L2\">"
                      "<span class=\"f14 b1\" aria-hidden=\"true\">\xe2\x96\x91\xe2\x96\x91</span>"
                      "<span class=\"f14 b1\">&lt;A&amp;&gt;</span></span>\n"
                      "<span id=\"L3\"><span class=\"k\">x</span></span>\n</pre>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<title>One &amp; Only - Issue</title>"), std::string::npos);
  EXPECT_NE(page.find("<a rel=\"next\" href=\"two.html\">Next: Two</a>"), std::string::npos);
  EXPECT_EQ(page.find("rel=\"prev\""), std::string::npos);
  EXPECT_EQ(page.find("web/index.html"), std::string::npos);
  e.web_edition = true;
  EXPECT_NE(html_edition(e)[3].text.find("href=\"../web/index.html#two\""), std::string::npos);
}

// The contents: one list per run of the main menu's items and one per
// section, in the menus' order, and no style that lays list items in a line.
TEST(HtmlEdition, TheContentsAreOneListPerSectionInMenuOrder) {
  const TextRows rows = {row_of("x", 0x07)};
  HtmlEdition e;
  e.title = "Issue";
  e.items = {{"a", "A", "", "", &rows},
             {"b", "B", "", "One", &rows},
             {"c", "C", "", "One", &rows},
             {"d", "D", "", "", &rows},
             {"e", "E", "", "Two", &rows}};
  const std::vector<HtmlFile> files = html_edition(e);
  const std::string& index = files[0].text;
  std::string shape;  // the lists and their items, in order
  static const std::regex kPart(
      R"(<ol class="items">|</ol>|<h3>([^<]*)</h3>|href="items/(\w)\.html")");
  for (std::sregex_iterator it(index.begin(), index.end(), kPart), end; it != end; ++it) {
    const std::string m = (*it)[0];
    shape += m[0] == 'h' && m[1] == 'r' ? (*it)[2].str()
             : m == "</ol>"             ? "]"
             : m[1] == 'o'              ? "["
                                        : "#" + (*it)[1].str();
  }
  EXPECT_EQ(shape, "[a]#One[bc][d]#Two[e]");
  EXPECT_EQ(files[1].path, "style.css");
  static const std::regex kInline(R"((^|\n)[^{]*\bli\b[^{]*\{[^}]*display:\s*inline\s*;)");
  EXPECT_FALSE(std::regex_search(files[1].text, kInline)) << files[1].text;
}

// An item page has its picture linked to the full size, its SAUCE record,
// its files with their sizes; the style sheet loads the web font.
TEST(HtmlEdition, AnItemPageShowsItsPictureRecordAndFiles) {
  const TextRows rows(3, row_of("x", 0x07));
  HtmlEdition e;
  e.title = "Issue";
  e.group = "Group";
  e.date = "19960801";
  e.sauce_font = "IBM VGA";
  e.web_font = "font/f.woff2";
  HtmlItem item{"one", "ONE.NFO", "Writer", "", &rows};
  item.txt_bytes = 300;
  item.ans_bytes = 2048;
  item.png_bytes = 3 << 20;
  item.picture_width = 720;
  item.picture_height = 48;
  e.items = {item};
  const std::vector<HtmlFile> files = html_edition(e);
  const std::string& page = files[2].text;
  for (const char* part :
       {"<a href=\"one.png\"><img class=\"picture\" src=\"one.png\" width=\"720\" height=\"48\"",
        "<tr><th scope=\"row\">Title</th><td>ONE.NFO</td></tr>",
        "<tr><th scope=\"row\">Author</th><td>Writer</td></tr>",
        "<tr><th scope=\"row\">Group</th><td>Group</td></tr>",
        "<tr><th scope=\"row\">Date</th><td>1996-08-01</td></tr>",
        "<tr><th scope=\"row\">Size</th><td>80 x 3</td></tr>",
        "<tr><th scope=\"row\">Font</th><td>IBM VGA</td></tr>",
        "<a href=\"one.txt\">text</a> (300 bytes)", "<a href=\"one.ans\">ANSI art</a> (2.0 KB)",
        "<a href=\"one.png\">a picture</a> (3.0 MB)"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  }
  EXPECT_NE(files[1].text.find("src: url(\"font/f.woff2\") format(\"woff2\")"), std::string::npos);
}

TEST(SearchIndex, LinesAreJsonStringsThatCannotEndTheScript) {
  const TextRows rows = {row_of("say \"hi\" \\ </script>", 0x07), row_of("", 0x07)};
  EXPECT_EQ(search_index_script({{"items/a.html", "A", &rows}}),
            "// The items' lines for the search page (search.js).\nVELMAR_SEARCH = [\n"
            "{\"page\":\"items/a.html\",\"title\":\"A\",\"lines\":[\"say \\\"hi\\\" \\\\ "
            "\\u003c/script>\",\"\"]}\n];\n");
}

class OutputDirTest : public ::testing::Test {
 protected:
  testing_support::TempDir parent;
  fs::path dir = fs::path(parent.path()) / "out";

  std::vector<std::string> beside() const { return testing_support::dir_entries(parent.path()); }
};

TEST_F(OutputDirTest, NothingIsInPlaceBeforeTheCommitAndNothingIsLeftOfAnAbandonedFolder) {
  OutputDir::Result r;
  {
    auto out = OutputDir::open(dir.string(), false, r);
    ASSERT_TRUE(out) << r.message;
    ASSERT_TRUE(out->write("a/b/c.txt", std::string("text"), r)) << r.message;
    EXPECT_FALSE(fs::exists(dir));
  }
  EXPECT_TRUE(beside().empty());
  auto out = OutputDir::open(dir.string() + "/", false, r);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->write("a/b/c.txt", std::string("text"), r));
  ASSERT_TRUE(out->commit(r)) << r.message;
  EXPECT_EQ(beside(), std::vector<std::string>{"out"});
  std::ifstream in(dir / "a/b/c.txt");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "text");
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "the folder keeps the temporary folder's 0700";
}

// An export made through OutputDir, holding `files` ("a/f.txt").
void make_export(const fs::path& dir, const std::vector<std::string>& files) {
  OutputDir::Result r;
  auto out = OutputDir::open(dir.string(), false, r);
  ASSERT_TRUE(out) << r.message;
  for (const std::string& f : files) ASSERT_TRUE(out->write(f, "old " + f, r)) << r.message;
  ASSERT_TRUE(out->commit(r)) << r.message;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(OutputDirTest, TheManifestNamesEveryFileAndFolderWritten) {
  make_export(dir, {"a/b/c.txt", "a/d.txt", "e.txt"});
  EXPECT_EQ(read_text(dir / export_manifest::kFileName),
            std::string(export_manifest::kHeader) + "\na/\na/b/\na/b/c.txt\na/d.txt\ne.txt\n");
  OutputDir::Result r;
  auto out = OutputDir::open((fs::path(parent.path()) / "other").string(), false, r);
  ASSERT_TRUE(out);
  for (const char* bad : {"../x", "/etc/x", "a//b", "a/./b", "line\nbreak", "", "a/"}) {
    EXPECT_EQ(out->path_for(bad, r), "") << bad;
    EXPECT_EQ(r.failure, OutputDir::Failure::kFailed) << bad;
  }
}

TEST_F(OutputDirTest, ReplacingSwapsAnEarlierExportForTheNewOne) {
  make_export(dir, {"a/f.txt", "g.txt"});
  OutputDir::Result r;
  EXPECT_FALSE(OutputDir::open(dir.string(), false, r));
  EXPECT_EQ(r.failure, OutputDir::Failure::kRefused);
  auto out = OutputDir::open(dir.string(), true, r);
  ASSERT_TRUE(out) << r.message;
  ASSERT_TRUE(out->write("new.txt", std::string("new"), r));
  EXPECT_TRUE(fs::exists(dir / "a" / "f.txt")) << "the old folder stays until the commit";
  ASSERT_TRUE(out->commit(r)) << r.message;
  EXPECT_EQ(testing_support::dir_entries(dir.string()),
            (std::vector<std::string>{"new.txt", export_manifest::kFileName}));
  EXPECT_EQ(beside(), std::vector<std::string>{"out"});
  EXPECT_TRUE(out->leftovers().empty());
}

// What changes in DIR while the export is written: a folder made there
// without `replace`, a file added to the earlier export with it. The
// commit leaves DIR as it then is and names why.
TEST_F(OutputDirTest, AFolderChangedWhileTheExportRunsIsNeverReplaced) {
  struct Case {
    const char* what;
    bool earlier_export;  // DIR is one when the export starts
    bool replace;
    const char* message;
  };
  const Case cases[] = {
      {"made with a file, without replace", false, false,
       "was made and filled while the export ran"},
      {"made with a file, with replace", false, true, "is not an earlier export"},
      {"an export given a file, with replace", true, true, "/mine.txt' is not in the manifest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (c.earlier_export) make_export(dir, {"a/f.txt"});
    OutputDir::Result r;
    auto out = OutputDir::open(dir.string(), c.replace, r);
    ASSERT_TRUE(out) << r.message;
    ASSERT_TRUE(out->write("new.txt", std::string("new"), r));
    fs::create_directory(dir);
    std::ofstream(dir / "mine.txt") << "mine";
    const std::vector<std::string> before = testing_support::dir_entries(dir.string());
    EXPECT_FALSE(out->commit(r));
    EXPECT_EQ(r.failure, OutputDir::Failure::kRefused);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    EXPECT_EQ(read_text(dir / "mine.txt"), "mine");
    EXPECT_EQ(testing_support::dir_entries(dir.string()), before);
    EXPECT_EQ(beside(), std::vector<std::string>{"out"});
  }
}

void write_manifest(const fs::path& folder, const std::string& lines) {
  std::ofstream(folder / export_manifest::kFileName)
      << std::string(export_manifest::kHeader) << "\n"
      << lines;
}

// A killed export leaves its temporary folder, and an export that could
// not remove an old DIR whole leaves that; the next export to DIR removes
// what each one's manifest names, whatever its mode, and names one that
// stays. A live export's folder, other names and links are not touched.
TEST_F(OutputDirTest, TheNextExportClearsLeftoversByTheirManifests) {
  const fs::path p = parent.path();
  const fs::path killed = p / ".out.part-Ab12Cd", old = p / ".out.part-Kp0755",
                 foreign = p / ".out.part-Fo0000", unlisted = p / ".out.part-Nm0000";
  fs::create_directories(killed / "items");
  std::ofstream(killed / "items" / "x.txt") << "half";
  write_manifest(killed, "items/\nitems/x.txt\nitems/y.txt\n");  // y.txt was never made
  fs::permissions(killed, fs::perms::owner_all);
  fs::create_directories(old / "ro");
  std::ofstream(old / "ro" / "f.txt") << "old";
  write_manifest(old, "ro/\nro/f.txt\n");
  fs::permissions(old / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(old, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  fs::create_directories(foreign);
  std::ofstream(foreign / "named.txt") << "named";
  std::ofstream(foreign / "mine.txt") << "mine";
  write_manifest(foreign, "named.txt\n");
  fs::create_directories(unlisted);
  std::ofstream(unlisted / "mine.txt") << "mine";
  const char* kept[] = {".out.part-toolong1", ".other.part-Ab12Cd"};
  for (const char* name : kept) fs::create_directory(p / name);
  fs::create_directory_symlink(killed, p / ".out.part-Ln1234");
  const std::vector<std::string> planted = beside();
  OutputDir::Result r;
  auto live = OutputDir::open((p / "out").string(), false, r);
  ASSERT_TRUE(live) << r.message;
  std::vector<std::string> live_folder;
  for (const std::string& name : beside()) {
    if (std::find(planted.begin(), planted.end(), name) == planted.end())
      live_folder.push_back(name);
  }
  ASSERT_EQ(live_folder.size(), 1u);
  const auto after = [&] {
    auto out = OutputDir::open(dir.string(), false, r);
    EXPECT_TRUE(out) << r.message;
    return out;
  }();
  ASSERT_TRUE(after);
  const std::vector<std::string> now = beside();
  auto has = [&](const std::string& name) {
    return std::find(now.begin(), now.end(), name) != now.end();
  };
  EXPECT_FALSE(has(killed.filename()));
  EXPECT_FALSE(has(old.filename()));
  for (const char* name : kept) EXPECT_TRUE(has(name)) << name;
  EXPECT_TRUE(fs::is_symlink(p / ".out.part-Ln1234"));
  EXPECT_TRUE(has(live_folder[0])) << "a live export's folder stays";
  EXPECT_EQ(read_text(foreign / "mine.txt"), "mine");
  EXPECT_FALSE(fs::exists(foreign / "named.txt"));
  EXPECT_EQ(read_text(unlisted / "mine.txt"), "mine");
  std::vector<std::string> lines = after->leftovers();
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(foreign.string() + "/mine.txt' stays"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(unlisted.string() + "/mine.txt' stays"), std::string::npos) << lines[1];
  ASSERT_TRUE(live->write("f.txt", std::string("still mine"), r)) << r.message;
  live->abandon();
}

TEST_F(OutputDirTest, MessagesNameTheFolderNotTheTemporaryOne) {
  OutputDir::Result r;
  auto out = OutputDir::open(dir.string(), false, r);
  ASSERT_TRUE(out);
  const std::string path = out->path_for("items/x.png", r);
  EXPECT_EQ(out->relabel("cannot write '" + path + "': No space left on device"),
            "cannot write '" + dir.string() + "/items/x.png': No space left on device");
}

}  // namespace
}  // namespace host
