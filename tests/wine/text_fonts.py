#!/usr/bin/python3
"""Builds the fonts of the text-line comparison that isolate a table, with fontTools, from an
installed font:

  text_fonts.py hdmx SOURCE.ttf OUTPUT.ttf

hdmx: SOURCE with an hdmx table whose every device width, at 8 to 40 pixels per em, is the
glyph's advance scaled and rounded plus 2 pixels, so that a line drawn by its device widths is
two pixels a glyph wider than one drawn by its advances, hinted or not.
"""

import sys

from fontTools.ttLib import TTFont, newTable

PPEMS = range(8, 41)
EXTRA = 2


def with_device_widths(source, output):
    font = TTFont(source)
    upem = font["head"].unitsPerEm
    table = newTable("hdmx")
    table.hdmx = {
        ppem: {name: round(font["hmtx"][name][0] * ppem / upem) + EXTRA
               for name in font.getGlyphOrder()}
        for ppem in PPEMS
    }
    font["hdmx"] = table
    font.save(output)


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "hdmx":
        sys.exit("usage: text_fonts.py hdmx SOURCE.ttf OUTPUT.ttf")
    with_device_widths(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
