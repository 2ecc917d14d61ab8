// libFuzzer target for the terminal input decoder: the bytes a terminal
// sends, in reads of any size with pauses between them, so that the
// escape-sequence time-out path is driven by the input as well.
//
// The input is records: a header byte (low 6 bits: how many bytes follow,
// top 2 bits: the pause after them, 0, 50, 100 or 150 ms), then the bytes.
// After each record the decoder is fed them and asked to expire what has
// waited long enough. Fails (aborts) on a crash, a sanitizer report, or a
// broken promise of the decoder:
//  - every make code it sends is followed by its break code in the same
//    batch, and no break comes without its make;
//  - a mouse button is reported down only when up, up only when down;
//  - a time-out always comes: each one after the last record delivers at
//    least one held item (an Esc, an unfinished character), so after as
//    many time-outs as there were bytes nothing is held;
//  - the deadline it gives is never before the last feed.
//
//   terminal_input_fuzz -max_len=4096 -timeout=5 CORPUS_DIR SEED_DIR

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "host/pc/input/input_sink.h"
#include "host/pc/input/pc_keys.h"
#include "host/pc/terminal/terminal_input.h"

namespace {

using Clock = host::TerminalInput::Clock;

void check_that(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "terminal_input_fuzz: %s\n", what);
  std::abort();
}

class CheckingSink : public host::InputSink {
 public:
  void scan_codes(std::span<const uint8_t> bytes) override {
    std::array<int, 2 * 128> held{};  // by (extended, code)
    bool extended = false;
    for (uint8_t b : bytes) {
      if (b == host::scan::kExtendedPrefix) {
        extended = true;
        continue;
      }
      const size_t key = size_t(extended) * 128 + (b & 0x7F);
      extended = false;
      if (b & host::scan::kBreakBit) {
        check_that(held[key] > 0, "a break code without its make");
        --held[key];
      } else {
        ++held[key];
      }
    }
    check_that(!extended, "an extended prefix at the end of a batch");
    for (int n : held) check_that(n == 0, "a make code without its break");
  }
  void mouse_motion(int dx, int dy) override {
    check_that(dx % pc::Mouse::kUnitsPerCell == 0 && dy % pc::Mouse::kUnitsPerCell == 0,
               "a motion that is not whole cells");
  }
  void mouse_button(int button, bool down) override {
    check_that(button == 0 || button == 1, "a button other than left and right");
    check_that(down_[size_t(button)] != down, "a button reported twice in the same state");
    down_[size_t(button)] = down;
  }
  void request_break() override {}

 private:
  std::array<bool, 2> down_{};
};

constexpr std::array<int, 4> kPauseMs{0, 50, 100, 150};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::TerminalInput input;
  CheckingSink sink;
  Clock::time_point now{};  // any start will do: only differences count
  size_t at = 0;
  while (at < size) {
    const uint8_t header = data[at++];
    const size_t n = std::min<size_t>(header & 0x3F, size - at);
    input.feed(std::span(data + at, n), now, sink);
    at += n;
    check_that(input.next_deadline() >= now, "a deadline before the feed");
    now += std::chrono::milliseconds(kPauseMs[header >> 6]);
    input.expire(now, sink);
  }
  for (size_t i = 0; i <= size && input.next_deadline() != Clock::time_point::max(); ++i) {
    now += host::TerminalInput::kEscTimeout;
    input.expire(now, sink);
  }
  check_that(input.next_deadline() == Clock::time_point::max(), "bytes held past every time-out");
  return 0;
}
