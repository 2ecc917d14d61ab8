// The text picture as the VGA draws it, checked pixel by pixel on a page and
// font built here; and PNG files written and read back with libpng.

#include "host/base/picture/vga_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/base/formats/png_writer.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "png_reader.h"

namespace host {
namespace {

using testing_support::read_png;

constexpr uint8_t kRightDot = 0x41;  // 'A': every scan line has only dot 7 lit
constexpr uint8_t kStripes = 0x42;   // 'B': line n holds n, so each row is different
constexpr uint8_t kFull = 0xDB;      // full block

class VgaRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.colours = default_text_colours();
    frame.cursor.visible = false;
    for (int i = 0; i < 80 * 25; ++i) {
      frame.cells[size_t(i) * 2] = ' ';
      frame.cells[size_t(i) * 2 + 1] = 0x07;
    }
    for (int line = 0; line < 32; ++line) {
      glyph(kRightDot)[line] = 0x01;
      glyph(kStripes)[line] = uint8_t(line);
      glyph(kFull)[line] = 0xFF;
    }
  }
  uint8_t* glyph(uint8_t ch) { return &frame.glyphs[size_t(ch) * TextFrame::kGlyphBytes]; }
  void put(int col, int row, uint8_t ch, uint8_t attr) {
    frame.cells[size_t(row * frame.cols + col) * 2] = ch;
    frame.cells[size_t(row * frame.cols + col) * 2 + 1] = attr;
  }
  // Pixel at dot `dot` (0-8) of scan line `line` of a cell.
  Rgb dot(int col, int row, int dot_x, int line) {
    const RgbaImage image = render_frame(frame);
    return image.at(col * 9 + dot_x, row * cell_height(frame) + line);
  }
  Rgb colour(int index) const { return frame.colours[size_t(index)]; }

  TextFrame frame;
};

TEST_F(VgaRendererTest, PictureIsNineDotCellsOfTheFontHeight) {
  struct Case {
    int rows, font_height, width, height;
  } cases[] = {{25, 16, 720, 400}, {25, 14, 720, 350}, {50, 8, 720, 400}, {25, 40, 720, 800}};
  for (const Case& c : cases) {
    frame.rows = c.rows;
    frame.font_height = c.font_height;
    const RgbaImage image = render_frame(frame);
    EXPECT_EQ(image.width, c.width) << c.font_height;
    EXPECT_EQ(image.height, c.height) << c.font_height;
    EXPECT_EQ(image.pixels.size(), size_t(c.width) * size_t(c.height) * 4);
  }
}

TEST_F(VgaRendererTest, NinthDotRepeatsTheEighthOnlyForC0hToDFh) {
  struct Case {
    uint8_t ch;
    bool ninth_lit;
  } cases[] = {{0xBF, false}, {0xC0, true},  {0xC4, true},
               {0xDF, true},  {0xE0, false}, {kRightDot, false}};
  for (const Case& c : cases) {
    for (int line = 0; line < 16; ++line) glyph(c.ch)[line] = 0x01;
    put(0, 0, c.ch, 0x1E);
    EXPECT_EQ(dot(0, 0, 7, 5), colour(14)) << int(c.ch);
    EXPECT_EQ(dot(0, 0, 8, 5), c.ninth_lit ? colour(14) : colour(1)) << int(c.ch);
  }
}

TEST_F(VgaRendererTest, GlyphRowsFollowTheScanLine) {
  put(2, 1, kStripes, 0x0F);
  for (int line = 0; line < 16; ++line) {
    for (int x = 0; x < 8; ++x) {
      const bool lit = (line & (0x80 >> x)) != 0;
      EXPECT_EQ(dot(2, 1, x, line), lit ? colour(15) : colour(0)) << line << "," << x;
    }
  }
}

