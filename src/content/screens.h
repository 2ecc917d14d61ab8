#pragma once
// Putting the stored visuals to use: the font loader, the end page, and
// the title page copy that the menus redraw behind them. Every page is one
// 4000-byte block copy to B800:0000, whatever the mode or console window.

#include "pc/far_ptr.h"

namespace content {

// Far addresses of the stored blocks in the program's memory.
pc::FarPtr scribble_addr();
pc::FarPtr velttle_addr();  // the title block: its three words, then the cells
pc::FarPtr endit_addr();

// Loads a font image's glyph table into the character generator: page 0,
// the image's mode set only when the current mode differs, then int 10h
// AX=1110h with the height from the image's offset 32h.
void Loadfont(pc::FarPtr FontAddr);
// The end page onto the colour text page.
void endit1();
// The title page onto the colour text page.
void show_title();

}  // namespace content
