// The mouse driver's event handler (int 33h function 0Ch): what it is told
// of movement and buttons, and when it is not called.

#include <vector>

#include "pc/machine.h"
#include "pc/mouse.h"
#include "pc/mouse_driver.h"
#include "program_fixture.h"
#include "rtl/system.h"

namespace {

using testing_support::ProgramTest;

struct Heard {
  uint16_t ax, bx, cx, dx, si, di;
};
std::vector<Heard> heard;

class MouseEventsTest : public ProgramTest {
 protected:
  MouseEventsTest() {
    heard.clear();
    const pc::FarPtr at = rtl::install_handler("test mouse events", [](pc::Registers& r) {
      heard.push_back({r.ax, r.bx, r.cx, r.dx, r.si, r.di});
    });
    call(0x0C, 0x1F, at);
  }
  void call(uint16_t fn, uint16_t cx = 0, pc::FarPtr at = {}, uint16_t dx = 0) {
    pc::Registers r;
    r.ax = fn;
    r.cx = cx;
    r.dx = at.is_nil() ? dx : at.off;
    r.es = at.seg;
    rtl::Intr(0x33, r);
  }
};

TEST_F(MouseEventsTest, MovementAndButtonsReachTheHandlerAtTheNextServicePoint) {
  call(4, 320, {}, 96);  // moving the pointer is no event
  m().service();
  EXPECT_TRUE(heard.empty());
  m().mouse.move(16, -8);
  m().service();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].ax, 0x01);
  EXPECT_EQ(heard[0].cx, 336);
  EXPECT_EQ(heard[0].dx, 88);
  EXPECT_EQ(int16_t(heard[0].si), 16);
  EXPECT_EQ(int16_t(heard[0].di), -8);
  m().mouse.set_button(0, true);
  m().service();
  m().mouse.set_button(0, false);
  m().service();
  // A right press and release between two service points: both are told.
  m().mouse.set_button(1, true);
  m().mouse.set_button(1, false);
  m().service();
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[1].ax, 0x02);
  EXPECT_EQ(heard[1].bx, 1);
  EXPECT_EQ(heard[2].ax, 0x04);
  EXPECT_EQ(heard[2].bx, 0);
  EXPECT_EQ(heard[3].ax, 0x08 | 0x10);
}

TEST_F(MouseEventsTest, TheMaskChoosesTheEventsAndAResetRemovesTheHandler) {
  call(0x0C, 0x02, rtl::install_handler("left presses only", [](pc::Registers& r) {
         heard.push_back({r.ax, r.bx, r.cx, r.dx, r.si, r.di});
       }));
  m().mouse.move(8, 0);
  m().service();
  EXPECT_TRUE(heard.empty());
  m().mouse.set_button(0, true);
  m().service();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].ax, 0x02);
  call(0);
  EXPECT_FALSE(m().mouse_driver.has_event_handler());
  m().mouse.set_button(0, false);
  m().service();
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
