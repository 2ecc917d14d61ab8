#include "host/base/formats/sauce.h"

#include <algorithm>

#include "host/base/text/cp437.h"
#include "host/base/text/utf8.h"

namespace host {

namespace {

// UTF-8 text as code page 437 bytes, "?" for what the code page lacks.
std::string to_cp437(std::string_view text) {
  std::string out;
  for (char32_t cp : decode_utf8(text).text) out += char(cp437_from_unicode(cp).value_or('?'));
  return out;
}

// A character field: the text, cut to the field, padded with `fill`.
void put_field(uint8_t* at, size_t size, std::string_view text, uint8_t fill) {
  const std::string bytes = to_cp437(text);
  std::fill_n(at, size, fill);
  std::copy_n(bytes.begin(), std::min(bytes.size(), size), at);
}

void put_le(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

std::array<uint8_t, Sauce::kRecordBytes> sauce_record(const Sauce& sauce, uint32_t file_size) {
  std::array<uint8_t, Sauce::kRecordBytes> r{};
  put_field(&r[0], 5, "SAUCE", ' ');
  put_field(&r[5], 2, "00", ' ');
  put_field(&r[7], 35, sauce.title, ' ');
  put_field(&r[42], 20, sauce.author, ' ');
  put_field(&r[62], 20, sauce.group, ' ');
  put_field(&r[82], 8, sauce.date, ' ');
  put_le(&r[90], file_size, 4);
  r[94] = sauce.data_type;
  r[95] = sauce.file_type;
  put_le(&r[96], sauce.width, 2);
  put_le(&r[98], sauce.lines, 2);
  r[104] = 0;  // no comment block
  r[105] = sauce.flags;
  put_field(&r[106], 22, sauce.font, 0);
  r[127] = 0;  // the font name always ends in a zero byte
  return r;
}

std::string with_sauce(std::string_view data, const Sauce& sauce) {
  const auto record = sauce_record(sauce, uint32_t(data.size()));
  std::string out(data);
  out += char(Sauce::kEndOfFile);
  out.append(record.begin(), record.end());
  return out;
}

}  // namespace host
