#!/usr/bin/python3
"""Gives a real TrueType font a VDMX table it never had, so that the size rules a VDMX table
brings can be measured on fonts nobody made for them.

  with_vdmx.py FONT OUTPUT [--ratio C:X:Y0:Y1] [--shift UP:DOWN]

The table has one group, for every em from 8 to 255 pixels: yMax and yMin are the font's
extent (the head table's yMax and yMin) at that em, rounded outwards, as a table made from the
glyphs' extents would be, moved by --shift pixels (UP added to yMax, DOWN taken from yMin;
default 0:0). One ratio record (default 1:1:1:1, character set 1) points to it.
"""

import argparse
import math

from fontTools.ttLib import TTFont, newTable


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("font")
    parser.add_argument("output")
    parser.add_argument("--ratio", default="1:1:1:1")
    parser.add_argument("--shift", default="0:0")
    args = parser.parse_args()
    charset, x, y0, y1 = (int(v) for v in args.ratio.split(":"))
    up, down = (int(v) for v in args.shift.split(":"))
    font = TTFont(args.font)
    if "glyf" not in font:
        raise SystemExit(f"{args.font}: not TrueType outlines")
    upem = font["head"].unitsPerEm
    top, bottom = font["head"].yMax, font["head"].yMin
    group = {}
    for ppem in range(8, 256):
        group[ppem] = (math.ceil(top * ppem / upem) + up, math.floor(bottom * ppem / upem) - down)
    table = newTable("VDMX")
    table.version = 1
    table.ratRanges = [dict(bCharSet=charset, xRatio=x, yStartRatio=y0, yEndRatio=y1,
                            groupIndex=0)]
    table.groups = [group]
    table.numRatios = 1
    table.numRecs = 1
    font["VDMX"] = table
    font.save(args.output)


if __name__ == "__main__":
    main()
