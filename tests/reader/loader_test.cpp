// The loader: reading rules, the store's links, exact-size blocks, the
// progress counts on row 2, and the error screen for a spool file that is
// missing or cannot be opened.

#include <gtest/gtest.h>

#include <filesystem>

#include "reader_fixture.h"
#include "rtl/crt.h"
#include "rtl/heap.h"
#include "rtl/system.h"

namespace {

using reader_testing::numbered_lines;

// Each line gets its CR LF, the last one too. By the loader's rules that last pair closes a line
// and opens no new one, so n lines in give n lines back.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Adding kGranule - 1 before the integer division rounds up to whole granules. An exact multiple
// stays as it is, and 0 stays 0.
uint32_t rounded_size(uint32_t n) {
  return (n + rtl::Heap::kGranule - 1) / rtl::Heap::kGranule * rtl::Heap::kGranule;
}

class LoaderTest : public reader_testing::ReaderTest {
 protected:
  // Every count the loader shows on row 2, in order: an int 10h hook looks
  // at the row each time the console asks the BIOS about the cursor.
  void record_counts() {
    // The old vector has to be saved before the hook goes in, because the hook passes each call on
    // to it.
    old_int10_ = rtl::GetIntVec(0x10);
    rtl::SetIntVec(0x10, rtl::install_handler("test int 10h", [this](pc::Registers& r) {
                     // The old handler runs first, so the console gets its cursor answer in the
                     // registers before the row is looked at.
                     rtl::chain_to(old_int10_, r);
                     const std::string row = row_at(2);
                     // row_at drops trailing blanks, so a label whose number is not drawn yet
                     // reads "Line:" and fails the prefix test. Leaving here keeps std::stoi away
                     // from a row without digits.
                     if (row.rfind("Line: ", 0) != 0 || row.size() == 6) return;
                     const int n = std::stoi(row.substr(6));
                     // The hook may see the same number many times; only a change is kept, so 0,
                     // 0, 25, 25 is recorded as {0, 25}.
                     if (counts_.empty() || counts_.back() != n) counts_.push_back(n);
                   }));
  }

  pc::FarPtr old_int10_;
  std::vector<int> counts_;
};

// One spool file and what loading it must give: the stored lines, and the row 2 counts with
// consecutive repeats removed.
struct LoadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  std::vector<int> counts;
};

class LoadCaseTest : public LoaderTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCaseTest, StoreAndCounts) {
  const LoadCase& k = GetParam();
  write_spool(k.bytes);
  // The hook has to be in place before the load, or the opening 0 would be missed.
  record_counts();
  const uint32_t free_before = rtl::MemAvail(), largest_before = rtl::MaxAvail();
  const uint64_t t0 = m().clock.now();

  const auto ending = run_to_end([] { reader::load_store(); });
  // The load must return by itself: it neither halts the program nor waits for a key.
  ASSERT_FALSE(ending.ended);
  ASSERT_FALSE(ending.script_ran_out);

  EXPECT_EQ(stored_lines(), k.lines);
  // After a load the current line is the first one, which is where paging starts.
  EXPECT_EQ(reader::ReaderVars->curr, reader::ReaderVars->head);
  EXPECT_EQ(reader::ReaderVars->lines, int32_t(k.lines.size()));
  EXPECT_EQ(counts_, k.counts);
  EXPECT_EQ(row_at(1), "Reading: DV-MAG.TMP");
  EXPECT_EQ(row_at(2), "Line: " + std::to_string(k.lines.size()));
  EXPECT_EQ(cursor_row(), 3);
  EXPECT_EQ(cursor_col(), 1);
  EXPECT_GE(m().clock.now() - t0, pc::Clock::from_ms(100));

  // Two blocks a line: the node and exactly length + 1 bytes of text.
  uint32_t used = 0;
  // "Hello" needs 5 + 1 = 6 bytes of text before rounding. An empty line still needs 1 byte, so it
  // costs a node and one granule.
  for (const auto& l : k.lines)
    used += rounded_size(sizeof(reader::Ll)) + rounded_size(uint32_t(l.size() + 1));
  EXPECT_EQ(free_before - rtl::MemAvail(), used);

  reader::release_store();
  EXPECT_EQ(rtl::MemAvail(), free_before);
  // MemAvail alone would also match if the freed blocks stayed in pieces. An unchanged largest
  // block shows that they joined up again.
  EXPECT_EQ(rtl::MaxAvail(), largest_before);
  EXPECT_EQ(reader::ReaderVars->head, nullptr);
}

