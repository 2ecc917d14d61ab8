#!/usr/bin/env python3
"""mkwoff2.py GLYPHS OUT.woff2 OUT.cpp: the magazine's font as a web font.

GLYPHS is velmar-fontdump's listing: per code page 437 code whether the VGA
repeats its eighth column in the ninth, its Unicode code points and the 16
bytes of its 8x16 glyph. Each glyph becomes a TrueType outline of one square
contour per dot, in a cell 9 dots wide and 16 tall as the VGA shows it: the
ninth column repeats the eighth where the listing says so (the box-drawing
characters C0h-DFh) and is blank for the rest. One dot is 64 units, the em
is the cell's height (1024 units), the baseline 12 dots under the top, so
at line-height 1 the rows of text are the display's rows.

The font is written by fontTools as WOFF2 (brotli), read back and checked
(every code mapped, every glyph the dots it was given), and embedded as a
C++ source for the program (host::kScribbleWoff2, scribble_woff2.h).
"""

import io
import sys

try:
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit("mkwoff2.py: fontTools for Python 3 is missing (Debian package python3-fonttools)")
try:
    import brotli  # noqa: F401  (fontTools' WOFF2 writer needs it)
except ImportError:
    sys.exit("mkwoff2.py: brotli for Python 3 is missing (Debian package python3-brotli)")

DOT = 64
COLUMNS = 9
ROWS = 16
ASCENT = 12 * DOT
DESCENT = (ROWS - 12) * DOT
FAMILY = "VELMaR Scribble"


def read_glyphs(path):
    """[(code, ninth column repeats, [code points], [16 row bytes])] for the 256 codes."""
    glyphs = []
    with open(path, encoding="ascii") as listing:
        for number, line in enumerate(listing, 1):
            head, _, rows = line.partition(":")
            fields = head.split()
            dots = [int(b, 16) for b in rows.split()]
            if len(fields) < 2 or fields[1] not in ("8", "9") or len(dots) != ROWS:
                sys.exit(f"{path}:{number}: not a glyph line")
            code = int(fields[0], 16)
            points = [int(f[2:], 16) for f in fields[2:]]
            glyphs.append((code, fields[1] == "9", points, dots))
    if [g[0] for g in glyphs] != list(range(256)):
        sys.exit(f"{path}: does not list the 256 codes in order")
    return glyphs


def cell_dots(ninth, rows):
    """The lit dots of a cell as (column, row), nine columns wide."""
    dots = []
    for y, bits in enumerate(rows):
        for x in range(8):
            if bits & (0x80 >> x):
                dots.append((x, y))
        if ninth and bits & 1:
            dots.append((8, y))
    return dots


def outline(dots):
    pen = TTGlyphPen(None)
    for x, y in dots:
        left, top = x * DOT, ASCENT - y * DOT
        # Clockwise, as TrueType's outer contours are.
        pen.moveTo((left, top))
        pen.lineTo((left + DOT, top))
        pen.lineTo((left + DOT, top - DOT))
        pen.lineTo((left, top - DOT))
        pen.closePath()
    return pen.glyph()


def build(glyphs):
    names = [".notdef"] + [f"cp{code:02X}" for code, _, _, _ in glyphs]
    fb = FontBuilder(unitsPerEm=ROWS * DOT, isTTF=True)
    fb.setupGlyphOrder(names)
    cmap = {}
    for code, _, points, _ in glyphs:
        for cp in points:
            cmap.setdefault(cp, f"cp{code:02X}")
    fb.setupCharacterMap(cmap)
    outlines = {".notdef": outline([])}
    for code, ninth, _, rows in glyphs:
        outlines[f"cp{code:02X}"] = outline(cell_dots(ninth, rows))
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics({name: (COLUMNS * DOT, 0) for name in names})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({"familyName": FAMILY, "styleName": "Regular",
                       "copyright": "VELMaR 'ZiNE, 1996",
                       "version": "Version 1.1"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT, fsSelection=0x40 | 0x80,
                achVendID="VLMR", xAvgCharWidth=COLUMNS * DOT)
    fb.setupPost(isFixedPitch=1)
    fb.font["head"].flags |= 1 << 3  # whole-unit advances
    return fb.font, cmap


def check(data, glyphs, cmap):
    """Reads the WOFF2 back: every code point mapped to its glyph's dots."""
    font = TTFont(io.BytesIO(data))
    if font.flavor != "woff2":
        sys.exit("mkwoff2.py: the written font is not WOFF2")
    mapped = font.getBestCmap()
    glyf = font["glyf"]
    for code, ninth, points, rows in glyphs:
        want = sorted(cell_dots(ninth, rows))
        for cp in points:
            name = mapped.get(cp)
            if name != cmap[cp]:
                sys.exit(f"mkwoff2.py: U+{cp:04X} is not mapped to code {code:02X}h")
        glyph = glyf[f"cp{code:02X}"]
        coords = glyph.getCoordinates(glyf)[0] if glyph.numberOfContours > 0 else []
        got = sorted((int(x) // DOT, (ASCENT - int(y)) // DOT) for x, y in list(coords)[0::4])
        if got != want:
            sys.exit(f"mkwoff2.py: the glyph of code {code:02X}h read back differs")


def cpp_source(data):
    lines = ["// Generated by tools/mkwoff2/mkwoff2.py from the magazine's font.",
             '#include "host/program/export/scribble_woff2.h"', "",
             "namespace host {", "",
             f"const size_t kScribbleWoff2Size = {len(data)};",
             f"const unsigned char kScribbleWoff2[{len(data)}] = {{"]
    for at in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[at:at + 16]) + ",")
    lines += ["};", "", "}  // namespace host", ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: mkwoff2.py GLYPHS OUT.woff2 OUT.cpp")
    glyphs = read_glyphs(sys.argv[1])
    font, cmap = build(glyphs)
    font.flavor = "woff2"
    out = io.BytesIO()
    font.save(out)
    data = out.getvalue()
    check(data, glyphs, cmap)
    with open(sys.argv[2], "wb") as f:
        f.write(data)
    with open(sys.argv[3], "w", encoding="ascii") as f:
        f.write(cpp_source(data))


if __name__ == "__main__":
    main()
