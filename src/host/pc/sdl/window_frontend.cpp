#include "host/pc/sdl/window_frontend.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/base/files/input_file.h"
#include "host/base/formats/png_writer.h"
#include "host/base/picture/frame_change.h"
#include "host/base/program_ending.h"
#include "host/base/text/utf8.h"
#include "host/pc/input/key_table.h"
#include "host/pc/input/pc_keys.h"
#include "host/pc/process/signals.h"

namespace host {
namespace {

static_assert(SDL_NUM_SCANCODES <= 512, "held_ covers every SDL scancode");

// The VGA's 70.086 Hz refresh of its 400-line text modes: the unit of the
// blink phases and the shortest time between two draws.
constexpr auto kDisplayFrame = std::chrono::microseconds(14268);
constexpr char kTitle[] = "VELMaR 'ZiNE";

// The keys the window reads by scancode, and the keypad's cursor keys among
// them, so that they move the cursor whatever the host's Num Lock says (the
// virtual PC keeps its own), are in key_table.h. SDL numbers its scancodes
// as the USB HID keyboard page does, which is how the table names them.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_RETURN == 40 && SDL_SCANCODE_END == 77 &&
                  SDL_SCANCODE_KP_1 == 89 && SDL_SCANCODE_KP_PERIOD == 99,
              "SDL's scancodes are the USB HID usages");

bool is_keypad(SDL_Scancode code) {
  return code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD;
}

// Shift, Ctrl, Alt, the logo keys and AltGr: held for another key.
bool is_modifier(SDL_Scancode code) {
  return (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) || code == SDL_SCANCODE_MODE;
}

// Ctrl without Alt: AltGr may come as Ctrl+Alt.
bool ctrl_only(Uint16 mod) { return (mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0; }

void send(InputSink& input, const std::vector<uint8_t>& bytes) { input.scan_codes(bytes); }

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The display variables that are set, as "DISPLAY=':77'" and the like.
std::string named_displays() {
  std::string names;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!env_set(name)) continue;
    if (!names.empty()) names += " or ";
    names += std::string(name) + "='" + escaped(std::getenv(name)) + "'";
  }
  return names;
}

std::string no_display_answers() {
  return "--display=window needs a display, and none answers at " + named_displays();
}

// With one kind of display named and no driver chosen, SDL tries only that
// kind's driver: the other would look for a display nobody named (and
// libwayland complains on standard error when it finds no runtime directory).
void name_video_driver() {
  if (!env_set("SDL_VIDEODRIVER") && env_set("DISPLAY") != env_set("WAYLAND_DISPLAY"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, env_set("DISPLAY") ? "x11" : "wayland");
}

// True when the renderer draws through an OpenGL that rasterises on the CPU
// (Mesa's llvmpipe, softpipe or swrast), read from GL_RENDERER of the
// renderer's own context.
bool software_gl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = get_string(kGlRenderer);
  if (name == nullptr) return false;
  const std::string text(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (text.find(soft) != std::string::npos) return true;
  }
  return false;
}

bool init_video(std::string& error);

// What a child process found on the display named: how long it may take to
// answer (the connection's set-up), and then to make a renderer.
enum class DisplayAnswer { kNone, kSilent, kWindow, kSoftwareGl };
constexpr int kDisplayAnswerSeconds = 3;
constexpr int kRendererAnswerSeconds = 10;

// Waits up to `ms` for `fd` to become readable or to close; false on a
// time-out. Signals the parent may take meanwhile do not cut the wait short.
bool wait_readable(int fd, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, int(std::max<long long>(0, left.count())));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

// The probe's child: one byte on `report` once SDL's video has started on
// the display, then its exit status says what renderer SDL would pick
// (1 an OpenGL the CPU rasterises, 0 another; 2 no video at all).
[[noreturn]] void probe_child(int report, pid_t parent) {
  // Gone with its parent, however the parent ends (a SIGKILL too).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) _exit(2);
  std::string error;
  if (!init_video(error)) _exit(2);
  const char b = 1;
  if (::write(report, &b, 1) != 1) _exit(2);
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr) _exit(0);
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  SDL_Renderer* r = w != nullptr ? SDL_CreateRenderer(w, -1, 0) : nullptr;
  _exit(r != nullptr && software_gl(r) ? 1 : 0);
}

