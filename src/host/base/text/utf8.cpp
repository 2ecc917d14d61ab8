#include "host/base/text/utf8.h"

namespace host {

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

Utf8Step next_utf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const int extra = lead < 0x80           ? 0
                    : (lead >> 5) == 0x6  ? 1
                    : (lead >> 4) == 0xE  ? 2
                    : (lead >> 3) == 0x1E ? 3
                                          : -1;
  if (extra < 0) return {Utf8Step::Kind::kMalformed, 0, 1};
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (size_t k = 1; k <= size_t(extra); ++k) {
    if (k >= bytes.size()) return {Utf8Step::Kind::kIncomplete, 0, k};
    const auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xC0) != 0x80) return {Utf8Step::Kind::kMalformed, 0, k};
    cp = (cp << 6) | (next & 0x3F);
  }
  return {Utf8Step::Kind::kChar, cp, size_t(extra) + 1};
}

Utf8Result decode_utf8(std::string_view bytes) {
  Utf8Result result;
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Step step = next_utf8(bytes.substr(i));
    if (step.kind != Utf8Step::Kind::kChar) {
      result.bad_offset = i;
      return result;
    }
    result.text.push_back(step.cp);
    i += step.length;
  }
  return result;
}

}  // namespace host
