#pragma once
// A click or a tap on the picture, carried out on the PC's mouse as a hand
// would: on a pick of a menu (menu_view) the mouse goes to it a step at a
// time, each step once the menu has taken the last one, and then the left
// button goes down and up; the window and the web page share it.
//
// Where a press lands decides what the PC gets:
//   a pick of a menu     the walk to it, then the click
//   a menu, not a pick   nothing: the menu takes any click as its
//                        highlighted pick, which a hand on the logo or a
//                        margin does not mean
//   no menu shows        the click as it is (the title, the reader, the
//                        saver and the notices take it as a key)

#include <chrono>
#include <optional>

#include "host/base/picture/text_frame.h"
#include "host/pc/input/input_sink.h"
#include "host/pc/input/menu_view.h"

namespace host {

class MenuWalk {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Press { kClick, kWalk, kDropped };

  // The left button pressed on `cell` of the picture shown (`frame`).
  // A walk or a held button of an earlier press ends first.
  Press press(const TextFrame& frame, Cell cell, InputSink& input, Clock::time_point now);
  // At every look at the input: the walk's next step, its click, the
  // click's release once it has been held.
  void step(const TextFrame& frame, InputSink& input, Clock::time_point now);
  // A walk or a held button is under way (the mouse's own motion waits).
  bool busy() const { return target_.has_value() || release_at_.has_value(); }
  // A new run: nothing under way (the PC's mouse was reset with it).
  void reset();
  // Ends what is under way; a held button goes up.
  void cancel(InputSink& input);

 private:
  void click(InputSink& input, Clock::time_point now);

  std::optional<Cell> target_;      // the pick's pointer cell
  std::optional<Cell> moved_from_;  // the highlight when the last step went
  Clock::time_point moved_at_{};
  std::optional<Clock::time_point> release_at_;  // the button goes up then
};

}  // namespace host
