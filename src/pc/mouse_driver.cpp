#include "pc/mouse_driver.h"

#include <algorithm>

#include "pc/machine.h"
#include "pc/mouse.h"

namespace pc {

namespace {
constexpr int kWidth = 640, kHeight = 200, kCell = Mouse::kUnitsPerCell;
}

void MouseDriver::install(Machine& m) {
  m_ = &m;
  m.cpu.set_vector(
      0x33, m.cpu.register_handler("mouse driver int 33h", [this](Registers& r) { service(r); }));
}

void MouseDriver::set_position(int x, int y) {
  x_ = std::clamp(x, 0, kWidth - 1) / kCell * kCell;
  y_ = std::clamp(y, 0, kHeight - 1) / kCell * kCell;
}

bool MouseDriver::absorb_motion() {
  int dx = 0, dy = 0;
  m_->mouse.take_motion(dx, dy);
  // Motion is kept in units so that several small moves add up to a cell.
  x_ = std::clamp(x_ + dx, 0, kWidth - 1);
  y_ = std::clamp(y_ + dy, 0, kHeight - 1);
  return dx != 0 || dy != 0;
}

void MouseDriver::reset(Registers& r) {
  m_->mouse.take_presses(0);
  m_->mouse.take_presses(1);
  int dx, dy;
  m_->mouse.take_motion(dx, dy);
  set_position(kWidth / 2, kHeight / 2);
  handler_ = {};
  handler_mask_ = 0;
  r.ax = 0xFFFF;
  r.bx = 2;
}

void MouseDriver::service(Registers& r) {
  m_->cpu.sti();
  switch (r.ax) {
    case 0:
      reset(r);
      break;
    case 3: {
      if (m_->mouse.changes() == seen_changes_) m_->idle(IdleReason::kInput);
      seen_changes_ = m_->mouse.changes();
      absorb_motion();
      r.bx = m_->mouse.buttons();
      r.cx = uint16_t(x_ / kCell * kCell);
      r.dx = uint16_t(y_ / kCell * kCell);
      break;
    }
    case 4:
      set_position(int16_t(r.cx), int16_t(r.dx));
      break;
    case 5: {
      absorb_motion();
      const int b = r.bx & 1;
      const int presses = m_->mouse.take_presses(b);
      if (presses > 0) {
        last_press_x_[b] = x_ / kCell * kCell;
        last_press_y_[b] = y_ / kCell * kCell;
      }
      r.ax = m_->mouse.buttons();
      r.bx = uint16_t(presses);
      r.cx = uint16_t(last_press_x_[b]);
      r.dx = uint16_t(last_press_y_[b]);
      break;
    }
    case 0x0C:
      set_event_handler(r.cx, FarPtr{r.dx, r.es});
      break;
    default:
      break;
  }
}

void MouseDriver::set_event_handler(uint16_t mask, FarPtr at) {
  handler_mask_ = mask;
  handler_ = mask == 0 ? FarPtr{} : at;
  // The handler hears of changes from now on, not of those before.
  told_changes_ = m_->mouse.changes();
  told_buttons_ = m_->mouse.buttons();
  for (int b = 0; b < 2; ++b) told_presses_[b] = m_->mouse.pressed_total(b);
}

bool MouseDriver::event_due() const {
  return m_ != nullptr && !handler_.is_nil() && !in_handler_ &&
         m_->mouse.changes() != told_changes_;
}

void MouseDriver::deliver_events() {
  if (!event_due()) return;
  told_changes_ = m_->mouse.changes();
  const int from_x = x_ / kCell * kCell, from_y = y_ / kCell * kCell;
  const bool moved = absorb_motion();
  const int x = x_ / kCell * kCell, y = y_ / kCell * kCell;
  const uint8_t buttons = m_->mouse.buttons();
  uint16_t events = moved ? 0x01 : 0;
  for (int b = 0; b < 2; ++b) {
    const uint8_t bit = uint8_t(1u << b);
    const bool pressed = m_->mouse.pressed_total(b) != told_presses_[b];
    // A press and its release both between two calls count as both.
    if (pressed) events |= uint16_t(0x02 << (2 * b));
    if ((told_buttons_ & bit || pressed) && !(buttons & bit)) events |= uint16_t(0x04 << (2 * b));
    told_presses_[b] = m_->mouse.pressed_total(b);
  }
  Registers r;
  r.ax = uint16_t(events & handler_mask_);
  r.bx = buttons;
  r.cx = uint16_t(x);
  r.dx = uint16_t(y);
  r.si = uint16_t(x - from_x);
  r.di = uint16_t(y - from_y);
  told_buttons_ = buttons;
  if (r.ax == 0) return;
  const bool enabled = m_->cpu.interrupts_enabled();
  in_handler_ = true;
  m_->cpu.cli();
  m_->cpu.call_far(handler_, r);
  if (enabled) m_->cpu.sti();
  in_handler_ = false;
}

}  // namespace pc
