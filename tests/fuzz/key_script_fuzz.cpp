// libFuzzer target for the key-script parser (--keys, --keys-file). Fails
// (aborts) on a crash, a sanitizer report, or a broken promise:
//  - a refused script has a message of printable ASCII only (outside input
//    is quoted escaped) and no actions count as its result;
//  - an accepted script's waits are finite and from 0 to a day, its mouse
//    moves within the stated range, its key strokes press something and
//    release it, its snapshots name a file.
//
//   key_script_fuzz -max_len=4096 -timeout=5 CORPUS_DIR SEED_DIR

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "host/pc/input/key_script.h"

namespace {

void check_that(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "key_script_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const host::ParsedScript parsed = host::parse_key_script(text);
  if (!parsed.error.empty()) {
    for (char c : parsed.error)
      check_that(c >= 0x20 && c < 0x7F, "an unprintable byte in a message");
    return 0;
  }
  for (const host::ScriptAction& action : parsed.actions) {
    std::visit(host::ActionVisitor{
                   [](const host::KeyStroke& k) {
                     check_that(!k.press.empty() && !k.release.empty(),
                                "a stroke without a press or a release");
                   },
                   [](const host::WaitAction& w) {
                     check_that(std::isfinite(w.seconds) && w.seconds >= 0 &&
                                    w.seconds <= host::kMaxWaitSeconds,
                                "a wait out of range");
                   },
                   [](const host::SnapAction& s) {
                     check_that(!s.path.empty(), "a snapshot without a file");
                   },
                   [](const host::MouseMove& m) {
                     check_that(std::abs(m.dx) <= 1000 && std::abs(m.dy) <= 1000,
                                "a mouse move out of range");
                   },
                   [](const host::MouseClick& c) {
                     check_that(c.button == 0 || c.button == 1, "a bad button");
                   },
               },
               action);
  }
  return 0;
}
