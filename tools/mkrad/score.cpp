#include "score.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace mkrad {
namespace {

struct EffectName {
  char letter;
  uint8_t number;
  int max_param;
};

// Effect letters of the score and the module's effect numbers. Slide speeds
// stop at 127 because the player keeps them as signed bytes; volume slides
// use 1..49 (softer) and 51..99 (louder).
constexpr EffectName kEffects[] = {
    {'u', 1, 127},   // portamento up: pitch steps per tick
    {'d', 2, 127},   // portamento down: pitch steps per tick
    {'g', 3, 127},   // tone slide (glide) towards the cell's note
    {'k', 5, 99},    // volume slide while the earlier glide goes on
    {'s', 10, 99},   // volume slide
    {'v', 12, 64},   // set volume, 0 silent to 63 loudest (64 counts as 63)
    {'j', 13, 63},   // jump to a line of the next order entry
    {'f', 15, 255},  // set speed, ticks per line
};

// Semitone names in the module's note order: note 1 is C#, note 12 is C.
constexpr const char* kNoteNames[] = {"C#", "D-", "D#", "E-", "F-", "F#",
                                      "G-", "G#", "A-", "A#", "B-", "C-"};

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> split_words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A comment starts with '#' at the start of a line or after a blank, so the
// sharp in a note name such as "C#5" is not taken for one.
std::string strip_comment(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) return s.substr(0, i);
  }
  return s;
}

std::optional<int> to_int(const std::string& s) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return std::stoi(s);
}

const EffectName* find_effect(const std::string& token) {
  if (token.size() < 2 || !to_int(token.substr(1))) return nullptr;
  for (const EffectName& e : kEffects) {
    if (e.letter == token[0]) return &e;
  }
  return nullptr;
}

bool looks_like_effect(const std::string& token) {
  return token.size() >= 2 && std::islower(static_cast<unsigned char>(token[0])) &&
         to_int(token.substr(1)).has_value();
}

// Real pitch names: C#n to Bn are notes 1 to 11 of block n; Cn is note 12 of
// block n-1, because the chip's F-number 686 in block n-1 sounds that C.
std::optional<std::pair<int, int>> parse_note_name(const std::string& t) {
  if (t.size() != 3 || !std::isdigit(static_cast<unsigned char>(t[2]))) return std::nullopt;
  const std::string name = t.substr(0, 2);
  const int octave = t[2] - '0';
  for (int n = 1; n <= 12; ++n) {
    if (name != kNoteNames[n - 1]) continue;
    const int block = n == 12 ? octave - 1 : octave;
    if (block < 0 || block > 7) return std::nullopt;
    return std::make_pair(n, block);
  }
  return std::nullopt;
}

struct OperatorFields {
  std::map<std::string, int> numbers;
  bool tremolo = false, vibrato = false, hold = false, ksr = false;
};

