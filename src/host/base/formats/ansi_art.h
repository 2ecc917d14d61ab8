#pragma once
// ANSI art of text rows, as an ANSI viewer of 1996 (ANSI.SYS and those made
// after it) draws it on an 80-column screen: the cells' code page 437 bytes,
// a Select Graphic Rendition sequence wherever the attribute changes, CR LF
// at the end of each row.
//
// An attribute is written whole, from the reset: ESC "[0", then ";1" for a
// bright foreground (bit 3), ";5" for blink (bit 7), ";3n" for the
// foreground and ";4n" for the background unless they are the reset's light
// grey and black ("ESC[0;1;33;44m" is yellow on blue, "ESC[0m" light grey on
// black). n is the ANSI colour: VGA's blue, green, cyan, red, magenta,
// brown, grey (1-7) are ANSI's 4, 2, 6, 1, 5, 3, 7.
//
// A row stops after its last cell that is not a blank on black (the
// viewer's cleared screen shows those). A row that fills all 80 columns has
// no CR LF: the viewer's cursor moves to the next row by itself after
// column 80, so one would add an empty row. A terminal with deferred wrap
// (xterm, tmux) holds its cursor on column 80 instead until the next
// character comes, and would take a CR LF straight after the full row as
// that row's own end; so an empty row after a full row is written as its
// first cell's attribute from the reset (ESC "[0m" for light grey), one
// blank and CR LF, which both show as the empty row. The
// stream ends with ESC "[0m". The art is 80 columns wide (as its SAUCE
// record says): a terminal wider than that shows the row after a full row
// on the same line, and no stream of characters and CR LF can end a full
// row for a viewer that wraps at once and a wider terminal alike.
// The four bytes a viewer acts on (0Ah, 0Dh, 1Ah end of file, 1Bh escape)
// cannot be shown as glyphs and are written as blanks.

#include <cstdint>
#include <string>

#include "host/base/text/text_rows.h"

namespace host {

// The SGR sequence that sets `attribute` from any state.
std::string sgr(uint8_t attribute);

// The rows as ANSI art (no SAUCE record; sauce.h adds one).
std::string ansi_art(const TextRows& rows);

}  // namespace host
