// The run-time's text files: the reading rules, and that file errors are
// recorded rather than fatal.

#include "rtl/textfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "program_fixture.h"

namespace {

using testing_support::ProgramTest;
using testing_support::TempDir;

class TextFileTest : public ProgramTest {
 protected:
  std::vector<std::string> read_all(const std::string& bytes) {
    std::ofstream(dir.file("IN.TXT"), std::ios::binary) << bytes;
    rtl::Text f;
    rtl::Assign(f, "IN.TXT");
    rtl::Reset(f);
    std::vector<std::string> lines;
    while (!rtl::Eof(f)) {
      rtl::String s;
      rtl::Readln(f, s);
      lines.push_back(s.str());
    }
    rtl::Close(f);
    return lines;
  }
  TempDir dir;
};

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(TextFileTest, ReadingRules) {
  const std::string long_line(300, 'x');
  const ReadCase cases[] = {
      {"empty file", "", {}},
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"last line without line end", "one\r\ntwo", {"one", "two"}},
      {"two line ends at the end", "one\r\n\r\n", {"one", ""}},
      {"lone LF is a byte", "a\nb\r\nc", {"a\nb", "c"}},
      {"CR alone ends a line", "a\rb", {"a", "b"}},
      {"only one LF after CR is dropped", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"Ctrl-Z mid-line ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z at a line start", "one\r\n\x1Atwo\r\n", {"one"}},
      {"300-byte line keeps 255", long_line + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_all(c.bytes), c.lines) << c.name;
}

TEST_F(TextFileTest, WritelnEndsLinesWithCrLfAndEraseRemovesTheFile) {
  rtl::Text f;
  rtl::Assign(f, "OUT.TXT");
  rtl::Rewrite(f);
  for (int i = 0; i < 100; ++i)
    rtl::Writeln(f, "line " + std::to_string(i));  // crosses buffer refills
  rtl::Close(f);
  std::ifstream in(dir.file("OUT.TXT"), std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all.substr(0, 16), "line 0\r\nline 1\r\n");
  EXPECT_EQ(all.size(), 10 * 8 + 90 * 9u);
  EXPECT_EQ(rtl::IOResult(), 0);
  rtl::Erase(f);
  EXPECT_NE(access(dir.file("OUT.TXT").c_str(), F_OK), 0);
}

TEST_F(TextFileTest, ErrorsAreRecordedAndLaterCallsDoNothing) {
  rtl::Text f;
  rtl::Assign(f, "MISSING.TXT");
  rtl::Reset(f);
  EXPECT_EQ(rtl::IOResult(), 2);  // file not found
  EXPECT_EQ(rtl::IOResult(), 0);  // reading the result clears it
  EXPECT_TRUE(rtl::Eof(f));
  rtl::String s = "kept";
  rtl::Readln(f, s);
  EXPECT_EQ(s.str(), "");
  rtl::Close(f);
}

TEST_F(TextFileTest, CreatingNeverFollowsASymbolicLink) {
  std::ofstream(dir.file("target"), std::ios::binary) << "precious";
  ASSERT_EQ(symlink("target", dir.file("LINK.TMP").c_str()), 0);
  rtl::Text f;
  rtl::Assign(f, "LINK.TMP");
  rtl::Rewrite(f);
  EXPECT_EQ(rtl::IOResult(), 5);  // access denied
  rtl::Writeln(f, "overwritten?");
  rtl::Close(f);
  std::ifstream in(dir.file("target"));
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "precious");
}

TEST_F(TextFileTest, ADirectoryCannotBeOpenedAsAFile) {
  ASSERT_EQ(mkdir(dir.file("DIR.TMP").c_str(), 0755), 0);
  rtl::Text f;
  rtl::Assign(f, "DIR.TMP");
  rtl::Reset(f);
  EXPECT_EQ(rtl::IOResult(), 5);
  rtl::Rewrite(f);
  EXPECT_NE(rtl::IOResult(), 0);
}

}  // namespace