// Asks a child process whether the display answers and what it draws
// with: a display that accepts the connection and never answers (a stopped
// X server, a socket nobody serves) holds only the child, which is killed
// after kDisplayAnswerSeconds. Loading an OpenGL to look at it leaves its
// threads and memory in the process for good, one more reason to ask in a
// child.
DisplayAnswer probe_display() {
  // Video already started here has answered; a child would share this
  // process's connection to the display and garble it.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return DisplayAnswer::kWindow;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return DisplayAnswer::kNone;
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(report[0]);
    probe_child(report[1], parent);
  }
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return DisplayAnswer::kNone;
  }
  char b = 0;
  const bool silent = !wait_readable(report[0], kDisplayAnswerSeconds * 1000);
  const bool answered = !silent && ::read(report[0], &b, 1) == 1;
  // Once it answered, the child ends by itself (its end closes the pipe).
  if (answered) wait_readable(report[0], kRendererAnswerSeconds * 1000);
  ::close(report[0]);
  ::kill(pid, SIGKILL);  // nothing if it has ended already, still unreaped
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return DisplayAnswer::kNone;
  }
  if (!answered) return silent ? DisplayAnswer::kSilent : DisplayAnswer::kNone;
  return WIFEXITED(status) && WEXITSTATUS(status) == 1 ? DisplayAnswer::kSoftwareGl
                                                       : DisplayAnswer::kWindow;
}

bool init_video(std::string& error) {
  // The host's screen blanker stays in charge; SDL would otherwise hold it off.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Signals are the host's (signals.h): SIGTERM is a stop, not a window close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  name_video_driver();
  const bool chosen = env_set("SDL_VIDEODRIVER");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = chosen ? std::string("cannot start SDL video: ") + SDL_GetError()
                   : no_display_answers() + " (" + SDL_GetError() + ")";
    return false;
  }
  // When no display answers, SDL falls back to drawing into memory: a
  // window nobody sees. Only a driver the user chose may do that.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!chosen && driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = no_display_answers();
    return false;
  }
  return true;
}

// The largest 4:3 window of a few standard sizes that fits the desktop.
void initial_window_size(int& w, int& h) {
  w = 960;
  h = 720;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return;
  constexpr int kSizes[][2] = {{1440, 1080}, {1280, 960}, {960, 720}, {720, 540}};
  for (const auto& s : kSizes) {
    w = s[0];
    h = s[1];
    if (w * 10 <= desktop.w * 9 && h * 10 <= desktop.h * 9) return;
  }
}

}  // namespace

// SDL's wait does not see the host's signals: a thread waits on their pipe
// and turns each wake-up into an SDL event, so a stop or a break is seen at
// once while the window idles.
class WindowFrontend::SignalWaker {
 public:
  SignalWaker() : event_type_(SDL_RegisterEvents(1)) {
    if (event_type_ == Uint32(-1) || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { run(); });
  }
  ~SignalWaker() {
    if (thread_.joinable()) {
      const char b = 1;
      const ssize_t r = ::write(stop_[1], &b, 1);
      (void)r;
      thread_.join();
    }
    for (int fd : stop_) {
      if (fd >= 0) ::close(fd);
    }
  }
  SignalWaker(const SignalWaker&) = delete;
  SignalWaker& operator=(const SignalWaker&) = delete;