TEST_F(VgaRendererTest, FourteenLineCellsStartEveryFourteenScanLines) {
  frame.font_height = 14;
  put(0, 1, kStripes, 0x0F);
  const RgbaImage image = render_frame(frame);
  EXPECT_EQ(image.at(7, 14 + 13), colour(15));  // line 13 = 0Dh: dots 4, 5, 7
  EXPECT_EQ(image.at(6, 14 + 13), colour(0));
  EXPECT_EQ(image.at(7, 13), colour(0));       // row 0 is spaces
  EXPECT_EQ(image.at(7, 14 + 1), colour(15));  // line 1 of row 1
}

TEST_F(VgaRendererTest, ColoursComeFromTheFrameAfterAChange) {
  put(5, 5, kFull, 0x1C);
  EXPECT_EQ(dot(5, 5, 3, 3), colour(12));
  frame.colours[12] = Rgb{widen_dac(10), widen_dac(20), widen_dac(63)};  // a DAC write
  EXPECT_EQ(dot(5, 5, 3, 3), (Rgb{40, 81, 255}));
  put(5, 5, ' ', 0x1C);
  frame.colours[1] = Rgb{1, 2, 3};
  EXPECT_EQ(dot(5, 5, 3, 3), (Rgb{1, 2, 3}));
}

TEST_F(VgaRendererTest, BlinkBitBlinksOrBrightensTheBackground) {
  struct Case {
    bool blink_enabled;
    uint64_t display_frame;
    int fg, bg;  // colour indexes expected on a lit dot and on an unlit one
  } cases[] = {
      {true, 0, 14, 4},   {true, 15, 14, 4},    // shown for 16 frames
      {true, 16, 4, 4},   {true, 31, 4, 4},     // blanked for 16
      {true, 32, 14, 4},                        // shown again
      {false, 0, 14, 12}, {false, 16, 14, 12},  // bit 7 is background intensity
  };
  put(1, 0, kRightDot, 0xCE);
  for (const Case& c : cases) {
    frame.blink_enabled = c.blink_enabled;
    frame.display_frame = c.display_frame;
    EXPECT_EQ(dot(1, 0, 7, 0), colour(c.fg)) << c.blink_enabled << " " << c.display_frame;
    EXPECT_EQ(dot(1, 0, 0, 0), colour(c.bg)) << c.blink_enabled << " " << c.display_frame;
  }
}

TEST_F(VgaRendererTest, CursorCoversItsScanLinesInTheCellForeground) {
  struct Case {
    int start, end;
    bool visible;
    uint64_t display_frame;
    int first, last;  // lit scan lines, first > last for none
  } cases[] = {
      {14, 15, true, 0, 14, 15}, {0, 15, true, 7, 0, 15},
      {6, 7, true, 0, 6, 7},     {14, 15, true, 8, 1, 0},  // off phase
      {14, 15, false, 0, 1, 0},                            // hidden by bit 5
      {7, 3, true, 0, 1, 0},                               // start after end: none on a VGA
      {14, 20, true, 0, 14, 15},                           // end beyond the cell is clipped
  };
  put(3, 2, ' ', 0x1A);
  for (const Case& c : cases) {
    frame.cursor = TextCursor{3, 2, c.start, c.end, c.visible};
    frame.display_frame = c.display_frame;
    const RgbaImage image = render_frame(frame);
    for (int line = 0; line < 16; ++line) {
      const bool lit = line >= c.first && line <= c.last;
      for (int x : {0, 4, 8}) {
        EXPECT_EQ(image.at(27 + x, 32 + line), lit ? colour(10) : colour(1))
            << c.start << "-" << c.end << " line " << line;
      }
    }
    EXPECT_EQ(image.at(26, 32 + 15), colour(7 >> 4));  // the cell to the left stays
  }
}

TEST_F(VgaRendererTest, FrameBlinksWhenTheCursorOrABlinkingCellShows) {
  EXPECT_FALSE(frame_blinks(frame));
  frame.cursor.visible = true;
  EXPECT_TRUE(frame_blinks(frame));
  frame.cursor.visible = false;
  put(0, 24, ' ', 0x87);
  EXPECT_TRUE(frame_blinks(frame));
  frame.blink_enabled = false;
  EXPECT_FALSE(frame_blinks(frame));
}

