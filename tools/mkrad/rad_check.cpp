#include "rad_check.h"

#include <array>
#include <cstring>

namespace mkrad {
namespace {

class Checker {
 public:
  explicit Checker(const std::vector<uint8_t>& b) : b_(b) {}

  ModuleSummary run() {
    if (!header()) return s_;
    size_t p = description();
    if (p && (p = instruments(p)) && (p = order_list(p))) patterns(p);
    return s_;
  }

 private:
  bool has(size_t at, size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  void error(size_t at, const std::string& m) { s_.problems.push_back({at, m, false}); }
  void warn(size_t at, const std::string& m) { s_.problems.push_back({at, m, true}); }

  bool header() {
    if (!has(0, 18)) return error(0, "shorter than the 18-byte header"), false;
    if (std::memcmp(b_.data(), "RAD ", 4) != 0)
      return error(0, "does not start with \"RAD \""), false;
    if (b_[16] != 0x10) return error(16, "version byte is not $10"), false;
    s_.speed = b_[17] & 0x1F;
    return true;
  }

  // Returns the position after the description, 0 when it runs off the end.
  size_t description() {
    if (!(b_[17] & 0x80)) return 18;
    for (size_t p = 18; p < b_.size(); ++p) {
      if (b_[p] == 0) {
        s_.description_bytes = p - 18 + 1;
        return p + 1;
      }
    }
    error(18, "description has no ending 0 byte");
    return 0;
  }

  size_t instruments(size_t p) {
    for (;;) {
      if (!has(p, 1)) return error(p, "instrument list has no ending 0 byte"), 0;
      const uint8_t n = b_[p];
      if (n == 0) return p + 1;
      if (n > 31) return error(p, "instrument number " + std::to_string(n) + " is above 31"), 0;
      if (!has(p + 1, 11))
        return error(p, "instrument " + std::to_string(n) + " runs past the end"), 0;
      if (defined_[n]) warn(p, "instrument " + std::to_string(n) + " is defined twice");
      defined_[n] = true;
      ++s_.instruments;
      p += 12;
    }
  }

  size_t order_list(size_t p) {
    if (!has(p, 1)) return error(p, "order-list length is missing"), 0;
    const size_t n = b_[p];
    if (n == 0) return error(p, "order list is empty"), 0;
    if (!has(p + 1, n + 64)) return error(p, "order list or pattern table runs past the end"), 0;
    s_.orders = static_cast<int>(n);
    order_ = p + 1;
    for (size_t i = 0; i < n; ++i) order_entry(i, n);
    return p + 1 + n;
  }

  void order_entry(size_t i, size_t n) {
    const uint8_t e = b_[order_ + i];
    if (!(e & 0x80)) {
      if (e > 31)
        error(order_ + i, "order entry names pattern " + std::to_string(e) + ", above 31");
      return;
    }
    size_t pos = i, steps = 0;
    while (b_[order_ + pos] & 0x80) {
      pos = b_[order_ + pos] & 0x7F;
      if (pos >= n) return error(order_ + i, "jump entry leads past the order list");
      if (++steps > n) return error(order_ + i, "jump entries loop without reaching a pattern");
    }
  }

  void patterns(size_t table) {
    for (int k = 0; k < 32; ++k) {
      const size_t at = table + 2 * static_cast<size_t>(k);
      const size_t off = b_[at] | static_cast<size_t>(b_[at + 1]) << 8;
      if (off == 0) continue;
      ++s_.patterns;
      pattern(k, off);
    }
    for (int i = 0; i < s_.orders; ++i) {
      const uint8_t e = b_[order_ + static_cast<size_t>(i)];
      if (e < 32 && (b_[table + 2u * e] | b_[table + 2u * e + 1]) == 0)
        warn(order_ + static_cast<size_t>(i),
             "order entry names pattern " + std::to_string(e) + ", which is empty");
    }
  }

  void pattern(int k, size_t p) {
    const std::string name = "pattern " + std::to_string(k);
    int last_line = -1;
    for (;;) {
      if (!has(p, 1)) return error(p, name + " runs past the end");
      const uint8_t lb = b_[p];
      const int line = lb & 0x7F;
      if (line > 63)
        return error(p, name + ": line number " + std::to_string(line) + " is above 63");
      if (line <= last_line) return error(p, name + ": line numbers do not increase");
      last_line = line;
      p = entries(name, p + 1);
      if (p == 0 || (lb & 0x80)) return;
    }
  }

  // Returns the position after the line's last entry, 0 after an error.
  size_t entries(const std::string& name, size_t p) {
    for (;;) {
      if (!has(p, 3)) return error(p, name + ": channel entry runs past the end"), 0;
      const uint8_t ch = b_[p], note = b_[p + 1], ie = b_[p + 2];
      if ((ch & 0x7F) > 8) return error(p, name + ": channel byte is not 0 to 8"), 0;
      const int n = note & 0x0F;
      if (note != 0 && (n == 0 || n == 13 || n == 14))
        error(p + 1, name + ": note field " + std::to_string(n) + " has no pitch");
      const int inst = (note & 0x80) >> 3 | ie >> 4;
      if (note != 0 && inst != 0 && !defined_[inst])
        warn(p + 2, name + ": instrument " + std::to_string(inst) + " is not defined");
      p += (ie & 0x0F) ? 4 : 3;
      if (!has(p, 0)) return error(p, name + ": effect parameter runs past the end"), 0;
      if (ch & 0x80) return p;
    }
  }

  const std::vector<uint8_t>& b_;
  ModuleSummary s_;
  std::array<bool, 32> defined_{};
  size_t order_ = 0;
};

}  // namespace

bool ModuleSummary::valid() const {
  for (const Problem& p : problems) {
    if (!p.warning) return false;
  }
  return true;
}

ModuleSummary check_module(const std::vector<uint8_t>& bytes) { return Checker(bytes).run(); }

}  // namespace mkrad
