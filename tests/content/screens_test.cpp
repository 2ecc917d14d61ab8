// The stored visuals put to use: Loadfont, the title copy, the end page.

#include "content/screens.h"

#include <fstream>
#include "content/stored_screens.h"
#include "pc/rom_font.h"
#include "pc/vga.h"
#include "rtl/crt.h"

#include "whole_run.h"

namespace {

using testing_support::ProgramTest;

class ScreensTest : public ProgramTest {};

TEST_F(ScreensTest, LoadfontPutsTheGlyphsInTheCharacterGeneratorWithoutAModeSet) {
  rtl::SetMemW(0xB800, 0, 0x1E41);  // a cell a mode set would clear
  content::Loadfont(content::scribble_addr());
  EXPECT_EQ(rtl::MemW(0xB800, 0), 0x1E41);
  const auto& glyphs = m().vga.glyphs();
  for (int code : {0x00, 0x41, 0xB3, 0xDB, 0xFF}) {
    for (int row = 0; row < 16; ++row) {
      ASSERT_EQ(glyphs[size_t(code * 32 + row)],
                content::SCRIBBLE[content::kFontGlyphsOffset + code * 16 + row])
          << code << " row " << row;
    }
  }
  EXPECT_EQ(m().vga.font_height(), 16);
}

TEST_F(ScreensTest, TheHeightByteReachesTheBiosUnchanged) {
  // A copy of the image with 14 bytes per character: the BIOS takes 14-line
  // glyphs and the display shows 28 rows.
  std::vector<uint8_t> image(content::SCRIBBLE.begin(), content::SCRIBBLE.end());
  image[content::kFontHeightOffset] = 14;
  const pc::FarPtr at = rtl::stored_block(image.data(), image.size());
  content::Loadfont(at);
  EXPECT_EQ(m().vga.font_height(), 14);
  EXPECT_EQ(m().vga.rows(), 28);
  EXPECT_EQ(m().vga.glyphs()[0x41 * 32 + 13], image[content::kFontGlyphsOffset + 0x41 * 14 + 13]);
}

TEST_F(ScreensTest, AnImageForAnotherModeSetsThatMode) {
  std::vector<uint8_t> image(content::SCRIBBLE.begin(), content::SCRIBBLE.end());
  image[content::kFontModeOffset] = 7;
  content::Loadfont(rtl::stored_block(image.data(), image.size()));
  EXPECT_EQ(m().vga.mode(), 7);
}

TEST_F(ScreensTest, PagesAreOneBlockCopyOfTheirFirst4000Bytes) {
  rtl::GotoXY(5, 7);
  content::show_title();
  const auto p = page();
  EXPECT_TRUE(
      std::equal(p.begin(), p.end(), content::VELTTLE_BLOCK.begin() + content::kPageCellsOffset));
  EXPECT_EQ(rtl::WhereX(), 5);  // the cursor stays where it was
  EXPECT_EQ(rtl::WhereY(), 7);
  content::endit1();
  const auto e = page();
  EXPECT_TRUE(
      std::equal(e.begin(), e.end(), content::ENDIT_BLOCK.begin() + content::kPageCellsOffset));
  EXPECT_EQ(rtl::Mem(0xB800, 4000),
            0x20);  // rows 26-50 are never copied: memory after the page is a mode set's blank
}

TEST(ScreensRun, TheTitleShowsWithCaptionsAndTheEndPageAndBuiltInFontAreLeftAtExit) {
  testing_support::TempDir dir;
  auto r = testing_support::run_velmar({"--display=none", "--keys=<snap t.bin> <Esc>", "/NOSND"});
  EXPECT_EQ(r.status, 0);
  std::ifstream in(dir.file("t.bin"), std::ios::binary);
  std::vector<uint8_t> title((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(title.size(), 4000u);
  // Rows 1-11 are the title page itself (the menu stands below them, the
  // captions over rows 24-25).
  EXPECT_TRUE(
      std::equal(title.begin(), title.begin() + 11 * 160, content::VELTTLE_BLOCK.begin() + 6));
  EXPECT_EQ(title[23 * 160 + 31 * 2], 'A');
  EXPECT_TRUE(
      std::equal(r.final_page.begin(), r.final_page.end(), content::ENDIT_BLOCK.begin() + 6));
  const auto& glyphs = r.machine->vga.glyphs();
  EXPECT_EQ(glyphs[0x41 * 32 + 5], pc::kRomFont8x16[0x41 * 16 + 5]);
}

}  // namespace
