#include "host/base/text/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>
#include <vector>

#include "host/base/text/utf8.h"

namespace host {
namespace {

// Codes the magazine's pages, boxes and menus draw, with the Unicode
// character of the standard code page 437 table.
struct Glyph {
  uint8_t code;
  char32_t unicode;
};
constexpr Glyph kMagazineGlyphs[] = {
    {0x10, 0x25BA}, {0x11, 0x25C4}, {0x18, 0x2191}, {0x19, 0x2193}, {0x1A, 0x2192}, {0x1B, 0x2190},
    {0x1E, 0x25B2}, {0x1F, 0x25BC}, {0x01, 0x263A}, {0x02, 0x263B}, {0x03, 0x2665}, {0x07, 0x2022},
    {0x7F, 0x2302}, {0xB0, 0x2591}, {0xB1, 0x2592}, {0xB2, 0x2593}, {0xDB, 0x2588}, {0xDC, 0x2584},
    {0xDD, 0x258C}, {0xDE, 0x2590}, {0xDF, 0x2580}, {0xFE, 0x25A0}, {0xEB, 0x03B4}, {0xB3, 0x2502},
    {0xC4, 0x2500}, {0xDA, 0x250C}, {0xBF, 0x2510}, {0xC0, 0x2514}, {0xD9, 0x2518}, {0xC3, 0x251C},
    {0xB4, 0x2524}, {0xC2, 0x252C}, {0xC1, 0x2534}, {0xC5, 0x253C}, {0xBA, 0x2551}, {0xCD, 0x2550},
    {0xC9, 0x2554}, {0xBB, 0x2557}, {0xC8, 0x255A}, {0xBC, 0x255D}, {0xCC, 0x2560}, {0xB9, 0x2563},
    {0xCB, 0x2566}, {0xCA, 0x2569}, {0xCE, 0x256C}, {0xD5, 0x2552}, {0xB8, 0x2555}, {0xD4, 0x2558},
    {0xBE, 0x255B}, {0xD6, 0x2553}, {0xB7, 0x2556}, {0xD3, 0x2559}, {0xBD, 0x255C}, {0xC6, 0x255E},
    {0xB5, 0x2561}, {0xC7, 0x255F}, {0xB6, 0x2562}, {0xD1, 0x2564}, {0xCF, 0x2567}, {0xD2, 0x2565},
    {0xD0, 0x2568}, {0xD8, 0x256A}, {0xD7, 0x256B}, {0xF9, 0x2219}, {0xFA, 0x00B7},
};

TEST(Cp437, MagazineGlyphsMatchTheStandardTable) {
  for (const Glyph& g : kMagazineGlyphs) {
    EXPECT_EQ(cp437_to_unicode(g.code), g.unicode) << "code " << std::hex << int(g.code);
  }
}

TEST(Cp437, AllCodesHaveDistinctGlyphsAndOnlyTheBlanksAreSpaces) {
  std::set<char32_t> seen;
  for (int code = 1; code < 0xFF; ++code) {
    char32_t u = cp437_to_unicode(uint8_t(code));
    EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) << "control at " << code;
    EXPECT_TRUE(seen.insert(u).second) << "duplicate glyph at " << code;
  }
  EXPECT_EQ(cp437_to_unicode(0x00), U' ');
  EXPECT_EQ(cp437_to_unicode(0xFF), U' ');
  EXPECT_EQ(seen.size(), 254u);
}

// glibc's own IBM437 converter is an independent copy of the standard table
// for the printable range (it maps 00h-1Fh and 7Fh to C0 controls instead).
TEST(Cp437, PrintableRangeAgreesWithTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == iconv_t(-1)) GTEST_SKIP() << "no IBM437 converter on this system";
  for (int code = 0x20; code < 0xFF; ++code) {
    if (code == 0x7F) continue;
    char in = char(code);
    char32_t out = 0;
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(&out);
    size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &in_left, &outp, &out_left), size_t(-1)) << code;
    EXPECT_EQ(cp437_to_unicode(uint8_t(code)), out) << "code " << std::hex << code;
  }
  iconv_close(cd);
}

