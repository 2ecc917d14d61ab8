#pragma once
// SAUCE, the scene's metadata record (version 00), put after a file's own
// bytes behind an end-of-file mark (1Ah), so that viewers and archive tools
// show a title, an author and how to draw the file. The record is exactly
// 128 bytes, numbers little-endian, character fields in code page 437
// padded with spaces, the font name padded with zero bytes:
//
//   Offset  Size  Field
//   0       5     ID "SAUCE"
//   5       2     version "00"
//   7       35    title
//   42      20    author
//   62      20    group
//   82      8     date CCYYMMDD
//   90      4     file size: the bytes before the end-of-file mark
//   94      1     data type (1: character)
//   95      1     file type (1: ANSi)
//   96      2     TInfo1: width in characters
//   98      2     TInfo2: number of lines
//   100     4     TInfo3, TInfo4: 0
//   104     1     comment lines: 0 (no comment block)
//   105     1     flags: bit 0 non-blink (iCE colours), bits 1-2 letter
//                 spacing (10b: 9 dots), bits 3-4 aspect ratio (01b: the
//                 legacy display's tall pixels)
//   106     22    TInfoS: font name, "IBM VGA"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct Sauce {
  static constexpr size_t kRecordBytes = 128;
  static constexpr uint8_t kEndOfFile = 0x1A;
  static constexpr uint8_t kNineDotFont = 0x04;   // letter spacing 10b
  static constexpr uint8_t kLegacyAspect = 0x08;  // aspect ratio 01b

  std::string title;   // UTF-8; kept to 35 code page 437 characters
  std::string author;  // 20
  std::string group;   // 20
  std::string date;    // "19960801"
  uint8_t data_type = 1;
  uint8_t file_type = 1;
  uint16_t width = 80;
  uint16_t lines = 0;
  uint8_t flags = kNineDotFont | kLegacyAspect;
  std::string font = "IBM VGA";
};

// The 128-byte record for a file whose own bytes number `file_size`. A
// character the code page has no glyph for is written as "?".
std::array<uint8_t, Sauce::kRecordBytes> sauce_record(const Sauce& sauce, uint32_t file_size);

// `data`, the end-of-file mark and the record.
std::string with_sauce(std::string_view data, const Sauce& sauce);

}  // namespace host
