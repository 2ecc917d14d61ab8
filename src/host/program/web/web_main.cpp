// The web edition's entry points. The page calls velmar_run (through
// ASYNCIFY it returns a promise) to run the magazine once, and the other
// exports from its event handlers while the run waits: they only queue
// input for the front end, which takes it at the machine's next service
// point.

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "host/base/picture/vga_renderer.h"
#include "host/base/program_ending.h"
#include "host/pc/sound/audio_output.h"
#include "host/program/program_run.h"
#include "host/program/web/web_audio.h"
#include "host/program/web/web_fit.h"
#include "host/program/web/web_frontend.h"
#include "host/program/web/web_items.h"
#include "pc/machine.h"
#include "shell/velmar1.h"

namespace {

host::WebFrontend g_frontend;
bool g_running = false;
std::string g_console_text;  // what the program wrote through DOS (its last words)

// A tab in the background gets its timers late: after it comes back the
// machine carries on with at most this much of the time it missed.
constexpr uint64_t kMaxCatchUp = pc::Clock::kTicksPerSecond;

int run_once(bool no_music, int sample_rate, std::vector<host::KeyStroke> guide) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::kReal;
  auto m = std::make_unique<pc::Machine>(config);
  m->clock.set_max_catch_up(kMaxCatchUp);
  m->hold_clock_at_events();  // the front end gathers its waits (web_frontend.h)
  g_frontend.reset(std::move(guide), sample_rate > 0 && !no_music);
  host::AudioOutput audio;  // outlives the run, which closes it
  host::ProgramRun run(*m, g_frontend);
  // Without music the chip is never played: nothing is synthesised, and the
  // worklet stays silent without samples.
  host::WebAudio* worklet = nullptr;
  if (sample_rate > 0 && !no_music) {
    auto device = std::make_unique<host::WebAudio>(sample_rate);
    worklet = device.get();
    host::AudioOptions sound;
    sound.device = host::AudioOptions::Device::kDevice;
    sound.real_time = true;
    audio.open(sound, std::move(device));
    run.send_sound_to(audio);
  }
  g_frontend.set_before_wait([worklet] {
    if (worklet) worklet->at_wait();
  });
  std::vector<std::string> args;
  if (no_music) args.emplace_back("/NOSND");
  const int status = run.run([&] { shell::run_velmar1(*m, args); });
  g_frontend.set_before_wait(nullptr);
  g_console_text = run.console_text();
  run.keep_console_text();            // the page shows the last words itself
  return run.finish(status, stderr);  // the browser's console
}

}  // namespace

extern "C" {

// Runs the magazine to its end; the program's exit code. -1 when a run is
// already going. `item` (web_items; "" for none) is opened through the
// menus as soon as they show.
EMSCRIPTEN_KEEPALIVE int velmar_run(int no_music, int sample_rate, const char* item) {
  if (g_running) return -1;
  g_running = true;
  const host::WebItem* opened = host::find_web_item(item);
  const int status = run_once(no_music != 0, sample_rate,
                              opened ? host::item_keys(*opened) : std::vector<host::KeyStroke>{});
  g_running = false;
  return status;
}

EMSCRIPTEN_KEEPALIVE const char* velmar_console_text() { return g_console_text.c_str(); }

// Whether an address's fragment names an item.
EMSCRIPTEN_KEEPALIVE int velmar_item_known(const char* name) {
  return host::find_web_item(name) != nullptr ? 1 : 0;
}

// How a run that returned `exit_code` ended, in a sentence for the page.
EMSCRIPTEN_KEEPALIVE const char* velmar_ending(int exit_code) {
  static std::string words;
  words = host::ending_words(exit_code);
  return words.c_str();
}

// mods: bit 0 Ctrl, bit 1 Alt, bit 2 Meta. Returns 1 when the page should
// prevent the browser's default action for the key.
EMSCRIPTEN_KEEPALIVE int velmar_key(const char* code, int down, int mods) {
  if (down == 0) {
    g_frontend.key_up(code);
    return 0;
  }
  const host::DomKeyboard::Modifiers m{(mods & 1) != 0, (mods & 2) != 0, (mods & 4) != 0};
  return g_frontend.key_down(code, m) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void velmar_release_keys() { g_frontend.release_keys(); }

// The pointer's place over the canvas in 1/65536ths of its width and height.
EMSCRIPTEN_KEEPALIVE void velmar_pointer(int fx, int fy) { g_frontend.pointer_at(fx, fy); }

EMSCRIPTEN_KEEPALIVE void velmar_button(int button, int down) {
  g_frontend.button(button, down != 0);
}

// A tap at a place of the canvas (as velmar_pointer): opens the menu pick
// there, else clicks.
EMSCRIPTEN_KEEPALIVE void velmar_tap(int fx, int fy) { g_frontend.tap(fx, fy); }

// The address changed in a running page: back to the main menu, and on to
// the item it names when it names one ("" or an unknown name: the menu).
EMSCRIPTEN_KEEPALIVE void velmar_route(const char* item) {
  const host::WebItem* to = host::find_web_item(item);
  g_frontend.route(to ? host::item_keys(*to) : std::vector<host::KeyStroke>{});
}

// Ends the run as Ctrl-Break would (the page is going away).
EMSCRIPTEN_KEEPALIVE void velmar_stop() { g_frontend.request_stop(); }

// Where a picture of pic_w x pic_h goes in an area of out_w x out_h device
// pixels (web_fit): x, y, w, h, whether its dots are whole and even, and
// their width and height, into `fit`.
EMSCRIPTEN_KEEPALIVE void velmar_fit(int out_w, int out_h, int pic_w, int pic_h, int* fit) {
  const host::WebFit f = host::fit_web_picture(out_w, out_h, pic_w, pic_h);
  const int values[] = {f.rect.x, f.rect.y, f.rect.w, f.rect.h, f.whole_dots ? 1 : 0,
                        f.dot_w,  f.dot_h};
  std::copy(std::begin(values), std::end(values), fit);
}

}  // extern "C"

int main() { return 0; }