TEST_F(VgaRendererTest, MonochromeModeUsesTheMonochromeAttributes) {
  frame.mode = 7;
  struct Case {
    uint8_t attr;
    bool blink_enabled;
    uint64_t display_frame;
    Rgb lit, unlit, underline;  // dot 7 of line 0, dot 0 of line 0, dot 8 of the last line
  } cases[] = {
      {0x07, true, 0, kMonoNormal, kMonoBlack, kMonoBlack},
      {0x0F, true, 0, kMonoIntense, kMonoBlack, kMonoBlack},
      {0x01, true, 0, kMonoNormal, kMonoBlack, kMonoNormal},
      {0x09, true, 0, kMonoIntense, kMonoBlack, kMonoIntense},
      {0x70, true, 0, kMonoBlack, kMonoNormal, kMonoNormal},
      {0xF0, false, 0, kMonoBlack, kMonoIntense, kMonoIntense},
      {0x00, true, 0, kMonoBlack, kMonoBlack, kMonoBlack},
      {0x87, true, 0, kMonoNormal, kMonoBlack, kMonoBlack},
      {0x87, true, 16, kMonoBlack, kMonoBlack, kMonoBlack},
      {0x81, true, 16, kMonoBlack, kMonoBlack, kMonoBlack},  // underline blinks too
      {0x17, true, 0, kMonoNormal, kMonoBlack, kMonoBlack},  // other backgrounds are black
  };
  put(0, 0, kRightDot, 0);
  for (const Case& c : cases) {
    put(0, 0, kRightDot, c.attr);
    frame.blink_enabled = c.blink_enabled;
    frame.display_frame = c.display_frame;
    EXPECT_EQ(dot(0, 0, 7, 0), c.lit) << int(c.attr);
    EXPECT_EQ(dot(0, 0, 0, 0), c.unlit) << int(c.attr);
    EXPECT_EQ(dot(0, 0, 8, 15), c.underline) << int(c.attr);
  }
}

