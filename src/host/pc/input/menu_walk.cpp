#include "host/pc/input/menu_walk.h"

namespace host {
namespace {

// The button is held this long, as a finger's click would be.
constexpr auto kHold = std::chrono::milliseconds(100);
// A step that the menu has not taken by then (the menu went away, or the
// pick is not one after all) ends the walk without a click; a machine
// under load takes a look at the mouse late, but not this late.
constexpr auto kStepGiveUp = std::chrono::milliseconds(3000);

}  // namespace

void MenuWalk::reset() {
  target_.reset();
  moved_from_.reset();
  release_at_.reset();
}

void MenuWalk::cancel(InputSink& input) {
  if (release_at_) input.mouse_button(0, false);
  reset();
}

void MenuWalk::click(InputSink& input, Clock::time_point now) {
  input.mouse_button(0, true);
  release_at_ = now + kHold;
}

MenuWalk::Press MenuWalk::press(const TextFrame& frame, Cell cell, InputSink& input,
                                Clock::time_point now) {
  target_.reset();
  moved_from_.reset();
  if (release_at_) {
    input.mouse_button(0, false);
    release_at_.reset();
  }
  const std::optional<PickMenu> menu = find_pick_menu(frame);
  if (!menu) {
    click(input, now);
    return Press::kClick;
  }
  const std::optional<Cell> pick = pick_at(frame, *menu, cell);
  if (!pick) return Press::kDropped;
  target_ = *pick;
  step(frame, input, now);
  return Press::kWalk;
}

// One look of the menu at the mouse takes one step: a move goes only once
// the picture shows the last one taken.
void MenuWalk::step(const TextFrame& frame, InputSink& input, Clock::time_point now) {
  if (release_at_ && now >= *release_at_) {
    input.mouse_button(0, false);
    release_at_.reset();
  }
  if (!target_) return;
  const std::optional<PickMenu> menu = find_pick_menu(frame);
  if (!menu) {
    target_.reset();
    return;
  }
  if (moved_from_ == menu->highlight) {
    if (now - moved_at_ > kStepGiveUp) target_.reset();
    return;
  }
  if (const std::optional<MenuMove> move = move_towards(*menu, *target_)) {
    input.mouse_motion(move->dx, move->dy);
    moved_from_ = menu->highlight;
    moved_at_ = now;
    return;
  }
  target_.reset();
  click(input, now);
}

}  // namespace host
