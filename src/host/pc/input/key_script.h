#pragma once
// The key script of scripted runs: parsed into actions the session carries
// out one at a time while the program waits for input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/pc/input/pc_keys.h"

namespace host {

// The longest <wait S>: a day is more than any scripted run needs.
inline constexpr double kMaxWaitSeconds = 24 * 3600;

struct WaitAction {
  double seconds = 0;
};
struct SnapAction {
  enum class Kind { kText, kDac, kInfo, kShot } kind = Kind::kText;
  std::string path;
};
struct MouseMove {
  int dx = 0, dy = 0;  // text cells
};
struct MouseClick {
  int button = 0;  // 0 left, 1 right
};

// A key stroke (pc_keys.h): its `press` goes at once, its `release` 30 ms
// later.
using ScriptAction = std::variant<KeyStroke, WaitAction, SnapAction, MouseMove, MouseClick>;

// One lambda per kind of action for std::visit over a ScriptAction:
// std::visit(ActionVisitor{[](const KeyStroke&) {...}, ...}, action).
template <class... F>
struct ActionVisitor : F... {
  using F::operator()...;
};
template <class... F>
ActionVisitor(F...) -> ActionVisitor<F...>;

struct ParsedScript {
  std::vector<ScriptAction> actions;
  std::string error;  // non-empty: the script is malformed
};

ParsedScript parse_key_script(const std::string& text);

// A key script read one action at a time, for a script of any length: what
// it holds is the text and a position, never the actions all at once.
class KeyScriptReader {
 public:
  explicit KeyScriptReader(std::string_view text) : text_(text) {}
  // The next action; nothing at the end of the script or at a malformed
  // token (error() then says what is wrong, and reading stops there).
  std::optional<ScriptAction> next();
  const std::string& error() const { return error_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
  std::string error_;
};

}  // namespace host
