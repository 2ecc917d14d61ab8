#include "soak.h"

#include <unistd.h>

#include <array>
#include <memory>
#include <random>
#include <sstream>

#include "host/pc/input/key_script.h"
#include "pc/pit.h"
#include "pc/vga.h"
#include "rtl/heap.h"
#include "whole_run.h"

namespace testing_support {

namespace {

struct Weighted {
  const char* token;
  int weight;
};

// What a reader does: picks in the menus, paging in the reader, help, the
// odd Esc, a mouse nudge or click, and now and then a long idle.
constexpr std::array<Weighted, 24> kActions{{
    {"<Down>", 12},
    {"<Up>", 8},
    {"<Enter>", 8},
    {"<PgDn>", 10},
    {"<PgUp>", 5},
    {"<Home>", 3},
    {"<End>", 3},
    {"<F1>", 3},
    {"<Esc>", 7},
    {"<Left>", 3},
    {"<Right>", 3},
    {"a", 2},
    {"c", 2},
    {"d", 3},
    {"f", 3},
    {"1", 2},
    {"2", 2},
    {"3", 2},
    {"<mouse 0 2>", 2},
    {"<mouse 0 -2>", 2},
    {"<mouse 3 0>", 1},
    {"<click left>", 2},
    {"<click right>", 1},
    {"x", 1},
}};

int total_weight() {
  int sum = 0;
  for (const Weighted& w : kActions) sum += w.weight;
  return sum;
}

std::string pick(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> d(0, total_weight() - 1);
  int r = d(rng);
  for (const Weighted& w : kActions) {
    if ((r -= w.weight) < 0) return w.token;
  }
  return "<Down>";
}

// One idle in about 150 actions, long enough for the saver now and then.
std::string maybe_idle(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> d(0, 149);
  if (d(rng) != 0) return {};
  std::uniform_int_distribution<int> seconds(5, 130);
  return "<wait " + std::to_string(seconds(rng)) + ">";
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The main menu is up when its pointer (10h) stands in column 28 of one of
// its rows 15 to 21.
bool main_menu_showing(const pc::Machine& m) {
  const uint32_t page = m.vga.text_base();
  for (int row = 15; row <= 21; ++row) {
    if (m.memory.read8(page + uint32_t((row - 1) * 160 + 27 * 2)) == 0x10) return true;
  }
  return false;
}

// Chooses the next action when the program waits for input.
class Reader {
 public:
  Reader(const SoakRun& run, std::string& log) : rng_(run.seed), run_(run), log_(log) {}

  std::vector<host::ScriptAction> next(const pc::Machine& m) {
    std::string tokens;
    if (sent_ < run_.events) {
      tokens = maybe_idle(rng_) + " " + pick(rng_);
      const bool leaves =
          tokens.find("<Esc>") != std::string::npos || tokens.find("right") != std::string::npos;
      if (leaves && main_menu_showing(m)) tokens = "e";
      ++sent_;
    } else if (!finished_) {
      finished_ = true;
      tokens =
          run_.ctrl_break ? "<Ctrl-Break> <Ctrl-Break>" : "<Esc> <Esc> <Esc> <Esc> <Esc> <Esc>";
    }
    log_ += tokens + " ";
    return host::parse_key_script(tokens).actions;
  }

 private:
  std::mt19937_64 rng_;
  SoakRun run_;
  std::string& log_;
  int sent_ = 0;
  bool finished_ = false;
};

}  // namespace

SoakOutcome soak(const SoakRun& run) {
  SoakOutcome outcome;
  outcome.events = run.events;
  auto reader = std::make_shared<Reader>(run, outcome.script);
  TempDir dir;
  constexpr std::array<uint8_t, 9> kHookable{0x08, 0x09, 0x15, 0x1B, 0x1C, 0x16, 0x21, 0x23, 0x33};
  std::array<pc::FarPtr, kHookable.size()> at_power_on{};
  std::vector<std::string> args{"--display=none", "--keys="};
  if (!run.sound) args.push_back("/NOSND");
  RunResult r = run_velmar(
      args,
      [&](pc::Machine& m) {
        for (size_t i = 0; i < kHookable.size(); ++i) at_power_on[i] = m.cpu.vector(kHookable[i]);
      },
      [reader](const pc::Machine& m) { return reader->next(m); });
  outcome.status = r.status;
  std::ostringstream why;
  const bool normal = r.status == 0;
  if (r.status != 0 && r.status != 10 && r.status != 255) why << "exit status " << r.status << "; ";
  if (run.ctrl_break ? r.status != 255 && r.status != 0 : r.status != 0)
    why << "unexpected way out; ";
  if (normal && file_exists(dir.file("DV-MAG.TMP"))) why << "spool file left behind; ";
  if (normal && rtl::MemAvail() != rtl::RuntimeConfig{}.heap_bytes) {
    why << "heap not given back (" << rtl::MemAvail() << " free); ";
  }
  if (r.machine) {
    for (size_t i = 0; i < kHookable.size(); ++i) {
      if (!(r.machine->cpu.vector(kHookable[i]) == at_power_on[i])) {
        why << "vector " << std::hex << int(kHookable[i]) << std::dec << " not given back; ";
      }
    }
    if (r.machine->pit.divisor(0) != 65536) why << "timer not given back; ";
  }
  outcome.failure = why.str();
  return outcome;
}

}  // namespace testing_support
