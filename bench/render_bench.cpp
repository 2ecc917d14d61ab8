// What the window costs: the time to render one text frame into pixels, and
// the CPU an idle window takes over 10 seconds of a blinking cursor (run it
// under a display, e.g. xvfb-run, or that case is skipped).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "host/base/picture/vga_renderer.h"

#if VELMAR_HAVE_SDL
#include "host/pc/sdl/window_frontend.h"
#endif

namespace {

host::TextFrame busy_page(int mode, int rows, int font_height) {
  host::TextFrame frame;
  frame.mode = mode;
  frame.rows = rows;
  frame.font_height = font_height;
  frame.colours = host::default_text_colours();
  for (size_t i = 0; i < size_t(80 * rows); ++i) {
    frame.cells[i * 2] = uint8_t(i * 13);
    frame.cells[i * 2 + 1] = uint8_t(i * 7);
  }
  for (size_t i = 0; i < frame.glyphs.size(); ++i) frame.glyphs[i] = uint8_t(i * 37 + 11);
  return frame;
}

void render(benchmark::State& state, int mode, int rows, int font_height) {
  host::TextFrame frame = busy_page(mode, rows, font_height);
  host::RgbaImage image;
  for (auto _ : state) {
    ++frame.display_frame;
    host::render_frame(frame, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.counters["pixels"] = double(image.width) * image.height;
}

void BM_RenderColour80x25(benchmark::State& state) { render(state, 3, 25, 16); }
void BM_RenderColour80x50(benchmark::State& state) { render(state, 3, 50, 8); }
void BM_RenderMono80x25(benchmark::State& state) { render(state, 7, 25, 14); }
BENCHMARK(BM_RenderColour80x25)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderColour80x50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderMono80x25)->Unit(benchmark::kMicrosecond);

#if VELMAR_HAVE_SDL

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// A number field of /proc/self/status (VmRSS in kB, Threads), or -1.
long proc_status_field(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
  }
  return -1;
}

struct NullSink : host::InputSink {
  void scan_codes(std::span<const uint8_t>) override {}
  void mouse_motion(int, int) override {}
  void mouse_button(int, bool) override {}
  void request_break() override {}
};

// The window every repetition of the idle case measures, opened by the first
// and kept: so all repetitions agree on whether there is one. The benchmark
// library aborts (ComputeStats) when some repetitions of a case skip with
// an error and others run, as a second window that failed to open made them.
struct IdleWindow {
  std::unique_ptr<host::WindowFrontend> window;
  std::string error;
};

IdleWindow& idle_window() {
  static IdleWindow w = [] {
    IdleWindow out;
    if (!host::WindowFrontend::display_reachable()) {
      out.error = "no display reachable (run under xvfb-run)";
    } else if (out.window = host::WindowFrontend::open(out.error);
               !out.window && out.error.empty()) {
      out.error = "the window did not open";
    }
    return out;
  }();
  return w;
}

// A session loop as the program runs it while nobody types: the display
// frame follows the wall clock at 70 Hz, the cursor blinks (argument 1) or
// is hidden (0), the window draws only when a shown phase flips and sleeps
// in wait() between. CPU is the whole process's, user and system.
void BM_IdleWindow10s(benchmark::State& state) {
  IdleWindow& idle = idle_window();
  if (!idle.window) {
    state.SkipWithError(idle.error.c_str());
    return;
  }
  host::WindowFrontend* window = idle.window.get();
  host::TextFrame frame = busy_page(3, 25, 16);
  frame.cursor.visible = state.range(0) != 0;
  for (size_t i = 1; i < frame.cells.size(); i += 2) frame.cells[i] &= 0x7F;  // no blinking cells
  NullSink sink;
  using Clock = host::Frontend::Clock;
  for (auto _ : state) {
    // A blank page first, so the case's first frame is drawn as in a fresh
    // window; the counts start after it.
    host::TextFrame blank = frame;
    blank.cells.fill(0);
    window->present(blank);
    const uint64_t draws0 = window->draws();
    const double cpu0 = cpu_seconds();
    const Clock::time_point start = Clock::now(), end = start + std::chrono::seconds(10);
    int wakeups = 0;
    for (Clock::time_point now = start; now < end; now = Clock::now(), ++wakeups) {
      frame.display_frame = uint64_t((now - start) / std::chrono::microseconds(14268));
      window->poll_input(sink);
      window->present(frame);
      window->wait(std::min(window->next_deadline(), end));
    }
    state.counters["wakeups"] = wakeups;
    state.counters["draws"] = double(window->draws() - draws0);
    state.counters["cpu_seconds"] = cpu_seconds() - cpu0;
    state.counters["cpu_percent"] = (cpu_seconds() - cpu0) * 10.0;
    // What the idle window holds: resident memory and threads of the whole
    // process, from /proc/self/status.
    state.counters["rss_mb"] = double(proc_status_field("VmRSS:")) / 1024.0;
    state.counters["threads"] = double(proc_status_field("Threads:"));
  }
  state.SetLabel(window->renderer_name());
}
BENCHMARK(BM_IdleWindow10s)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

#endif

}  // namespace

BENCHMARK_MAIN();