 private:
  void run() {
    while (true) {
      pollfd fds[2] = {{signals::wake_fd(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & POLLIN) {
        signals::drain();
        SDL_Event e{};
        e.type = event_type_;
        SDL_PushEvent(&e);
      }
    }
  }

  Uint32 event_type_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

bool WindowFrontend::display_reachable() {
  if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) return false;
  const DisplayAnswer answer = probe_display();
  return answer == DisplayAnswer::kWindow || answer == DisplayAnswer::kSoftwareGl;
}

std::string WindowFrontend::hot_keys_help() {
  return "  Alt+Enter            full screen on and off\n"
         "  Ctrl+F5              save the picture as velmar-NNNN.png in the current directory\n"
         "  Ctrl+Break, Ctrl+C   Ctrl-Break to the program (as closing the window does)\n";
}

std::string WindowFrontend::missing_display() {
  if (env_set("SDL_VIDEODRIVER")) return {};  // the user chose where SDL draws
  if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) {
    return "--display=window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  return {};
}

std::unique_ptr<WindowFrontend> WindowFrontend::open(std::string& error, const Settings& settings) {
  // Asked before this process opens its own display connection.
  const DisplayAnswer answer = probe_display();
  if (answer == DisplayAnswer::kSilent) {
    error = no_display_answers() + " within " + std::to_string(kDisplayAnswerSeconds) +
            " seconds (it takes the connection and says nothing)";
    return nullptr;
  }
  const bool software = answer == DisplayAnswer::kSoftwareGl;
  if (software) {
    // OpenGL drawn by the CPU costs a thread per core and tens of MB for a
    // 720x400 picture; SDL's own software renderer, drawing straight into
    // the window's surface, shows the same picture without either.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (!init_video(error)) return nullptr;
  std::unique_ptr<WindowFrontend> window(new WindowFrontend());
  window->software_ = software;
  if (!window->create(settings, error)) return nullptr;  // the destructor gives SDL back
  return window;
}

std::unique_ptr<WindowFrontend> WindowFrontend::open(std::string& error) {
  return open(error, Settings{});
}

bool WindowFrontend::create(const Settings& settings, std::string& error) {
  signals::install();
  int w = 0, h = 0;
  initial_window_size(w, h);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.full_screen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (window_ != nullptr)
    renderer_ = SDL_CreateRenderer(window_, -1, software_ ? SDL_RENDERER_SOFTWARE : 0);
  if (renderer_ == nullptr) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  integer_scale_ = settings.integer_scale;
  SDL_StartTextInput();
  signal_waker_ = std::make_unique<SignalWaker>();
  show();
  return true;
}

WindowFrontend::~WindowFrontend() {
  signal_waker_.reset();
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string WindowFrontend::renderer_name() const {
  SDL_RendererInfo info;
  if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0) return "";
  return info.name;
}

// ---- drawing ----

PictureRect WindowFrontend::picture_rect() const {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  return fit_picture(out_w, out_h, texture_w_, texture_h_, integer_scale_);
}

bool WindowFrontend::upload() {
  if (texture_ == nullptr || texture_w_ != picture_.width || texture_h_ != picture_.height) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                 picture_.width, picture_.height);
    texture_w_ = texture_ ? picture_.width : 0;
    texture_h_ = texture_ ? picture_.height : 0;
    if (texture_ == nullptr) return false;
  }
  SDL_SetTextureScaleMode(texture_, integer_scale_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  return SDL_UpdateTexture(texture_, nullptr, picture_.pixels.data(),
                           picture_.width * kBytesPerPixel) == 0;
}

// Puts the picture (or black before the first frame) into the back buffer,
// black bars around it.
void WindowFrontend::compose() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (texture_ != nullptr) {
    const PictureRect r = picture_rect();
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  }
}

void WindowFrontend::show() {
  compose();
  SDL_RenderPresent(renderer_);
}

void WindowFrontend::draw_latest() {
  // A reset mouse driver puts its pointer in the middle of the screen.
  if (!have_shown_) mouse_ = DriverPoint{latest_.cols * 4, latest_.rows * 4};
  render_frame(latest_, picture_);
  shown_ = latest_;
  have_shown_ = true;
  pending_ = false;
  last_draw_ = Clock::now();
  ++draws_;
  if (upload()) show();
}

void WindowFrontend::draw_if_due(Clock::time_point now) {
  if (pending_ && now >= last_draw_ + kDisplayFrame) draw_latest();
}

void WindowFrontend::present(const TextFrame& frame) {
  const Clock::time_point now = Clock::now();
  last_present_ = now;
  if (frame.display_frame != seen_display_frame_ || seen_at_ == Clock::time_point{}) {
    seen_display_frame_ = frame.display_frame;
    seen_at_ = now;
  }
  if (have_shown_ && same_picture(frame, shown_)) {
    pending_ = false;
    return;
  }
  latest_ = frame;
  pending_ = true;
  draw_if_due(now);
}

Frontend::Clock::time_point WindowFrontend::next_deadline() const {
  Clock::time_point next = Clock::time_point::max();
  if (pending_) next = last_draw_ + kDisplayFrame;
  const int frames = have_shown_ ? frames_to_flip(shown_) : 0;
  if (frames > 0) {
    const Clock::time_point flip = seen_at_ + frames * kDisplayFrame;
    // Not before the next display frame after the last present, so that a
    // machine that has not yet reached the flip is not asked again at once.
    next = std::min(next, std::max(flip, last_present_ + kDisplayFrame));
  }
  return next;
}

void WindowFrontend::finish(const TextFrame& frame, int /*exit_code*/) {
  latest_ = frame;
  draw_latest();
}

void WindowFrontend::hold_last_frame(int exit_code) {
  if (host_break_ || stop_status() != 0 || !have_shown_) return;
  SDL_SetWindowTitle(window_, (std::string(kTitle) + " - " + ending_words(exit_code)).c_str());
  // The display goes on: the cursor and blinking characters keep their
  // phases, counted on from the last frame.
  TextFrame frame = shown_;
  const uint64_t first = frame.display_frame;
  const Clock::time_point start = Clock::now();
  while (true) {
    frame.display_frame = first + uint64_t((Clock::now() - start) / kDisplayFrame);
    present(frame);
    if (signals::take_break() || stop_status() != 0) return;
    if (has_stash_) {
      has_stash_ = false;
      if (ends_hold(*stash_)) return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
      if (ends_hold(event)) return;
    }
    const int frames = frames_to_flip(frame);
    const Clock::time_point flip =
        frames > 0 ? start + int64_t(frame.display_frame - first + uint64_t(frames)) * kDisplayFrame
                   : Clock::time_point::max();
    wait(std::min(flip, next_deadline()));
  }
}

// While the last frame is held: true for what ends the hold.
bool WindowFrontend::ends_hold(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
    case SDL_MOUSEBUTTONDOWN:
      return true;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) return true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        show();
      return false;
    case SDL_KEYDOWN:
      if (event.key.repeat != 0 || is_modifier(event.key.keysym.scancode)) return false;
      return !handle_window_key(event.key);
    default:
      return false;
  }
}

