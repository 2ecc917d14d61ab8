#include "page_art.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/text/cp437.h"
#include "host/base/text/utf8.h"

namespace mkscreens {
namespace {

struct Layer {
  int first_line = 0;             // 1-based line of the first row
  std::vector<std::string> rows;  // the text between the bars
};

struct PageSource {
  int blank = -1;
  bool sized = false;
  std::map<char, uint8_t> attrs;
  Layer chars, attr_layer;
};

class Parser {
 public:
  Parser(const TextSource& source, Diagnostic& error) : source_(source), error_(error) {}

  bool fail(int line, const std::string& what) {
    error_ = {source_.path, line, what};
    return false;
  }

  bool parse_hex_byte(const std::string& text, int line, uint8_t& out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 16);
    if (text.empty() || text.size() > 2 || *end != '\0' || v < 0)
      return fail(line, "want a hex byte such as 0F, found \"" + text + "\"");
    out = uint8_t(v);
    return true;
  }

  bool read_layer(size_t& i, Layer& layer, const std::string& name) {
    layer.first_line = int(i + 2);
    for (++i; i < source_.lines.size(); ++i) {
      std::string line = trim_right(source_.lines[i]);
      if (line == "end") return true;
      if (line.size() < 2 || line.front() != '|' || line.back() != '|')
        return fail(int(i + 1),
                    "a row of the " + name + " layer is written |...|, found \"" + line + "\"");
      layer.rows.push_back(line.substr(1, line.size() - 2));
      if (layer.rows.size() > size_t(kPageRows))
        return fail(int(i + 1), "the " + name + " layer has more than 50 rows");
    }
    return fail(layer.first_line - 1, "the " + name + " layer is not closed by \"end\"");
  }

  bool directive(size_t& i) {
    int line_no = int(i + 1);
    std::istringstream words(trim_right(source_.lines[i]));
    std::string word, a, b, extra;
    words >> word >> a >> b >> extra;
    if (word == "size") {
      if (a != "80" || b != "50" || !extra.empty())
        return fail(line_no, "the stored images are \"size 80 50\"");
      page_.sized = true;
      return true;
    }
    if (word == "blank") {
      uint8_t v = 0;
      if (!b.empty()) return fail(line_no, "want \"blank XX\"");
      if (!parse_hex_byte(a, line_no, v)) return false;
      page_.blank = v;
      return true;
    }
    if (word == "attr") {
      if (a.size() != 1 || a[0] == ' ' || a[0] == '|' || !extra.empty())
        return fail(line_no, "want \"attr <letter> <hex>\"");
      if (page_.attrs.count(a[0]))
        return fail(line_no, "attribute letter '" + a + "' declared twice");
      return parse_hex_byte(b, line_no, page_.attrs[a[0]]);
    }
    if (word == "chars") return read_layer(i, page_.chars, "character");
    if (word == "attrs") return read_layer(i, page_.attr_layer, "attribute");
    return fail(line_no, "unknown line \"" + trim_right(source_.lines[i]) + "\"");
  }

  bool read_all() {
    for (size_t i = 0; i < source_.lines.size(); ++i) {
      std::string line = trim_right(source_.lines[i]);
      if (line.empty() || line[0] == ';') continue;
      if (!directive(i)) return false;
    }
    if (!page_.sized) return fail(0, "no \"size 80 50\" line");
    if (page_.blank < 0)
      return fail(0, "no \"blank XX\" line giving the attribute of undrawn cells");
    if (page_.chars.rows.size() != page_.attr_layer.rows.size())
      return fail(page_.attr_layer.first_line,
                  "the attribute layer has " + std::to_string(page_.attr_layer.rows.size()) +
                      " rows, the character layer " + std::to_string(page_.chars.rows.size()));
    return true;
  }

  // Decodes one UTF-8 row into CP437 codes.
  bool decode_chars(const std::string& row, int line, std::vector<uint8_t>& codes) {
    const host::Utf8Result decoded = host::decode_utf8(row);
    if (decoded.bad_offset != std::string_view::npos)
      return fail(line, "bad UTF-8 at byte " + std::to_string(decoded.bad_offset + 2));
    for (char32_t cp : decoded.text) {
      auto code = host::cp437_from_unicode(cp);
      if (!code) {
        std::ostringstream hex;
        hex << std::hex << std::uppercase << uint32_t(cp);
        return fail(line, "cell " + std::to_string(codes.size() + 1) + ": U+" + hex.str() +
                              " is not in code page 437");
      }
      codes.push_back(*code);
    }
    if (codes.size() != size_t(kPageCols))
      return fail(line, "row has " + std::to_string(codes.size()) + " cells, want 80");
    return true;
  }

  bool decode_attrs(const std::string& row, int line, std::vector<uint8_t>& attrs) {
    if (row.size() != size_t(kPageCols))
      return fail(line, "row has " + std::to_string(row.size()) +
                            " cells, want 80 (attribute letters are ASCII)");
    for (size_t col = 0; col < row.size(); ++col) {
      char letter = row[col];
      if (letter == ' ') {
        attrs.push_back(uint8_t(page_.blank));
        continue;
      }
      auto found = page_.attrs.find(letter);
      if (found == page_.attrs.end())
        return fail(line, "cell " + std::to_string(col + 1) + ": attribute letter '" +
                              std::string(1, letter) + "' is not declared by an \"attr\" line");
      attrs.push_back(found->second);
    }
    return true;
  }

  std::optional<PageCells> build() {
    if (!read_all()) return std::nullopt;
    PageCells cells{};
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = uint8_t(page_.blank);
    }
    for (size_t row = 0; row < page_.chars.rows.size(); ++row) {
      std::vector<uint8_t> codes, attrs;
      if (!decode_chars(page_.chars.rows[row], page_.chars.first_line + int(row), codes))
        return std::nullopt;
      if (!decode_attrs(page_.attr_layer.rows[row], page_.attr_layer.first_line + int(row), attrs))
        return std::nullopt;
      for (size_t col = 0; col < size_t(kPageCols); ++col) {
        cells[(row * kPageCols + col) * 2] = codes[col];
        cells[(row * kPageCols + col) * 2 + 1] = attrs[col];
      }
    }
    return cells;
  }

 private:
  const TextSource& source_;
  Diagnostic& error_;
  PageSource page_;
};

}  // namespace

std::optional<PageCells> parse_page_art(const TextSource& source, Diagnostic& error) {
  return Parser(source, error).build();
}

}  // namespace mkscreens
