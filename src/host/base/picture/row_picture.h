#pragma once
// Text rows of any number as one picture, drawn by the VGA renderer
// (vga_renderer.h) in bands of one text page: 9 dots by the font's height
// per cell, so 720 x 16 per row with an 8x16 font.

#include "host/base/picture/text_frame.h"
#include "host/base/picture/vga_renderer.h"
#include "host/base/text/text_rows.h"

namespace host {

// `look` gives what the display had besides the cells: the font, the
// colours, the blink setting (its cells, rows and cursor are not used; the
// cursor is not drawn, blinking cells in their shown phase).
RgbaImage render_rows(const TextRows& rows, const TextFrame& look);

// `image` made `factor` times smaller each way, each dot the mean of the
// block it stands for (a thumbnail; the edges that do not fill a block are
// dropped).
RgbaImage shrunk(const RgbaImage& image, int factor);

}  // namespace host