void WindowFrontend::set_integer_scale(bool on) {
  integer_scale_ = on;
  if (texture_ != nullptr)
    SDL_SetTextureScaleMode(texture_, on ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  show();
}

void WindowFrontend::toggle_full_screen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  show();
}

std::string WindowFrontend::save_screenshot(std::string& error) const {
  if (picture_.pixels.empty()) {
    error = "no picture to save yet";
    return {};
  }
  return host::save_screenshot("", picture_, error);
}

RgbaImage WindowFrontend::read_back() {
  RgbaImage out;
  SDL_GetRendererOutputSize(renderer_, &out.width, &out.height);
  out.pixels.resize(size_t(out.width) * size_t(out.height) * kBytesPerPixel);
  compose();  // again: after a present the back buffer's content is undefined
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.pixels.data(),
                           out.width * kBytesPerPixel) != 0)
    out = RgbaImage{};
  SDL_RenderPresent(renderer_);
  return out;
}

// ---- input ----

void WindowFrontend::wait(Clock::time_point deadline) {
  const Clock::time_point now = Clock::now();
  draw_if_due(now);
  if (has_stash_ || deadline <= now) return;
  int timeout_ms = -1;  // SDL: wait without limit
  if (deadline != Clock::time_point::max()) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    timeout_ms = int(std::min<int64_t>(ms, 24 * 3600 * 1000));
  }
  if (!stash_) stash_ = std::make_unique<SDL_Event>();
  has_stash_ = SDL_WaitEventTimeout(stash_.get(), timeout_ms) == 1;
}

int WindowFrontend::stop_status() const { return signals::stop_status(); }

void WindowFrontend::request_break(InputSink& input) {
  host_break_ = true;
  input.request_break();
}

void WindowFrontend::poll_input(InputSink& input) {
  if (signals::take_break()) request_break(input);
  if (has_stash_) {
    has_stash_ = false;
    handle_event(*stash_, input);
  }
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) handle_event(event, input);
  // The walk reads the newest picture the machine gave, drawn yet or not.
  if (have_shown_) walk_.step(pending_ ? latest_ : shown_, input, Clock::now());
  draw_if_due(Clock::now());
}

void WindowFrontend::handle_event(const SDL_Event& event, InputSink& input) {
  switch (event.type) {
    case SDL_QUIT:  // also SIGINT or SIGTERM, when nobody else handles them
      if (!closed_) request_break(input);
      closed_ = false;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        // SDL follows the close of its last window with SDL_QUIT: one break.
        request_break(input);
        closed_ = true;
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        show();
      }
      break;
    case SDL_KEYDOWN:
      handle_key_down(event.key, input);
      break;
    case SDL_KEYUP:
      handle_key_up(event.key, input);
      break;
    case SDL_TEXTINPUT:
      handle_text(event.text.text, input);
      break;
    case SDL_MOUSEMOTION:
      handle_motion(event.motion.x, event.motion.y, input);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // The left button's press is the walk's, which lets it go itself.
      if (event.button.button == SDL_BUTTON_LEFT && event.type == SDL_MOUSEBUTTONDOWN)
        handle_left_press(event.button.x, event.button.y, input);
      else if (event.button.button == SDL_BUTTON_RIGHT)
        input.mouse_button(1, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    default:
      break;
  }
}

