// The mouse driver (interrupt 33h) in text mode: reset, position and
// buttons, set position, press data; and no driver at all.

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/mouse.h"

namespace {

class MouseDriverTest : public ::testing::Test {
 protected:
  pc::Registers int33(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers r = pc::Registers::with(ax, bx, cx, dx);
    m.int86(0x33, r);
    return r;
  }
  void click(int button) {
    m.mouse.set_button(button, true);
    m.mouse.set_button(button, false);
  }

  pc::Machine m;
};

TEST_F(MouseDriverTest, ResetAnswersInstalledWithTwoButtonsAndCentresThePointer) {
  int33(4, 0, 8, 8);
  click(0);
  const pc::Registers r = int33(0);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 2);
  m.mouse.move(1, 0);  // something changed: function 3 answers at once
  const pc::Registers at = int33(3);
  EXPECT_EQ(at.cx, 320);         // 640 / 2
  EXPECT_EQ(at.dx, 96);          // 200 / 2, rounded down to a cell
  EXPECT_EQ(int33(5, 0).bx, 0);  // the reset dropped the earlier click
}

TEST_F(MouseDriverTest, MotionIsInUnitsAndReportedInWholeCellsWithinTheScreen) {
  int33(0);
  const struct {
    const char* what;
    int dx, dy;
    uint16_t x, y;
  } steps[] = {
      {"one cell right and down", 8, 8, 328, 104},
      {"three units: not yet a cell", 3, 0, 328, 104},
      {"three more: the sixth unit", 3, 0, 328, 104},
      {"two more make a cell", 2, 0, 336, 104},
      {"far past the top left", -1000, -1000, 0, 0},
      {"far past the bottom right", 5000, 5000, 632, 192},
  };
  for (auto s : steps) {
    SCOPED_TRACE(s.what);
    m.mouse.move(s.dx, s.dy);
    const pc::Registers r = int33(3);
    EXPECT_EQ(r.cx, s.x);
    EXPECT_EQ(r.dx, s.y);
  }
}

TEST_F(MouseDriverTest, ButtonsHeldShowInFunctionThree) {
  int33(0);
  m.mouse.set_button(1, true);
  EXPECT_EQ(int33(3).bx, 2);  // bit 1: right
  m.mouse.set_button(0, true);
  EXPECT_EQ(int33(3).bx, 3);
  m.mouse.set_button(1, false);
  m.mouse.set_button(0, false);
  EXPECT_EQ(int33(3).bx, 0);
}

TEST_F(MouseDriverTest, FunctionThreeWithNothingNewLetsTimePass) {
  int33(0);
  const uint64_t before = m.clock.now();
  int33(3);
  EXPECT_GT(m.clock.now(), before);  // it idled instead of spinning
}

TEST_F(MouseDriverTest, SetPositionIsClampedAndRoundedToACell) {
  int33(0);
  const struct {
    int16_t x, y;
    uint16_t want_x, want_y;
  } cases[] = {{100, 50, 96, 48}, {-5, -1, 0, 0}, {700, 300, 632, 192}, {639, 199, 632, 192}};
  for (auto c : cases) {
    int33(4, 0, uint16_t(c.x), uint16_t(c.y));
    m.mouse.move(0, 0);
    const pc::Registers r = int33(3);
    EXPECT_EQ(r.cx, c.want_x) << c.x;
    EXPECT_EQ(r.dx, c.want_y) << c.y;
  }
}

TEST_F(MouseDriverTest, PressDataCountsPressesSinceTheLastAskAndKeepsWhereTheLastWas) {
  int33(0);
  int33(4, 0, 80, 40);
  click(0);
  click(0);
  click(1);
  pc::Registers r = int33(5, 0);
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.cx, 80);
  EXPECT_EQ(r.dx, 40);
  EXPECT_EQ(r.ax, 0);  // no button down now

  m.mouse.move(16, 0);
  r = int33(5, 0);
  EXPECT_EQ(r.bx, 0);            // counted once only
  EXPECT_EQ(r.cx, 80);           // still where the last press was
  EXPECT_EQ(int33(5, 1).bx, 1);  // the right button kept its own count

  m.mouse.set_button(0, true);
  r = int33(5, 0);
  EXPECT_EQ(r.ax, 1);  // the left button is down
  EXPECT_EQ(r.bx, 1);
}

TEST_F(MouseDriverTest, ShowHideAndRangesChangeNothing) {
  int33(0);
  for (uint16_t ax : {1, 2, 7, 8}) int33(ax, 0, 0, 8);
  m.mouse.move(0, 0);
  const pc::Registers r = int33(3);
  EXPECT_EQ(r.cx, 320);
  EXPECT_EQ(r.dx, 96);
}

TEST(NoMouseDriver, ResetComesBackUnchangedSoTheProgramSeesNoMouse) {
  pc::MachineConfig config;
  config.mouse = false;
  pc::Machine m(config);
  EXPECT_EQ(m.cpu.vector(0x33), pc::Cpu::kDummyIret);
  pc::Registers r;
  m.int86(0x33, r);
  EXPECT_EQ(r.ax, 0);
}

}  // namespace