class Parser {
 public:
  explicit Parser(const std::string& text) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines_.push_back(l);
    }
  }

  ParseResult run() {
    for (index_ = 0; index_ < lines_.size() && ok(); ++index_) statement();
    if (ok()) finish_instrument();
    if (ok()) check_whole();
    if (!ok()) return {std::nullopt, error_};
    return {score_, {}};
  }

 private:
  bool ok() const { return error_.rule.empty(); }
  int line_no() const { return static_cast<int>(index_) + 1; }
  void fail(const std::string& rule) { fail_at(line_no(), rule); }
  void fail_at(int line, const std::string& rule) {
    if (ok()) error_ = {line, rule};
  }

  void statement() {
    const std::vector<std::string> w = split_words(strip_comment(lines_[index_]));
    if (w.empty()) return;
    if (w[0] == "modulator" || w[0] == "carrier" || w[0] == "channel") return instrument_line(w);
    finish_instrument();
    if (!ok()) return;
    if (w[0] == "speed") return speed(w);
    if (w[0] == "size") return size(w);
    if (w[0] == "description") return description(w);
    if (w[0] == "instrument") return instrument(w);
    if (w[0] == "order") return order(w);
    if (w[0] == "pattern") return pattern(w);
    fail("unknown statement \"" + w[0] + "\"");
  }

  std::optional<int> number(const std::vector<std::string>& w, size_t i, int lo, int hi,
                            const std::string& what) {
    std::optional<int> v = i < w.size() ? to_int(w[i]) : std::nullopt;
    if (!v || *v < lo || *v > hi) {
      fail(what + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi));
      return std::nullopt;
    }
    return v;
  }

  void speed(const std::vector<std::string>& w) {
    if (auto v = number(w, 1, 0, 31, "speed (ticks per line, 5 bits)")) score_.speed = *v;
  }

  void size(const std::vector<std::string>& w) {
    if (auto v = number(w, 1, 18, 65535, "size (bytes of the module)")) {
      score_.size = static_cast<size_t>(*v);
      score_.size_line = line_no();
    }
  }

  // "description", then lines "> text", then "end". Lines are joined with
  // byte $01, the format's line break; the text may hold printable ASCII only.
  void description(const std::vector<std::string>& w) {
    if (w.size() != 1) return fail("\"description\" stands alone on its line");
    if (score_.description) return fail("the score has one description");
    std::string text;
    bool first = true;
    for (++index_; index_ < lines_.size(); ++index_) {
      const std::string l = lines_[index_];
      if (trim(strip_comment(l)) == "end") break;
      const std::string t = trim(l);
      if (t.empty() || t[0] != '>') return fail("description lines start with '>'");
      std::string body = t.substr(1);
      if (!body.empty() && body[0] == ' ') body.erase(0, 1);
      for (char c : body) {
        if (c < 0x20 || c > 0x7E) return fail("description text is printable ASCII only");
      }
      if (!first) text += '\x01';
      text += body;
      first = false;
    }
    if (index_ >= lines_.size()) return fail_at(line_no() - 1, "description has no \"end\"");
    score_.description = text;
  }

  void instrument(const std::vector<std::string>& w) {
    if (w.size() != 3) return fail("write \"instrument NUMBER NAME\"");
    auto n = number(w, 1, 1, kMaxInstrument, "instrument number");
    if (!n) return;
    const std::string& name = w[2];
    if (!std::isalpha(static_cast<unsigned char>(name[0])) || looks_like_effect(name))
      return fail("instrument name \"" + name +
                  "\" must start with a letter and not look like an effect");
    for (const Instrument& i : score_.instruments) {
      if (i.number == *n) return fail("instrument " + std::to_string(*n) + " is defined twice");
      if (i.name == name) return fail("instrument name \"" + name + "\" is used twice");
    }
    current_ = Instrument{*n, name, {}};
    current_line_ = line_no();
    have_mod_ = have_car_ = have_chan_ = false;
  }

  void instrument_line(const std::vector<std::string>& w) {
    if (!current_) return fail("\"" + w[0] + "\" belongs inside an instrument");
    if (w[0] == "channel") return channel_line(w);
    std::optional<std::array<uint8_t, 5>> op = operator_line(w);
    if (!op) return;
    const bool mod = w[0] == "modulator";
    bool& have = mod ? have_mod_ : have_car_;
    if (have) return fail("instrument has one " + w[0] + " line");
    have = true;
    // Bytes 0..7 pair carrier (even) with modulator (odd); 9 and 10 are the
    // carrier's and the modulator's waveform.
    const int k = mod ? 1 : 0;
    for (int g = 0; g < 4; ++g) current_->bytes[2 * g + k] = (*op)[g];
    current_->bytes[mod ? 10 : 9] = (*op)[4];
  }

  // Register values of one operator: $20, $40, $60, $80, $E0.
  std::optional<std::array<uint8_t, 5>> operator_line(const std::vector<std::string>& w) {
    static const std::map<std::string, int> kMax = {{"mult", 15},  {"level", 63},   {"attack", 15},
                                                    {"decay", 15}, {"sustain", 15}, {"release", 15},
                                                    {"wave", 3},   {"ksl", 3}};
    OperatorFields f;
    for (size_t i = 1; i < w.size(); ++i) {
      const std::string& t = w[i];
      if (t == "tremolo")
        f.tremolo = true;
      else if (t == "vibrato")
        f.vibrato = true;
      else if (t == "hold")
        f.hold = true;
      else if (t == "ksr")
        f.ksr = true;
      else if (!operator_field(t, kMax, f))
        return std::nullopt;
    }
    for (const char* need : {"mult", "level", "attack", "decay", "sustain", "release"}) {
      if (!f.numbers.count(need)) {
        fail(w[0] + " needs " + need + "=N");
        return std::nullopt;
      }
    }
    auto get = [&](const char* k) { return f.numbers.count(k) ? f.numbers[k] : 0; };
    std::array<uint8_t, 5> r{};
    r[0] = static_cast<uint8_t>(f.tremolo << 7 | f.vibrato << 6 | f.hold << 5 | f.ksr << 4 |
                                get("mult"));
    r[1] = static_cast<uint8_t>(get("ksl") << 6 | get("level"));
    r[2] = static_cast<uint8_t>(get("attack") << 4 | get("decay"));
    r[3] = static_cast<uint8_t>(get("sustain") << 4 | get("release"));
    r[4] = static_cast<uint8_t>(get("wave"));
    return r;
  }

  bool operator_field(const std::string& t, const std::map<std::string, int>& max,
                      OperatorFields& f) {
    const size_t eq = t.find('=');
    const std::string key = t.substr(0, eq);
    auto m = max.find(key);
    if (eq == std::string::npos || m == max.end()) {
      fail("unknown operator field \"" + t + "\"");
      return false;
    }
    std::optional<int> v = to_int(t.substr(eq + 1));
    if (!v || *v > m->second) {
      fail(key + " must be a number from 0 to " + std::to_string(m->second));
      return false;
    }
    if (f.numbers.count(key)) {
      fail(key + " is given twice");
      return false;
    }
    f.numbers[key] = *v;
    return true;
  }

  // "channel fm feedback=N" or "channel additive feedback=N": register $C0.
  void channel_line(const std::vector<std::string>& w) {
    if (have_chan_) return fail("instrument has one channel line");
    if (w.size() != 3 || (w[1] != "fm" && w[1] != "additive") || w[2].rfind("feedback=", 0) != 0)
      return fail("write \"channel fm|additive feedback=N\"");
    std::optional<int> fb = to_int(w[2].substr(9));
    if (!fb || *fb > 7) return fail("feedback must be a number from 0 to 7");
    current_->bytes[8] = static_cast<uint8_t>(*fb << 1 | (w[1] == "additive" ? 1 : 0));
    have_chan_ = true;
  }

  void finish_instrument() {
    if (!current_) return;
    if (!have_mod_ || !have_car_ || !have_chan_)
      return fail_at(current_line_, "instrument needs a modulator, a carrier and a channel line");
    score_.instruments.push_back(*current_);
    std::sort(score_.instruments.begin(), score_.instruments.end(),
              [](const Instrument& a, const Instrument& b) { return a.number < b.number; });
    current_.reset();
  }

  void order(const std::vector<std::string>& w) {
    if (!score_.order.empty()) return fail("the score has one order list");
    if (w.size() < 2 || w.size() > 256) return fail("the order list holds 1 to 255 entries");
    for (size_t i = 1; i < w.size(); ++i) {
      const bool jump = w[i][0] == '>';
      std::optional<int> v = to_int(jump ? w[i].substr(1) : w[i]);
      if (!v || *v > (jump ? 127 : kMaxPattern))
        return fail("order entry \"" + w[i] + "\" is neither a pattern 0..31 nor >POSITION");
      score_.order.push_back(static_cast<uint8_t>(jump ? 0x80 | *v : *v));
    }
    order_line_ = line_no();
  }

  void pattern(const std::vector<std::string>& w) {
    if (w.size() < 2 || w.size() > 3) return fail("write \"pattern NUMBER [NAME]\"");
    auto n = number(w, 1, 0, kMaxPattern, "pattern number");
    if (!n) return;
    for (const Pattern& p : score_.patterns) {
      if (p.number == *n) return fail("pattern " + std::to_string(*n) + " is defined twice");
    }
    Pattern p{*n, w.size() == 3 ? w[2] : "", {}};
    int last = -1;
    for (++index_; index_ < lines_.size() && ok(); ++index_) {
      const std::string l = trim(strip_comment(lines_[index_]));
      if (l.empty()) continue;
      if (l == "end") break;
      row(l, last, p);
    }
    if (!ok()) return;
    if (index_ >= lines_.size()) return fail_at(line_no() - 1, "pattern has no \"end\"");
    score_.patterns.push_back(p);
    std::sort(score_.patterns.begin(), score_.patterns.end(),
              [](const Pattern& a, const Pattern& b) { return a.number < b.number; });
  }

  // "LL | cell | cell ..." with up to nine cells, channel 0 first.
  void row(const std::string& l, int& last, Pattern& p) {
    std::vector<std::string> fields;
    std::string cur;
    for (char c : l) {
      if (c == '|')
        fields.push_back(cur), cur.clear();
      else
        cur += c;
    }
    fields.push_back(cur);
    std::optional<int> line = to_int(trim(fields[0]));
    if (!line || *line >= kLines) return fail("a row starts with its line number 00 to 63");
    if (*line <= last) return fail("line numbers increase within a pattern");
    last = *line;
    while (fields.size() > 1 && trim(fields.back()).empty()) fields.pop_back();
    if (fields.size() - 1 > static_cast<size_t>(kChannels)) return fail("a row has nine channels");
    Row r{*line, {}};
    bool any = false;
    for (size_t c = 1; c < fields.size() && ok(); ++c) {
      r.cells[c - 1] = cell(trim(fields[c]));
      any = any || r.cells[c - 1].used;
    }
    if (any) p.rows.push_back(r);
  }

  Cell cell(const std::string& text) {
    Cell c;
    std::vector<std::string> t = split_words(text);
    if (t.empty()) return c;
    size_t i = 0;
    if (t[0] == "..." || t[0] == "---") {
      ++i;
    } else if (t[0] == "off") {
      c.note = kNoteOff, ++i;
    } else if (auto n = parse_note_name(t[0])) {
      c.note = static_cast<uint8_t>(n->first), c.block = static_cast<uint8_t>(n->second), ++i;
    } else if (t[0].size() == 3 && std::isupper(static_cast<unsigned char>(t[0][0]))) {
      fail("note \"" + t[0] + "\" is not one the chip can play (C1 to C8, blocks 0 to 7)");
      return c;
    } else {
      fail("a cell starts with its note: a name such as A-4 or C#5, \"off\" or \"...\"");
      return c;
    }
    if (i < t.size() && !find_effect(t[i])) {
      if (t[i] != "." && !instrument_of(t[i], c)) return c;
      ++i;
    }
    if (i < t.size()) effect_of(t[i++], c);
    if (ok() && i < t.size()) fail("unexpected \"" + t[i] + "\" in a cell");
    if (ok() && c.instrument && c.note == 0)
      fail("an instrument needs a note or \"off\" in its cell");
    c.used = c.note != 0 || c.effect != 0;
    return c;
  }

  bool instrument_of(const std::string& name, Cell& c) {
    for (const Instrument& i : score_.instruments) {
      if (i.name == name) {
        c.instrument = static_cast<uint8_t>(i.number);
        return true;
      }
    }
    fail("instrument \"" + name + "\" is not defined above");
    return false;
  }

  void effect_of(const std::string& t, Cell& c) {
    const EffectName* e = find_effect(t);
    if (!e) return fail("effect \"" + t + "\" is not one of u d g k s v j f followed by a number");
    const int p = *to_int(t.substr(1));
    if (p > e->max_param)
      return fail(std::string("effect ") + e->letter + " takes 0 to " +
                  std::to_string(e->max_param));
    c.effect = e->number;
    c.param = static_cast<uint8_t>(p);
  }

  void check_whole() {
    if (score_.order.empty()) return fail_at(0, "the score needs an order list");
    const size_t n = score_.order.size();
    for (size_t i = 0; i < n; ++i) {
      const uint8_t e = score_.order[i];
      if (e & 0x80) {
        if ((e & 0x7F) >= n)
          return fail_at(order_line_, "a jump entry names a position past the order list");
        continue;
      }
      auto it = std::find_if(score_.patterns.begin(), score_.patterns.end(),
                             [&](const Pattern& p) { return p.number == e; });
      if (it == score_.patterns.end())
        return fail_at(order_line_,
                       "order entry " + std::to_string(e) + " names no pattern of the score");
    }
    for (size_t start = 0; start < n; ++start) {
      size_t pos = start, steps = 0;
      while ((score_.order[pos] & 0x80) && steps++ <= n) pos = score_.order[pos] & 0x7F;
      if (steps > n)
        return fail_at(order_line_, "jump entries of the order list form a loop with no pattern");
    }
  }

  std::vector<std::string> lines_;
  size_t index_ = 0;
  Score score_;
  ScoreError error_;
  std::optional<Instrument> current_;
  int current_line_ = 0;
  int order_line_ = 0;
  bool have_mod_ = false, have_car_ = false, have_chan_ = false;
};

}  // namespace

ParseResult parse_score(const std::string& text) { return Parser(text).run(); }

}  // namespace mkrad
