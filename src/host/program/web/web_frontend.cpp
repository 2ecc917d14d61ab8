#include "host/program/web/web_frontend.h"

#include <emscripten.h>

#include <algorithm>

#include "host/base/picture/frame_change.h"
#include "host/base/text/cp437.h"
#include "host/program/web/web_items.h"

namespace host {
namespace {

// The VGA's 70.086 Hz refresh of its 400-line modes: the unit of the blink
// phases.
constexpr auto kDisplayFrame = std::chrono::microseconds(14268);
// Waits for input gather the machine's events into one wake this often,
// once the picture has stood still (but for blinking) this long: a fade or
// an animation runs at the machine's own pace. With the tune the page's
// sound worklet keeps this much more queued (velmar-page.js); without it
// nothing but the saver's count of ticks waits on them.
constexpr auto kGatherWithSound = std::chrono::milliseconds(250);
constexpr auto kGatherSilent = std::chrono::milliseconds(1000);
constexpr auto kStill = std::chrono::milliseconds(500);

// clang-format off
EM_JS(void, velmar_show_picture, (const uint8_t* pixels, int width, int height), {
  Module.velmarShow(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});

// Gives the browser its event loop back for `ms` milliseconds (or until the
// page's input wakes it): an ASYNCIFY import, so the wasm stack is put aside
// and taken up again where it was.
EM_JS(void, velmar_sleep, (double ms), {
  Asyncify.handleSleep(function(wakeUp) { Module.velmarSleep(ms, wakeUp); });
});

EM_JS(void, velmar_show_text, (const char* text), { Module.velmarText(UTF8ToString(text)); });

EM_JS(void, velmar_announce, (const char* words), { Module.velmarAnnounce(UTF8ToString(words)); });

// The item the reader shows ("" once a menu is back).
EM_JS(void, velmar_show_item, (const char* name), { Module.velmarItem(UTF8ToString(name)); });
// clang-format on

// Whether `frame` differs from the one shown in more than its display
// frame count (a blink phase).
bool content_changed(const TextFrame& frame, const TextFrame& shown) {
  TextFrame same_time = frame;
  same_time.display_frame = shown.display_frame;
  return !same_picture(same_time, shown);
}

}  // namespace

void WebFrontend::reset(std::vector<KeyStroke> guide, bool sound) {
  sound_ = sound;
  events_.clear();
  std::vector<uint8_t> dropped;
  keyboard_.release_all(dropped);
  have_shown_ = false;
  pointer_known_ = false;
  stop_ = false;
  walk_.reset();
  guide_ = std::move(guide);
  guided_ = 0;
  guide_release_.clear();
  text_.clear();
  item_open_ = false;
  route_.reset();
  to_main_ = false;
  escaped_at_draw_.reset();
  announcer_.reset();
}

void WebFrontend::queue_bytes(std::vector<uint8_t> bytes) {
  if (!bytes.empty()) events_.push_back(Event{Event::Kind::kBytes, std::move(bytes)});
}

bool WebFrontend::key_down(std::string_view code, DomKeyboard::Modifiers mods) {
  std::vector<uint8_t> bytes;
  const bool prevent = keyboard_.key_down(code, mods, bytes);
  queue_bytes(std::move(bytes));
  return prevent;
}

void WebFrontend::key_up(std::string_view code) {
  std::vector<uint8_t> bytes;
  keyboard_.key_up(code, bytes);
  queue_bytes(std::move(bytes));
}

void WebFrontend::release_keys() {
  std::vector<uint8_t> bytes;
  keyboard_.release_all(bytes);
  queue_bytes(std::move(bytes));
}

void WebFrontend::pointer_at(int fx, int fy) {
  events_.push_back(Event{Event::Kind::kMotion, {}, fx, fy});
}

void WebFrontend::button(int button, bool down) {
  events_.push_back(Event{Event::Kind::kButton, {}, button, down ? 1 : 0});
}

void WebFrontend::tap(int fx, int fy) { events_.push_back(Event{Event::Kind::kTap, {}, fx, fy}); }

void WebFrontend::start_tap(int fx, int fy, InputSink& input) {
  if (!have_shown_) return;
  const Cell cell{int(int64_t(fx) * shown_.cols / kSpan), int(int64_t(fy) * shown_.rows / kSpan)};
  walk_.press(shown_, cell, input, Clock::now());
}

// The guided start: each key once a menu shows and the picture has changed
// since the last one (the menu it leads to is up, or its highlight moved).
void WebFrontend::guide_step(InputSink& input) {
  if (!guide_release_.empty()) {
    input.scan_codes(guide_release_);
    guide_release_.clear();
    return;
  }
  if (!have_shown_) return;
  if (to_main_) {
    if (main_menu_on_page(shown_)) {
      to_main_ = false;
    } else {
      // Esc only on a screen it closes (a menu under the main one, the
      // reader, its help), once the last Esc has shown.
      if (escaped_at_draw_ == draws_) return;
      if (!reader_on_page(shown_) && !find_pick_menu(shown_)) return;
      const KeyStroke esc = stroke(scan::kEsc);
      input.scan_codes(esc.press);
      guide_release_ = esc.release;
      escaped_at_draw_ = draws_;
      return;
    }
  }
  if (guided_ == guide_.size()) return;
  if (guided_ > 0 && draws_ == guided_at_draw_) return;
  if (!find_pick_menu(shown_)) return;
  const KeyStroke& k = guide_[guided_++];
  input.scan_codes(k.press);
  guide_release_ = k.release;
  guided_at_draw_ = draws_;
}

void WebFrontend::poll_input(InputSink& input) {
  if (route_) {
    walk_.cancel(input);
    guide_ = std::move(*route_);
    route_.reset();
    guided_ = 0;
    to_main_ = true;
    escaped_at_draw_.reset();
  }
  while (!events_.empty()) {
    Event e = std::move(events_.front());
    events_.pop_front();
    switch (e.kind) {
      case Event::Kind::kBytes:
        input.scan_codes(e.bytes);
        break;
      case Event::Kind::kMotion: {
        if (!have_shown_) break;
        const PictureRect whole{0, 0, kSpan, kSpan};
        const DriverPoint p = driver_point(whole, shown_.cols, shown_.rows, e.a, e.b);
        const int dx = p.x - mouse_.x, dy = p.y - mouse_.y;
        mouse_ = p;
        // A walk moves the mouse itself: the pointer's own motion meanwhile
        // would only undo its steps.
        if ((dx != 0 || dy != 0) && !walk_.busy()) input.mouse_motion(dx, dy);
        break;
      }
      case Event::Kind::kButton:
        input.mouse_button(e.a, e.b != 0);
        break;
      case Event::Kind::kTap:
        start_tap(e.a, e.b, input);
        break;
    }
  }
  if (have_shown_) walk_.step(shown_, input, Clock::now());
  guide_step(input);
}

// Rows of the page as text, trailing blanks left out; unchanged text (a
// blink, a fade) is not sent again.
void WebFrontend::show_text(const TextFrame& frame) {
  std::string text;
  for (int row = 0; row < frame.rows; ++row) {
    size_t end = text.size();
    for (int col = 0; col < frame.cols; ++col) {
      const uint8_t ch = frame.ch(col, row);
      text += cp437_utf8(ch);
      if (ch != ' ' && ch != 0 && ch != 0xFF) end = text.size();
    }
    text.resize(end);
    if (row + 1 < frame.rows) text += '\n';
  }
  if (text == text_) return;
  text_ = std::move(text);
  velmar_show_text(text_.c_str());
}

// The reader's status line on the page: an item has opened, and its spool
// file says which; a menu back on the page: it has closed.
void WebFrontend::follow_item(const TextFrame& frame) {
  if (!item_open_ && reader_on_page(frame)) {
    item_open_ = true;
    const WebItem* item = item_in_spool_file();
    velmar_show_item(item ? std::string(item->name).c_str() : "");
  } else if (item_open_ && find_pick_menu(frame)) {
    item_open_ = false;
    velmar_show_item("");
  }
}

void WebFrontend::draw(const TextFrame& frame) {
  // A reset mouse driver puts its pointer in the middle of the screen.
  if (!have_shown_) mouse_ = DriverPoint{frame.cols * 4, frame.rows * 4};
  render_frame(frame, picture_);
  shown_ = frame;
  have_shown_ = true;
  ++draws_;
  velmar_show_picture(picture_.pixels.data(), picture_.width, picture_.height);
  show_text(frame);
  follow_item(frame);
  const std::string words = announcer_.next(frame);
  if (!words.empty()) velmar_announce(words.c_str());
}

void WebFrontend::present(const TextFrame& frame) {
  const Clock::time_point now = Clock::now();
  last_present_ = now;
  if (have_shown_ && same_picture(frame, shown_)) return;
  if (!have_shown_ || content_changed(frame, shown_)) changed_at_ = now;
  shown_at_ = now;
  draw(frame);
}

Frontend::Clock::time_point WebFrontend::next_deadline() const {
  const int frames = have_shown_ ? frames_to_flip(shown_) : 0;
  if (frames == 0) return Clock::time_point::max();
  // Not before the next display frame after the last present, so that a
  // machine that has not yet reached the flip is not asked again at once.
  return std::max(shown_at_ + frames * kDisplayFrame, last_present_ + kDisplayFrame);
}

void WebFrontend::wait(Clock::time_point deadline) {
  if (!events_.empty() || stop_) return;
  if (before_wait_) before_wait_();
  const Clock::time_point now = Clock::now();
  double ms = 0;  // a deadline passed: still let the page's events in
  if (deadline == Clock::time_point::max())
    ms = 1e9;
  else if (deadline > now)
    ms = std::min(std::chrono::duration<double, std::milli>(deadline - now).count(), 1e9);
  velmar_sleep(ms);
  woke_at_ = Clock::now();
}

// Input of the page's own under way: a tap's walk, its button still down,
// or a guided start.
bool WebFrontend::walking() const {
  return walk_.busy() || to_main_ || guided_ < guide_.size() || !guide_release_.empty();
}

void WebFrontend::wait_for_input(Clock::time_point deadline) {
  if (have_shown_ && !walking() && Clock::now() - changed_at_ >= kStill)
    deadline = std::min(next_deadline(),
                        std::max(deadline, woke_at_ + (sound_ ? kGatherWithSound : kGatherSilent)));
  wait(deadline);
}

void WebFrontend::finish(const TextFrame& frame, int /*exit_code*/) {
  if (!have_shown_ || !same_picture(frame, shown_)) draw(frame);
}

}  // namespace host