// The first list is taken by value, so the caller's copy keeps its length.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Counts run 0, each multiple of 25, then the total: 26 lines give {0, 25, 26}, while at 25 lines
// the total repeats the last multiple and shows once. A file with no text before its end still
// stores one empty line. Ctrl-Z ends the file: "bc" before it is kept, but at the start of a later
// line it adds nothing. A lone CR ends a line and a lone LF stays inside it. Of a 300-byte line
// the first 255 bytes are stored and the rest is dropped, not carried into the next line.
INSTANTIATE_TEST_SUITE_P(
    Reader, LoadCaseTest,
    ::testing::Values(
        LoadCase{"EmptyFile", "", {""}, {0, 1}},
        LoadCase{"OneLine", "Hello\r\n", {"Hello"}, {0, 1}},
        LoadCase{"TwentyFiveLines", crlf(numbered_lines(25)), numbered_lines(25), {0, 25}},
        LoadCase{"TwentySixLines", crlf(numbered_lines(26)), numbered_lines(26), {0, 25, 26}},
        LoadCase{"HundredAndOneLines",
                 crlf(numbered_lines(101)),
                 numbered_lines(101),
                 {0, 25, 50, 75, 100, 101}},
        LoadCase{"LastLineWithoutLineEnd", "a\r\nb", {"a", "b"}, {0, 2}},
        LoadCase{"TwoLineEndsAtTheEnd", "a\r\nb\r\n\r\n", {"a", "b", ""}, {0, 3}},
        LoadCase{"LineOf300Bytes",
                 std::string(300, 'x') + "\r\nnext\r\n",
                 {std::string(255, 'x'), "next"},
                 {0, 2}},
        LoadCase{"CtrlZMidLine",
                 "a\r\nbc\x1A"
                 "de\r\nf\r\n",
                 {"a", "bc"},
                 {0, 2}},
        LoadCase{"CtrlZAtTheStartOfALine",
                 "a\r\n\x1A"
                 "b\r\n",
                 {"a"},
                 {0, 1}},
        LoadCase{"CtrlZAtTheStartOfTheFile",
                 "\x1A"
                 "a\r\n",
                 {""},
                 {0, 1}},
        LoadCase{"LoneLineFeedStaysInTheLine", "a\nb\r\nc\r\n", {"a\nb", "c"}, {0, 2}},
        LoadCase{"LoneCarriageReturnEndsALine", "a\rb\r\n", {"a", "b"}, {0, 2}},
        LoadCase{"ColourCodesKeptAsRead", "@1E\tTab @@ at@0\r\n", {"@1E\tTab @@ at@0"}, {0, 1}},
        LoadCase{"BigFile",
                 crlf(joined(numbered_lines(600), {std::string(255, 'y')})),
                 joined(numbered_lines(600), {std::string(255, 'y')}),
                 {0,   25,  50,  75,  100, 125, 150, 175, 200, 225, 250, 275, 300,
                  325, 350, 375, 400, 425, 450, 475, 500, 525, 550, 575, 600, 601}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// --- the error screen --------------------------------------------------------

bool exit_chain_ran = false;

class SpoolErrorTest : public LoaderTest {
 protected:
  void expect_error_screen() {
    // The flag is shared by the whole test program, so it is cleared before each run to keep an
    // earlier test from satisfying the check.
    exit_chain_ran = false;
    rtl::ExitProc = [] { exit_chain_ran = true; };
    const auto ending = run_to_end([] { reader::load_store(); });
    EXPECT_TRUE(ending.ended);
    EXPECT_EQ(ending.exit_code, 10);
    EXPECT_TRUE(exit_chain_ran);

    const std::vector<std::string> expected{
        "OH OH!!!!  Major Error #1.",
        "Please get in touch with Morvith as soon as possible and tell him that you got",
        "this error.  If he asks for a reference number (very likely) please tell him",
        "the \"serial\" number that is displayed when the program loads.  This is so that",
        "he knows what area you got this copy of the program from. ;)  Simple eh?",
        "",
        "Anyway, aside from this slight problem, what do you think so far?",
        "FEEDBACK ESSENTIAL FOR IMPROVEMENTS OF FUTURE RELEASES!!!!",
    };
    // All 25 rows are checked, so rows 9 to 25 must be blank as well.
    for (int row = 1; row <= 25; ++row) {
      const std::string want = row <= int(expected.size()) ? expected[size_t(row - 1)] : "";
      EXPECT_EQ(row_at(row), want) << "row " << row;
      for (int col = 1; col <= 80; ++col) {
        // The heading is 26 characters long, so on row 1 columns 1 to 26 are 0Ch and column 27
        // onwards is 07h.
        const bool red = row == 1 && col <= int(expected[0].size());
        ASSERT_EQ(attr_at(col, row), red ? 0x0C : 0x07) << col << "," << row;
      }
    }
    EXPECT_EQ(cursor_row(), 24);
    EXPECT_EQ(cursor_col(), 1);
  }
};

TEST_F(SpoolErrorTest, MissingFile) {
  rtl::TextAttr = 0x4E;  // whatever was in force: the screen comes in light grey on black
  expect_error_screen();
}

// The name exists, so a check for presence alone would pass. The failure comes at the open and has
// to lead to the same screen.
TEST_F(SpoolErrorTest, DirectoryOfThatNameIsFoundButCannotBeOpened) {
  std::filesystem::create_directory(dir_.file(common::kSpoolFileName));
  expect_error_screen();
}

// The file differs from the expected name only in case. Its text must not be loaded.
TEST_F(SpoolErrorTest, NameFoundInAnotherCaseCannotBeOpened) {
  std::ofstream(dir_.file("dv-mag.tmp")) << "text\r\n";
  expect_error_screen();
}

TEST_F(SpoolErrorTest, ResultLeftByTheWriterIsNotTakenForAnOpenFailure) {
  rtl::Text t;
  rtl::Assign(t, "NOSUCH.TMP");
  rtl::Reset(t);  // fails and leaves its result unread
  // This goes through the host's own stream, so the unread result of the failed Reset has no
  // bearing on it.
  write_spool("fine\r\n");
  const auto ending = run_to_end([] { reader::load_store(); });
  EXPECT_FALSE(ending.ended);
  EXPECT_EQ(stored_lines(), std::vector<std::string>{"fine"});
}

class SmallHeapTest : public reader_testing::ReaderTest {
 protected:
  SmallHeapTest() : ReaderTest(rtl::RuntimeConfig{4096}) {}
};

TEST_F(SmallHeapTest, RunningOutOfHeapIsRuntimeError203) {
  // The nodes alone would take 500 x 16 = 8000 bytes, far more than the 4096 of this heap.
  write_spool_lines(numbered_lines(500));
  const auto ending = run_to_end([] { reader::load_store(); });
  EXPECT_TRUE(ending.ended);
  EXPECT_EQ(ending.exit_code, 203);
}

}  // namespace

namespace {

struct HeapFit {
  uint32_t heap_bytes;
  int32_t lines_held;
};

class HeapFitTest : public reader_testing::ReaderTest,
                    public ::testing::WithParamInterface<HeapFit> {
 protected:
  // GetParam is static and googletest sets the value before it builds the fixture, so it can be
  // used here although the WithParamInterface base is constructed after ReaderTest.
  HeapFitTest() : ReaderTest(rtl::RuntimeConfig{GetParam().heap_bytes}) {}
};

// Lines of 15 characters: each takes its node (three far pointers, 12
// bytes, 16 on the heap) and a text block of 16 bytes. The first node comes
// before the first line; line k then takes the next line's node and its own
// text, so k lines hold 16 + 32k bytes, and 203 ends the load at the first
// block that does not fit.
TEST_P(HeapFitTest, HoldsTheLinesTheLayoutAllows) {
  // The arithmetic holds only if the whole heap is free at the start.
  ASSERT_EQ(rtl::MemAvail(), GetParam().heap_bytes);
  std::string spool;
  // All 400 lines would need 16 + 32 x 400 = 12816 bytes, so the load runs out at each size
  // tested.
  for (int i = 0; i < 400; ++i) spool += "fifteen chars..\r\n";
  write_spool(spool);
  const auto ending = run_to_end([] { reader::load_store(); });
  ASSERT_TRUE(ending.ended);
  EXPECT_EQ(ending.exit_code, 203);
  int32_t held = 0;
  // Walking back from the tail counts the lines linked into the store; a node taken ahead for the
  // next line is not among them.
  for (reader::LlPtr n = reader::ReaderVars->tail; n != nullptr; n = n->Prev) ++held;
  EXPECT_EQ(held, GetParam().lines_held);
}

// 127 lines use 16 + 32 x 127 = 4080 bytes. The 16 left of 4096 cannot hold both blocks of another
// line, and 4112 is an exact fit for 128. 4128 again leaves 16 over, and 4144 fits 129.
INSTANTIATE_TEST_SUITE_P(Sizes, HeapFitTest,
                         ::testing::Values(HeapFit{4096, 127}, HeapFit{4112, 128},
                                           HeapFit{4128, 128}, HeapFit{4144, 129}),
                         [](const auto& info) {
                           return "Heap" + std::to_string(info.param.heap_bytes);
                         });

}  // namespace
