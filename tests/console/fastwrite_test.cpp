// Direct screen writes and boxes, checked on the cells of the text page.

#include "console/fastwrite.h"

#include <string>
#include <vector>

#include "pc/port_bus.h"
#include "program_fixture.h"

namespace {

using namespace console;
using testing_support::ProgramTest;

class FastWriteTest : public ProgramTest {
 protected:
  FastWriteTest() { InitFastQVX(); }
};

TEST_F(FastWriteTest, CentringAndAttributes) {
  WriteCenter(24, 2, 0, " August 96, Vol 1 ");
  WriteCenter(25, 10, 0, " ESCape to exit ");
  EXPECT_EQ(row_text(24).substr(30, 18), " August 96, Vol 1 ");
  EXPECT_EQ(row_text(25).substr(31, 16), " ESCape to exit ");
  EXPECT_EQ(attr_at(31, 24), 0x02);
  EXPECT_EQ(attr_at(48, 24), 0x02);
  EXPECT_EQ(attr_at(32, 25), 0x0A);
  EXPECT_EQ(char_at(30, 24), ' ');
  EXPECT_EQ(attr_at(30, 24), 0x07);  // untouched
  EXPECT_EQ(Attr(7, 1), 0x17);
  EXPECT_EQ(Attr(16, 0), 0x10);  // an oversized foreground spills into the background
}

TEST_F(FastWriteTest, ReplicateLimits) {
  EXPECT_EQ(Replicate(0, 'x').str(), "");
  EXPECT_EQ(Replicate(80, 'x').length(), 80u);
  EXPECT_EQ(Replicate(81, 'x').str(), "x");
}

TEST_F(FastWriteTest, WritesRunOnIntoTheNextRowAndTextIsCutTo80) {
  FastWrite(41, 10, 0x1E, std::string(80, 'A'));
  EXPECT_EQ(row_text(10).substr(40), std::string(40, 'A'));
  EXPECT_EQ(row_text(11).substr(0, 40), std::string(40, 'A'));
  EXPECT_EQ(char_at(41, 11), ' ');
  FastWrite(1, 5, 0x07, std::string(100, 'B'));
  EXPECT_EQ(row_text(5), std::string(80, 'B'));
  EXPECT_EQ(char_at(1, 6), ' ');
}

TEST_F(FastWriteTest, WriteBetweenCentresAndNeverCutsToTheSpan) {
  WriteBetween(10, 19, 3, 7, 0, "abcd");  // W = 10, L = 4: starts at 10 + 3
  EXPECT_EQ(row_text(3).substr(12, 4), "abcd");
  WriteBetween(10, 12, 4, 7, 0, "abcdef");
  EXPECT_EQ(row_text(4).substr(9, 6), "abcdef");
}

struct BoxCase {
  int16_t type;
  uint8_t tl, tr, bl, br, h, v;
};

TEST_F(FastWriteTest, BoxTypesDrawTheirFrames) {
  const BoxCase cases[] = {
      {0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA}, {3, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
      {4, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3}, {9, 9, 9, 9, 9, 9, 9},
  };
  for (const BoxCase& c : cases) {
    ClearText(1, 1, 80, 25, 7, 0);
    FastWrite(6, 4, 0x07, "inside");
    Box(3, 2, 20, 8, 14, 1, c.type);
    SCOPED_TRACE(c.type);
    EXPECT_EQ(char_at(3, 2), c.tl);
    EXPECT_EQ(char_at(20, 2), c.tr);
    EXPECT_EQ(char_at(3, 8), c.bl);
    EXPECT_EQ(char_at(20, 8), c.br);
    EXPECT_EQ(char_at(4, 2), c.h);
    EXPECT_EQ(char_at(19, 8), c.h);
    EXPECT_EQ(char_at(3, 5), c.v);
    EXPECT_EQ(char_at(20, 7), c.v);
    EXPECT_EQ(attr_at(20, 8), 0x1E);
    EXPECT_EQ(row_text(4).substr(5, 6), "inside");  // the interior is untouched
  }
}

TEST_F(FastWriteTest, NarrowBoxAndFilledBox) {
  Box(10, 10, 11, 12, 7, 0, 1);
  EXPECT_EQ(row_text(10).substr(9, 3), "\xDA\xBF ");
  EXPECT_EQ(row_text(11).substr(9, 2), "\xB3\xB3");
  FastWrite(30, 15, 0x07, "xxxxxx");
  FBox(29, 14, 36, 16, 15, 4, 2);
  EXPECT_EQ(row_text(15).substr(29, 6), "      ");
  EXPECT_EQ(attr_at(31, 15), 0x4F);
  ClearText(70, 20, 90, 20, 0, 3);  // x2 above 80 is taken as 80
  EXPECT_EQ(attr_at(80, 20), 0x30);
  EXPECT_EQ(attr_at(1, 21), 0x07);
}

TEST_F(FastWriteTest, ColourVgaIsNotSnowProne) {
  EXPECT_TRUE(EGAVGASystem());
  EXPECT_FALSE(FastWriteVars->SnowProne);
  EXPECT_TRUE(FastWriteVars->ColorScreen);
  EXPECT_EQ(FastWriteVars->BaseOfScreen.seg, 0xB800);
}

TEST_F(FastWriteTest, RetraceSafeStoresStillLandAndGiveInterruptsBack) {
  FastWriteVars->SnowProne = true;
  const uint64_t before = m().clock.now();
  FastWrite(1, 1, 0x07, "snow");
  EXPECT_EQ(row_text(1).substr(0, 4), "snow");
  EXPECT_TRUE(m().cpu.interrupts_enabled());
  EXPECT_GT(m().clock.now(), before);  // it waited for the retrace
}

struct StatusScript {
  const char* what;
  std::vector<uint8_t> reads;  // what port 3DAh answers, in turn
  size_t reads_taken;          // reads before the cell is stored
};

class RetraceWait : public FastWriteTest, public ::testing::WithParamInterface<StatusScript> {};

// Bit 3 is a vertical retrace, bit 0 a horizontal one. While a horizontal
// retrace passes, every read looks at bit 3 first.
TEST_P(RetraceWait, StoresAfterTheReadsTheStatusAllows) {
  const StatusScript& c = GetParam();
  size_t taken = 0;
  uint16_t cell_when_done = 0;
  // Stands in for the VGA's status port while the mapping lives.
  const pc::PortMapping status = m().ports.map(
      0x3DA,
      [&] {
        cell_when_done = m().memory.read16(pc::FarPtr{0, 0xB800});
        return taken < c.reads.size() ? c.reads[taken++] : uint8_t(0x01);
      },
      [](uint8_t) {});
  FastWriteVars->SnowProne = true;
  FastWrite(1, 1, 0x1E, "x");
  EXPECT_EQ(taken, c.reads_taken);
  EXPECT_NE(cell_when_done, 0x1E78);  // stored only after the last read
  EXPECT_EQ(m().memory.read16(pc::FarPtr{0, 0xB800}), 0x1E78);
  EXPECT_TRUE(m().cpu.interrupts_enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RetraceWait,
    ::testing::Values(StatusScript{"vertical at once", {0x08}, 1},
                      StatusScript{"vertical while a horizontal passes", {0x01, 0x01, 0x09}, 3},
                      StatusScript{"vertical with bit 0 clear during the pass", {0x01, 0x08}, 2},
                      StatusScript{"horizontal passes, then the next", {0x01, 0x00, 0x00, 0x01}, 4},
                      StatusScript{"display, then a horizontal", {0x00, 0x00, 0x01}, 3}),
    [](const auto& info) { return "Script" + std::to_string(info.index); });

class MonoStartTest : public ProgramTest {
 protected:
  MonoStartTest() : ProgramTest(pc::MachineConfig{pc::TimeMode::kVirtual, 7}) { InitFastQVX(); }
};

TEST_F(MonoStartTest, StartedInMode7TheSegmentStaysB000AfterAModeSet) {
  EXPECT_EQ(FastWriteVars->BaseOfScreen.seg, 0xB000);
  EXPECT_FALSE(FastWriteVars->ColorScreen);
  pc::Registers r;
  r.ax = 0x0003;
  rtl::Intr(0x10, r);
  EXPECT_EQ(FastWriteVars->BaseOfScreen.seg, 0xB000);
}

}  // namespace
