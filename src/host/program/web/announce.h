#pragma once
// What a screen reader is told when the page changes: the change, not the
// screen. A menu's highlighted pick as its words and place ("Introduction,
// 1 of 7"); otherwise the text of the cells that changed, as lines, with
// the box and block characters left out (a page turned gives the page's
// lines, a help window opened its own text, the end page its words); the
// screen saver only once, as it comes on.

#include <string>

#include "host/base/picture/text_frame.h"

namespace host {

class Announcer {
 public:
  // What to say for `frame` after the frames given before (nothing when
  // its characters did not change, or the change says nothing new).
  std::string next(const TextFrame& frame);
  void reset() { *this = Announcer{}; }

 private:
  TextFrame last_;
  bool have_last_ = false;
  bool saver_ = false;
  std::string last_menu_;  // the menu's words last said ("" out of a menu)
};

// The highlighted pick's words and place, or "" when no menu shows.
std::string menu_words(const TextFrame& frame);
// Whether the page is the screen saver's: its message on an empty screen.
bool saver_on_page(const TextFrame& frame);

}  // namespace host