TEST(Cp437, Utf8Encoding) {
  struct Case {
    char32_t cp;
    std::string bytes;
  };
  const Case cases[] = {
      {U'A', "A"},
      {0x00E9, "\xC3\xA9"},
      {0x07FF, "\xDF\xBF"},
      {0x2500, "\xE2\x94\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    std::string s;
    append_utf8(s, c.cp);
    EXPECT_EQ(s, c.bytes) << std::hex << uint32_t(c.cp);
  }
  EXPECT_EQ(cp437_utf8(0xC4), "\xE2\x94\x80");
  EXPECT_EQ(cp437_utf8(0x10), "\xE2\x96\xBA");
  EXPECT_EQ(cp437_utf8('A'), "A");
}

// Every code point that leads to a code, for a console font's table: the
// glyph, then the look-alikes; the blank 00h stands for none.
TEST(Cp437, UnicodeFormsAreWhatLeadsBackToTheCode) {
  const struct {
    uint8_t code;
    std::vector<char32_t> forms;
  } cases[] = {
      {0x00, {}},       {0x20, {U' '}},           {0x41, {U'A'}},   {0xFF, {0x00A0}},
      {0xB0, {0x2591}}, {0xE1, {0x00DF, 0x03B2}}, {0x01, {0x263A}}, {0xEA, {0x03A9, 0x2126}},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_unicode_forms(c.code), c.forms) << int(c.code);
  for (int code = 0; code < 256; ++code) {
    for (char32_t cp : cp437_unicode_forms(uint8_t(code))) {
      EXPECT_EQ(cp437_from_unicode(cp), code) << std::hex << uint32_t(cp);
    }
  }
}

}  // namespace
}  // namespace host

namespace {

TEST(Cp437FromUnicode, EveryGlyphLeadsBackToItsCode) {
  for (int code = 1; code < 0xFF; ++code) {
    const auto back = host::cp437_from_unicode(host::cp437_to_unicode(uint8_t(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_EQ(host::cp437_from_unicode(0x00A0), 0xFF);
  EXPECT_EQ(host::cp437_from_unicode(0x03B2), 0xE1);  // beta typed for sharp s
  EXPECT_EQ(host::cp437_from_unicode(U' '), 0x20);
  EXPECT_FALSE(
      host::cp437_from_unicode(0x20AC).has_value());  // the euro sign is not in the code page
}

TEST(Cp437FromUnicode, Utf8DecodingFindsTheFirstBadByte) {
  EXPECT_EQ(host::decode_utf8("a\xE2\x94\x80z").text, std::u32string(U"a\u2500z"));
  EXPECT_EQ(host::decode_utf8("ab\xE2\x94").bad_offset, 2u);
  EXPECT_EQ(host::decode_utf8("\xFFx").bad_offset, 0u);
  EXPECT_EQ(host::decode_utf8("").bad_offset, std::string_view::npos);
}

// One step tells a sequence that needs more bytes (the terminal waits for
// them) from one that can never be a character (skipped).
TEST(Utf8, EachStepIsACharacterAnUnfinishedOneOrBytesToSkip) {
  using Kind = host::Utf8Step::Kind;
  struct Case {
    std::string_view bytes;
    Kind kind;
    char32_t cp;
    size_t length;
  };
  const Case cases[] = {
      {"az", Kind::kChar, U'a', 1},
      {"\xE2\x94\x80", Kind::kChar, 0x2500, 3},
      {"\xF0\x9F\x98\x80", Kind::kChar, 0x1F600, 4},
      {"\xE2\x94", Kind::kIncomplete, 0, 2},
      {"\xF0", Kind::kIncomplete, 0, 1},
      {"\xE2x", Kind::kMalformed, 0, 1},
      {"\xE2\x94x", Kind::kMalformed, 0, 2},
      {"\x80", Kind::kMalformed, 0, 1},
      {"\xFF", Kind::kMalformed, 0, 1},
  };
  for (const Case& c : cases) {
    const host::Utf8Step step = host::next_utf8(c.bytes);
    EXPECT_EQ(step.kind, c.kind) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(step.length, c.length) << testing::PrintToString(std::string(c.bytes));
    if (c.kind == Kind::kChar) {
      EXPECT_EQ(step.cp, c.cp);
    }
  }
}

}  // namespace