TEST(DefaultTextColours, AreTheVgaDefaults) {
  const std::array<Rgb, 16> c = default_text_colours();
  EXPECT_EQ(c[0], (Rgb{0x00, 0x00, 0x00}));
  EXPECT_EQ(c[1], (Rgb{0x00, 0x00, 0xAA}));
  EXPECT_EQ(c[6], (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(c[7], (Rgb{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(c[8], (Rgb{0x55, 0x55, 0x55}));
  EXPECT_EQ(c[12], (Rgb{0xFF, 0x55, 0x55}));
  EXPECT_EQ(c[14], (Rgb{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(c[15], (Rgb{0xFF, 0xFF, 0xFF}));
}

// The renderer's defaults and the virtual PC's VGA after a mode set are one
// set of colours: a colour changed on one side alone fails here.
TEST(DefaultTextColours, AreWhatTheMachinesVgaShowsAfterAModeSet) {
  const std::array<Rgb, 16> c = default_text_colours();
  pc::Machine machine;  // powered on in mode 3
  for (int i = 0; i < 16; ++i) {
    const std::array<uint8_t, 3> dac = machine.vga.dac(machine.vga.palette(i));
    EXPECT_EQ(c[size_t(i)], (Rgb{widen_dac(dac[0]), widen_dac(dac[1]), widen_dac(dac[2])})) << i;
  }
}

TEST(FitPicture, KeepsFourToThreeOrWholeDotBlocks) {
  struct Case {
    int out_w, out_h;
    bool integer;
    PictureRect want;
  } cases[] = {
      {720, 540, false, {0, 0, 720, 540}},    {1000, 540, false, {140, 0, 720, 540}},
      {960, 1000, false, {0, 140, 960, 720}}, {1440, 1200, true, {0, 0, 1440, 1200}},
      {800, 600, true, {40, 100, 720, 400}},  {2200, 1700, true, {20, 50, 2160, 1600}},
      {400, 300, true, {0, 0, 400, 300}},     {0, 300, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_picture(c.out_w, c.out_h, 720, 400, c.integer), c.want)
        << c.out_w << "x" << c.out_h;
  }
}

TEST(DriverPoint, MapsThePictureToEightUnitsPerCell) {
  const PictureRect r{40, 30, 720, 540};  // 80x25 cells
  struct Case {
    int x, y;
    DriverPoint want;
  } cases[] = {
      {40, 30, {0, 0}}, {40 + 9, 30 + 22, {8, 8}}, {759, 569, {639, 199}},
      {0, 0, {0, 0}},   {2000, 2000, {639, 199}},  {400, 300, {320, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(driver_point(r, 80, 25, c.x, c.y), c.want) << c.x << "," << c.y;
}

// ---- PNG ----

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("velmar-png-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(PngTest, RenderedPageReadsBackPixelForPixel) {
  TextFrame frame;
  frame.colours = default_text_colours();
  for (size_t i = 0; i < 2000; ++i) {
    frame.cells[i * 2] = uint8_t(i);
    frame.cells[i * 2 + 1] = uint8_t(i * 7);
  }
  for (size_t i = 0; i < frame.glyphs.size(); ++i) frame.glyphs[i] = uint8_t(i * 37 + 11);
  const RgbaImage picture = render_frame(frame);
  const std::string path = (dir / "page.png").string();
  std::string error;
  ASSERT_TRUE(write_png(path, picture, error)) << error;
  const RgbaImage back = read_png(path);
  ASSERT_EQ(back.width, 720);
  ASSERT_EQ(back.height, 400);
  EXPECT_TRUE(back.pixels == picture.pixels);
}

TEST_F(PngTest, RgbBufferKeepsItsChannels) {
  const std::vector<uint8_t> rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  std::string error;
  const std::string path = (dir / "rgb.png").string();
  ASSERT_TRUE(write_png(path, rgb, 2, 2, PngLayout::kRgb, error)) << error;
  const RgbaImage back = read_png(path);
  ASSERT_EQ(back.width, 2);
  EXPECT_EQ(back.at(1, 0), (Rgb{0, 255, 0}));
  EXPECT_EQ(back.at(1, 1), (Rgb{10, 20, 30}));
}

TEST_F(PngTest, BadBufferOrPathIsAnErrorNotACrash) {
  std::string error;
  const std::vector<uint8_t> small(10);
  EXPECT_FALSE(write_png((dir / "a.png").string(), small, 4, 4, PngLayout::kRgba, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  const std::vector<uint8_t> ok(16 * 4);
  EXPECT_FALSE(
      write_png((dir / "no" / "such" / "a.png").string(), ok, 4, 4, PngLayout::kRgba, error));
  EXPECT_NE(error.find("a.png"), std::string::npos);
}

TEST_F(PngTest, ScreenshotNamesNeverOverwrite) {
  { std::ofstream(dir / "velmar-0001.png") << "keep"; }
  std::string error;
  EXPECT_EQ(unused_screenshot_name(dir.string(), error), (dir / "velmar-0002.png").string());
  EXPECT_EQ(unused_screenshot_name(dir.string(), error), (dir / "velmar-0003.png").string());
  RgbaImage image{1, 1, {9, 8, 7, 255}};
  EXPECT_EQ(save_screenshot(dir.string(), image, error), (dir / "velmar-0004.png").string());
  std::ifstream kept(dir / "velmar-0001.png");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(read_png((dir / "velmar-0004.png").string()).at(0, 0), (Rgb{9, 8, 7}));
}

TEST_F(PngTest, ScreenshotNameInAMissingDirectoryIsAnError) {
  std::string error;
  EXPECT_EQ(unused_screenshot_name((dir / "missing").string(), error), "");
  EXPECT_NE(error.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace host
