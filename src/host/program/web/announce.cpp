/*
 * Turns successive text pages into the words a screen reader should speak. Each new page is
 * compared by its characters with the one kept from the call before, then tried as the screen
 * saver, as a menu, and last as plain changed text. All three read rows through the same word
 * extraction, so frames have to arrive in display order.
 */
#include "host/program/web/announce.h"

#include <algorithm>

#include "host/base/text/cp437.h"
#include "host/pc/input/menu_view.h"

namespace host {
namespace {

bool blank(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// Cells [from, to) of a row as words: drawing left out, runs of blanks as
// one space, none at either end.
std::string row_words(const TextFrame& f, int row, int from, int to) {
  std::string out;
  bool gap = false;
  for (int col = from; col < to; ++col) {
    const uint8_t ch = f.ch(col, row);
    if (blank(ch) || cp437_is_drawing(ch) || ch < 0x20) {
      // A gap is only noted here and written before the next kept character, so blanks at either
      // end leave no space.
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += cp437_utf8(ch);
  }
  return out;
}

bool same_chars(const TextFrame& a, const TextFrame& b) {
  if (a.cols != b.cols || a.rows != b.rows) return false;
  for (int row = 0; row < a.rows; ++row) {
    for (int col = 0; col < a.cols; ++col) {
      if (a.ch(col, row) != b.ch(col, row)) return false;
    }
  }
  return true;
}

// The words of the cells that differ from `before`, a line for each row
// that changed (from its first changed cell to its last).
std::string changed_lines(const TextFrame& before, const TextFrame& now, bool whole) {
  std::string out;
  for (int row = 0; row < now.rows; ++row) {
    // An untouched row keeps last at -1. Changes at columns 5 and 9 give the range 5 to 10, so the
    // unchanged cells between them are read too.
    int first = now.cols, last = -1;
    for (int col = 0; col < now.cols; ++col) {
      if (whole || before.ch(col, row) != now.ch(col, row)) {
        first = std::min(first, col);
        last = col;
      }
    }
    if (last < 0) continue;
    const std::string words = row_words(now, row, first, last + 1);
    if (words.empty()) continue;
    if (!out.empty()) out += '\n';
    out += words;
  }
  return out;
}

}  // namespace

std::string menu_words(const TextFrame& frame) {
  const std::optional<PickMenu> menu = find_pick_menu(frame);
  if (!menu) return {};
  const Cell h = menu->highlight;
  std::string words = row_words(frame, h.row, h.col + 1, h.col + menu->span);
  // A selection key before the words ("A  Introduction") is left out.
  if (words.size() > 2 && words[1] == ' ' && frame.ch(h.col + 2, h.row) == ' ' &&
      frame.ch(h.col + 3, h.row) == ' ')
    words.erase(0, 2);
  // Picks are numbered row by row, left to right, with k = 0 the highlight's own column: in two
  // full columns, the left pick of the second row is 3.
  int place = 0, count = 0;
  for (int row = menu->top; row <= menu->bottom; ++row) {
    for (int k = menu->first_column; k <= menu->last_column; ++k) {
      const Cell at{h.col + k * menu->span, row};
      if (!pick_at(frame, *menu, at)) continue;
      ++count;
      if (at == h) place = count;
    }
  }
  // Never empty, even for a pick without words, so an empty result always means no menu.
  return words + ", " + std::to_string(place) + " of " + std::to_string(count);
}

bool saver_on_page(const TextFrame& frame) {
  int marks = 0;
  bool name = false, time = false;
  for (int row = 0; row < frame.rows; ++row) {
    const std::string words = row_words(frame, row, 0, frame.cols);
    if (words.empty()) continue;
    ++marks;
    if (words.find("VELMaR 'ZiNE") != std::string::npos) name = true;
    // The last space matches only when something follows the colon, as row_words drops trailing
    // blanks.
    if (words.find("Time : ") != std::string::npos) time = true;
  }
  return name && time && marks <= 3;
}

std::string Announcer::next(const TextFrame& frame) {
  if (have_last_ && same_chars(frame, last_)) return {};
  // With no earlier page, or one of another size, every cell counts as changed and the old frame's
  // cells are not read.
  const bool whole = !have_last_ || frame.cols != last_.cols || frame.rows != last_.rows;
  std::string say;
  if (saver_on_page(frame)) {
    if (!saver_) say = "The screen saver is on: any key brings the magazine back.";
    saver_ = true;
  } else {
    saver_ = false;
    const std::string menu = menu_words(frame);
    if (menu.empty())
      say = changed_lines(whole ? frame : last_, frame, whole);
    else if (menu != last_menu_)
      say = menu;
    // Stored even when empty, so a menu that closes and reopens is spoken again.
    last_menu_ = menu;
  }
  last_ = frame;
  have_last_ = true;
  return say;
}

}  // namespace host
