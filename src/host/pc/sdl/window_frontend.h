#pragma once
// The SDL2 window front end: the VGA text picture scaled to the window at the
// monitor's 4:3 aspect, the keyboard as US PC scan codes, the mouse as
// driver motion. Built only when SDL2 is found (VELMAR_HAVE_SDL).
//
//   picture   vga_renderer's 720x400 (80x25, 16 lines) or other size, as a
//             streaming texture; letterboxed, optionally integer-scaled
//   drawn     only when the picture changes or a blink phase flips, at most
//             once per display frame (70 Hz)
//   keyboard  typed characters (SDL text input) -> the US keys that type
//             them; keys without a character -> their scan codes by position
//   mouse     never grabbed; motion over the picture -> 8 units per cell;
//             the left button through menu_walk (a click on a pick of a
//             menu walks the mouse to it first), the right one as it is
//   hot keys  Alt+Enter full screen, Ctrl+F5 screenshot, Ctrl+Break and
//             Ctrl+C Ctrl-Break
//   the end   the last frame stays (blinking as the VGA would) under a title
//             that says how the program ended, until a key, a click or the
//             close button; not after a close or a signal ended the run
//
// Video only: the sound device opens its own SDL subsystem.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/base/picture/vga_renderer.h"
#include "host/pc/input/menu_walk.h"
#include "host/pc/session/frontend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_KeyboardEvent;
union SDL_Event;

namespace host {

class WindowFrontend : public Frontend {
 public:
  struct Settings {
    bool integer_scale = false;  // whole-number dot blocks (sharper, a little off 4:3)
    bool full_screen = false;
  };

  // Opens the window; nullptr with `error` set when SDL's video cannot start
  // or the window cannot be made.
  static std::unique_ptr<WindowFrontend> open(std::string& error, const Settings& settings);
  static std::unique_ptr<WindowFrontend> open(std::string& error);
  // For --display=auto: a display is named (DISPLAY or WAYLAND_DISPLAY) and
  // SDL's video starts on it within a few seconds, asked in a child process
  // (a display that takes the connection and never answers holds only the
  // child, which ends with this process). Unless SDL_VIDEODRIVER chose one,
  // SDL's offscreen and dummy drivers (its fallbacks when no display
  // answers) count as no display. open() asks the same way first.
  static bool display_reachable();
  // For --display=window: why no window can be shown (neither DISPLAY nor
  // WAYLAND_DISPLAY set, and SDL_VIDEODRIVER not chosen), or empty.
  static std::string missing_display();
  // The host keys, one per line, for --help.
  static std::string hot_keys_help();

  ~WindowFrontend() override;
  WindowFrontend(const WindowFrontend&) = delete;
  WindowFrontend& operator=(const WindowFrontend&) = delete;

  void poll_input(InputSink& input) override;
  void present(const TextFrame& frame) override;
  Clock::time_point next_deadline() const override;
  void wait(Clock::time_point deadline) override;
  void finish(const TextFrame& frame, int exit_code) override;
  // Keeps the last frame until a key (other than a modifier or the window's
  // own Alt+Enter and Ctrl+F5), a mouse click, the close button or a
  // signal; at once when the run ended by a close or a signal.
  void hold_last_frame(int exit_code) override;
  // SIGTERM or SIGHUP (signals.h): 128 + the signal.
  int stop_status() const override;

  void set_integer_scale(bool on);
  void toggle_full_screen();
  // Saves the current picture as velmar-NNNN.png in the current directory:
  // the name, or empty with `error` set.
  std::string save_screenshot(std::string& error) const;

  // The VGA picture last drawn (what a screenshot saves).
  const RgbaImage& picture() const { return picture_; }
  // Pictures drawn since the window opened (not counting redraws of the
  // same picture after an expose).
  uint64_t draws() const { return draws_; }
  // The SDL render driver in use ("software", "opengl", ...).
  std::string renderer_name() const;
  // Where the picture sits in the window's drawable area, in its pixels.
  PictureRect picture_rect() const;
  // What the window shows, read back from the renderer (also shows it).
  RgbaImage read_back();

 private:
  WindowFrontend() = default;
  bool create(const Settings& settings, std::string& error);
  void handle_event(const SDL_Event& event, InputSink& input);
  void handle_key_down(const SDL_KeyboardEvent& key, InputSink& input);
  void handle_key_up(const SDL_KeyboardEvent& key, InputSink& input);
  bool handle_hot_key(const SDL_KeyboardEvent& key, InputSink& input);
  bool handle_window_key(const SDL_KeyboardEvent& key);
  bool ends_hold(const SDL_Event& event);
  void request_break(InputSink& input);
  void handle_text(const char* utf8, InputSink& input);
  void handle_motion(int window_x, int window_y, InputSink& input);
  std::optional<DriverPoint> picture_point(int window_x, int window_y) const;
  void handle_left_press(int window_x, int window_y, InputSink& input);
  void draw_latest();
  void draw_if_due(Clock::time_point now);
  void compose();
  void show();
  bool upload();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  bool integer_scale_ = false;
  bool software_ = false;  // SDL's software renderer, chosen over an OpenGL the CPU draws

  RgbaImage picture_;  // rendered from shown_
  TextFrame shown_;    // the frame the picture shows
  TextFrame latest_;   // the newest frame given, drawn when due
  bool have_shown_ = false;
  bool pending_ = false;  // latest_ differs from shown_
  Clock::time_point last_draw_{};
  Clock::time_point last_present_{};
  uint64_t seen_display_frame_ = 0;  // display_frame of the newest frame...
  Clock::time_point seen_at_{};      // ...and when it first arrived

  bool has_stash_ = false;  // an event that wait() took from the queue
  std::unique_ptr<SDL_Event> stash_;
  std::array<bool, 512> held_{};      // scan-code keys whose make code was sent, by SDL scancode
  bool swallow_keypad_text_ = false;  // drop the digit SDL types for a keypad key sent by scan code
  uint64_t draws_ = 0;
  bool closed_ = false;      // a close whose SDL_QUIT is still to come
  bool host_break_ = false;  // a close button, SDL_QUIT or SIGINT asked the run to end
  DriverPoint mouse_{};      // pointer in driver units, as last reported
  MenuWalk walk_;            // the left button's clicks
  class SignalWaker;
  std::unique_ptr<SignalWaker> signal_waker_;
};

}  // namespace host