// Alt+Enter and Ctrl+F5, the window's own keys; true when the key was one.
bool WindowFrontend::handle_window_key(const SDL_KeyboardEvent& key) {
  const Uint16 mod = key.keysym.mod;
  const SDL_Scancode code = key.keysym.scancode;
  if ((mod & KMOD_ALT) != 0 && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) {
    if (key.repeat == 0) toggle_full_screen();
    return true;
  }
  if (ctrl_only(mod) && code == SDL_SCANCODE_F5) {
    std::string error;
    const std::string name = key.repeat ? std::string() : save_screenshot(error);
    if (!name.empty()) std::fprintf(stderr, "velmar1: picture saved as %s\n", name.c_str());
    if (!error.empty()) std::fprintf(stderr, "velmar1: screenshot not saved: %s\n", error.c_str());
    return true;
  }
  return false;
}

// The window's own keys, Ctrl+Break and Ctrl+C; true when the key was one.
bool WindowFrontend::handle_hot_key(const SDL_KeyboardEvent& key, InputSink& input) {
  if (handle_window_key(key)) return true;
  if (ctrl_only(key.keysym.mod) &&
      (key.keysym.scancode == SDL_SCANCODE_PAUSE || key.keysym.sym == SDLK_c)) {
    send(input, ctrl_break());
    return true;
  }
  return false;
}

void WindowFrontend::handle_key_down(const SDL_KeyboardEvent& key, InputSink& input) {
  swallow_keypad_text_ = false;
  if (handle_hot_key(key, input)) return;
  const SDL_Scancode code = key.keysym.scancode;
  const PcKey* k = key_by_sdl_scancode(code);
  if (k == nullptr) return;  // typed characters arrive as text input
  // A held key repeats its make code, as the keyboard's typematic does.
  send(input, make_code(*k));
  held_[size_t(code)] = true;
  swallow_keypad_text_ = is_keypad(code);
}

void WindowFrontend::handle_key_up(const SDL_KeyboardEvent& key, InputSink& input) {
  const SDL_Scancode code = key.keysym.scancode;
  const PcKey* k = key_by_sdl_scancode(code);
  if (k == nullptr || !held_[size_t(code)]) return;
  held_[size_t(code)] = false;
  send(input, break_code(*k));
}

void WindowFrontend::handle_text(const char* utf8, InputSink& input) {
  const bool swallow = swallow_keypad_text_;
  swallow_keypad_text_ = false;
  if (swallow) return;  // the keypad key went as a cursor key already
  for (std::string_view text(utf8); !text.empty();) {
    const Utf8Step step = next_utf8(text);
    text.remove_prefix(step.length);
    // A broken sequence and the characters no US key types (accented
    // letters, symbols) are dropped.
    if (step.kind != Utf8Step::Kind::kChar) continue;
    if (const std::optional<KeyOnUs> k = key_for_char(step.cp)) send(input, tap_char(*k));
  }
}

// A point of the window in driver units over the picture; nothing before
// the first picture.
std::optional<DriverPoint> WindowFrontend::picture_point(int window_x, int window_y) const {
  int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  if (win_w <= 0 || win_h <= 0 || !have_shown_) return std::nullopt;
  // Window points to drawable pixels (they differ on high-density screens).
  const int x = int(int64_t(window_x) * out_w / win_w), y = int(int64_t(window_y) * out_h / win_h);
  return driver_point(picture_rect(), shown_.cols, shown_.rows, x, y);
}

void WindowFrontend::handle_motion(int window_x, int window_y, InputSink& input) {
  const std::optional<DriverPoint> p = picture_point(window_x, window_y);
  if (!p) return;
  const int dx = p->x - mouse_.x, dy = p->y - mouse_.y;
  mouse_ = *p;
  // A walk moves the mouse itself: the hand's motion meanwhile would only
  // undo its steps.
  if ((dx != 0 || dy != 0) && !walk_.busy()) input.mouse_motion(dx, dy);
}

void WindowFrontend::handle_left_press(int window_x, int window_y, InputSink& input) {
  const std::optional<DriverPoint> p = picture_point(window_x, window_y);
  if (!p) return;
  const Cell cell{p->x / kDriverUnitsPerCell, p->y / kDriverUnitsPerCell};
  walk_.press(pending_ ? latest_ : shown_, cell, input, Clock::now());
}

}  // namespace host
