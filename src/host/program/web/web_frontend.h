#pragma once
// The browser front end: the VGA picture drawn on the page's canvas through
// the same renderer as the window, input from the page's event handlers
// (queued by the exported functions in web_main.cpp, taken at the machine's
// service points), and waits that give the browser's event loop back until
// the next timer event or input (ASYNCIFY).
//
//   picture   vga_renderer's picture, put on a canvas of the picture's size
//             (720x400 in 80x25), only when it changes or a blink phase
//             that shows flips
//   keyboard  KeyboardEvent.code -> dom_keys -> scan codes
//   mouse     pointer position over the canvas as a fraction of its size ->
//             8 driver units per cell, sent as relative motion
//   tap       a tap, or a click of the left button, on the picture:
//             menu_walk (on a pick of a menu the mouse walks to it, then
//             clicks; elsewhere in a menu nothing; with no menu a click)
//   text      the page's characters as UTF-8 (code page 437's glyphs), to
//             the page's text mirror whenever they change
//   items     the item the reader opens (web_items), to the page's
//             address; a guided start types an item's keys, one a menu;
//             a route goes back to the main menu first (Esc a screen)
//   words     what changed, for screen readers (announce)
//   waits     every wake of a page costs the browser far more than the
//             machine's work in it, so while the program only polls for
//             input and the picture stands still, the timer's ticks are
//             gathered into a wake every kGather* (the clock holds at
//             each event, Machine::hold_clock_at_events, so each still
//             comes at its own time); input and the blink wake at once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/base/picture/vga_renderer.h"
#include "host/pc/input/dom_keys.h"
#include "host/pc/input/menu_walk.h"
#include "host/pc/input/pc_keys.h"
#include "host/pc/session/frontend.h"
#include "host/program/web/announce.h"

namespace host {

class WebFrontend : public Frontend {
 public:
  // Position fractions are given in units of 1/kSpan of the canvas.
  static constexpr int kSpan = 65536;

  // From the page's handlers (never touch the machine: it may be waiting).
  bool key_down(std::string_view code, DomKeyboard::Modifiers mods);
  void key_up(std::string_view code);
  void release_keys();
  void pointer_at(int fx, int fy);
  void button(int button, bool down);
  void tap(int fx, int fy);
  void request_stop() { stop_ = true; }
  // Back to the main menu by Esc, one a screen, and from there the keys of
  // `guide` (an item's path; none: the main menu is the end).
  void route(std::vector<KeyStroke> guide) { route_ = std::move(guide); }

  void poll_input(InputSink& input) override;
  void present(const TextFrame& frame) override;
  Clock::time_point next_deadline() const override;
  void wait(Clock::time_point deadline) override;
  void wait_for_input(Clock::time_point deadline) override;
  int stop_status() const override { return stop_ ? 255 : 0; }
  void finish(const TextFrame& frame, int exit_code) override;
  // The page draws the canvas only when the event loop runs, in a wait.
  bool shown_only_at_waits() const override { return true; }

  // A fresh run: nothing shown, nothing queued; `guide` the keys typed
  // one at a time, each once a menu shows that the last one changed;
  // `sound` whether the run makes sound (waits gather less then).
  void reset(std::vector<KeyStroke> guide = {}, bool sound = false);
  // Called before every wait (the sound hands over what it has).
  void set_before_wait(std::function<void()> f) { before_wait_ = std::move(f); }
  uint64_t draws() const { return draws_; }

 private:
  struct Event {
    enum class Kind { kBytes, kMotion, kButton, kTap } kind;
    std::vector<uint8_t> bytes;
    int a = 0, b = 0;
  };
  void queue_bytes(std::vector<uint8_t> bytes);
  void draw(const TextFrame& frame);
  void start_tap(int fx, int fy, InputSink& input);
  void guide_step(InputSink& input);
  bool walking() const;
  void show_text(const TextFrame& frame);
  void follow_item(const TextFrame& frame);

  DomKeyboard keyboard_;
  std::deque<Event> events_;
  RgbaImage picture_;
  TextFrame shown_;
  bool have_shown_ = false;
  Clock::time_point shown_at_{};  // when shown_'s display frame was current
  Clock::time_point last_present_{};
  Clock::time_point changed_at_{};  // when more than a blink phase last changed
  Clock::time_point woke_at_{};     // when the last wait ended
  DriverPoint mouse_{};             // as last sent to the machine
  DriverPoint pointer_{};           // where the page's pointer is, in driver units
  bool pointer_known_ = false;
  bool stop_ = false;
  std::function<void()> before_wait_;
  uint64_t draws_ = 0;
  MenuWalk walk_;
  std::vector<KeyStroke> guide_;
  size_t guided_ = 0;                   // strokes of guide_ pressed
  std::vector<uint8_t> guide_release_;  // the last one's break, at the next look
  uint64_t guided_at_draw_ = 0;         // draws_ when it was pressed
  std::string text_;                    // what the text mirror was last given
  bool item_open_ = false;
  std::optional<std::vector<KeyStroke>> route_;  // asked for by the page, taken at a look
  bool to_main_ = false;                         // Esc a screen until the main menu shows
  std::optional<uint64_t> escaped_at_draw_;      // draws_ when the last of those Esc went
  Announcer announcer_;
  bool sound_ = false;
};

}  // namespace host
