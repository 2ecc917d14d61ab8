#include "host/pc/input/key_script.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/base/files/input_file.h"
#include "host/pc/input/pc_keys.h"

namespace host {

namespace {

bool parse_number(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0';
}

bool parse_int(const std::string& s, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || !end || *end != '\0' || v < -1000 || v > 1000) return false;
  out = int(v);
  return true;
}

// One "<...>" token without its brackets: its action, or an error.
std::variant<ScriptAction, std::string> parse_bracketed(const std::string& body) {
  std::istringstream in(body);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return std::string("empty <>");
  const std::string& head = words[0];
  if (words.size() == 1) {
    if (head == "lt") return stroke(0x33, false, held::kShift);
    if (head == "Ctrl-Break") return stroke(scan::kScrollLock, true, held::kCtrl);
    if (auto k = named_key(head)) return stroke(k->scan, k->extended);
  }
  if (head == "wait" && words.size() == 2) {
    double s;
    if (!parse_number(words[1], s) || !std::isfinite(s) || s < 0 || s > kMaxWaitSeconds) {
      return "<wait S> needs a number of seconds from 0 to " +
             std::to_string(int(kMaxWaitSeconds)) + ", not '" + escaped(words[1]) + "'";
    }
    return WaitAction{s};
  }
  static const std::pair<const char*, SnapAction::Kind> kSnaps[] = {
      {"snap", SnapAction::Kind::kText},
      {"dac", SnapAction::Kind::kDac},
      {"info", SnapAction::Kind::kInfo},
      {"shot", SnapAction::Kind::kShot}};
  for (const auto& [name, kind] : kSnaps) {
    if (head == name && words.size() == 2) return SnapAction{kind, words[1]};
  }
  if (head == "mouse" && words.size() == 3) {
    MouseMove m;
    if (!parse_int(words[1], m.dx) || !parse_int(words[2], m.dy)) {
      return std::string("<mouse DX DY> needs two whole numbers");
    }
    return m;
  }
  if (head == "click" && words.size() == 2 && (words[1] == "left" || words[1] == "right")) {
    return MouseClick{words[1] == "left" ? 0 : 1};
  }
  return "unknown token <" + escaped(body) + ">";
}

}  // namespace

std::optional<ScriptAction> KeyScriptReader::next() {
  while (at_ < text_.size() && error_.empty()) {
    const size_t i = at_;
    const unsigned char c = static_cast<unsigned char>(text_[i]);
    if (std::isspace(c)) {
      ++at_;
      continue;
    }
    if (c == '<') {
      const size_t close = text_.find('>', i);
      if (close == std::string_view::npos) {
        error_ = "unterminated '<' at offset " + std::to_string(i);
        return std::nullopt;
      }
      auto parsed = parse_bracketed(std::string(text_.substr(i + 1, close - i - 1)));
      if (auto* error = std::get_if<std::string>(&parsed)) {
        error_ = *error;
        return std::nullopt;
      }
      at_ = close + 1;
      return std::get<ScriptAction>(std::move(parsed));
    }
    auto key = key_for_char(char32_t(c));
    if (!key || c == '\t' || c == '\r' || c == '\n') {
      error_ = "no key types '" + escaped(std::string(1, char(c))) + "' (offset " +
               std::to_string(i) + ")";
      return std::nullopt;
    }
    ++at_;
    return stroke(key->scan, false, key->shift ? held::kShift : 0);
  }
  return std::nullopt;
}

ParsedScript parse_key_script(const std::string& text) {
  ParsedScript result;
  KeyScriptReader reader(text);
  while (auto action = reader.next()) result.actions.push_back(std::move(*action));
  result.error = reader.error();
  return result;
}

}  // namespace host
