#!/usr/bin/python3
"""Builds the test font "Morvanteline" (and two fonts the end-to-end tests use) from the pixel
drawings below.

Every glyph is drawn on the 30 x 30 pixel cell in which the check draws it at height 30: one
pixel is 64 font units, the em (1920 units) is the whole cell, the baseline lies under row 23
(win ascent 24 pixels, win descent 6). The outlines are traced along pixel edges, so at height 30
every edge falls on a pixel boundary and the glyphs come out pure black and white. Each
4-connected group of black pixels becomes one outer contour plus one contour per hole; drawings
in which two pixels meet only at a corner are refused, so contours never touch or overlap.

The vertical origin of every glyph is the win ascent (top side bearing = win ascent - yMax) and
its vertical advance is the em, so the vertical-writing form turns a character a quarter turn
counter-clockwise about the centre of the cell: pixel (x, y) goes to (y, 29 - x).

Before writing, the script draws the four cases of the check under that placement (computed from
the font's own metrics by the rule the platform follows) and refuses to write a font whose probes
are not met with a margin of at least 2 pixels, or that a mirror, a wrong turn or a swap of the
two glyphs would still pass.

Usage:
  build_font.py [--variant regular|upright-vertical|substitute] OUTPUT.ttf
  build_font.py --check FONT.ttf      rebuild the regular font and compare bytes with FONT.ttf

Variants:
  regular           the test font the check is made for (fonts/Morvanteline.ttf).
  upright-vertical  also named "Morvanteline", but its vertical form draws KA exactly as the
                    horizontal form does: a 'vert' substitution (registered under DFLT, kana,
                    hani and latn) swaps KA for a copy turned a quarter turn clockwise, which the
                    vertical form turns back. The check must stop at case 4.
  substitute        another family ("Quillonby Substitute") whose A is a low block, standing in
                    for whatever face the platform offers when Morvanteline is not installed.
"""

import argparse
import io
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

CELL = 30  # pixels; the check draws at height 30
UNIT = 64  # font units per pixel
UPEM = CELL * UNIT
ASCENT_PX = 24  # rows above the baseline
DESCENT_PX = CELL - ASCENT_PX
WIN_ASCENT = ASCENT_PX * UNIT
WIN_DESCENT = DESCENT_PX * UNIT
# 2026-01-01 00:00:00 UTC in seconds since 1904-01-01, so that rebuilding gives the same bytes.
TIMESTAMP = 3849984000

# Latin capital A: a slanting left leg, an upright right leg, a flat top and a crossbar. The
# two legs differ, so a mirrored A fails the probes.
GLYPH_A = [
    "..............................",  # 0
    "..............................",  # 1
    ".............###############..",  # 2
    ".............###############..",  # 3
    "............################..",  # 4
    "............######.....#####..",  # 5
    "...........######......#####..",  # 6
    "...........######......#####..",  # 7
    "..........######.......#####..",  # 8
    "..........######.......#####..",  # 9
    ".........######........#####..",  # 10
    ".........######........#####..",  # 11
    "........####################..",  # 12
    "........####################..",  # 13
    ".......#####################..",  # 14
    ".......######..........#####..",  # 15
    "......######...........#####..",  # 16
    "......######...........#####..",  # 17
    ".....######............#####..",  # 18
    ".....######............#####..",  # 19
    "....#######............#####..",  # 20
    "....#######............#####..",  # 21
    "...#######.............#####..",  # 22
    "...#######.............#####..",  # 23  (baseline below this row)
    "..............................",  # 24
    "..............................",  # 25
    "..............................",  # 26
    "..............................",  # 27
    "..............................",  # 28
    "..............................",  # 29
]

# Hiragana KA: the bar with its stroke turning down and hooking left at the bottom (below the
# baseline), the crossing stroke falling to the lower left, and the short dash at the upper
# right.
GLYPH_KA = [
    "..............................",  # 0
    "..............................",  # 1
    "...........###................",  # 2
    "...........###................",  # 3
    "...........###.......###......",  # 4
    "...........###.......###......",  # 5
    "..........###.........###.....",  # 6
    "..........###.........###.....",  # 7
    "..........###..........###....",  # 8
    "..........###..........###....",  # 9
    "...#################....###...",  # 10
    "...#################..........",  # 11
    "...#################..........",  # 12
    "..........###....###..........",  # 13
    "..........###....###..........",  # 14
    "..........###....###..........",  # 15
    "..........###....###..........",  # 16
    "..........###....###..........",  # 17
    ".........###.....###..........",  # 18
    ".........###....###...........",  # 19
    "........###.....###...........",  # 20
    "........###.##..###...........",  # 21
    "........###.##..###...........",  # 22
    ".......###..######............",  # 23  (baseline below this row)
    ".......###...#####............",  # 24
    ".......###...#####............",  # 25
    "......###....####.............",  # 26
    "......###.....................",  # 27
    "......###.....................",  # 28
    "..............................",  # 29
]

# The glyph for characters the font does not have: a hollow box.
GLYPH_NOTDEF = (
    ["." * 30] * 4
    + ["....######################...."]
    + ["....##..................##...."] * 18
    + ["....######################...."]
    + ["." * 30] * 6
)

# The substitute family's A: a low block, so the check gets past three probes of case 1 and stops
# at the fourth, "GetPixel(hDC, 20, 20) == white".
GLYPH_SUBSTITUTE_A = (
    ["." * 30] * 15 + ["...########################..."] * 9 + ["." * 30] * 6
)

# The check's probes: (x, y, expected black?) per case.
PROBES_A = [(7, 7, False), (7, 20, True), (20, 7, False), (20, 20, False)]
PROBES_KA_HORIZONTAL = [(8, 14, False), (14, 7, False), (14, 25, True), (24, 14, False)]
PROBES_KA_VERTICAL = [(8, 14, False), (14, 7, False), (14, 25, False), (24, 14, True)]
MIN_MARGIN = 2  # pixels from a probe to the nearest pixel of the other colour


class FontError(Exception):
    pass


def parse(drawing):
    """The drawing as a set of black (x, y) pixels, checked for size and for corner-only
    contacts."""
    if len(drawing) != CELL or any(len(row) != CELL for row in drawing):
        raise FontError("a drawing must be %d x %d" % (CELL, CELL))
    black = {(x, y) for y, row in enumerate(drawing) for x, ch in enumerate(row) if ch == "#"}
    for y in range(CELL - 1):
        for x in range(CELL - 1):
            a, b = (x, y) in black, (x + 1, y) in black
            c, d = (x, y + 1) in black, (x + 1, y + 1) in black
            if a == d and b == c and a != b:
                raise FontError("pixels meet only at a corner near (%d, %d)" % (x, y))
    return black


def turned_clockwise(black):
    """The drawing turned a quarter turn clockwise about the cell's centre."""
    return {(CELL - 1 - y, x) for (x, y) in black}


def contours(black):
    """Closed outlines in font units around the black pixels: each edge keeps the black pixels
    on its right, so outer contours run clockwise and holes counter-clockwise (y up)."""
    edges = {}

    def add(start, end):
        if start in edges:
            raise FontError("two outline edges leave the same point")
        edges[start] = end

    for x, y in black:
        left, right = x * UNIT, (x + 1) * UNIT
        top, bottom = (ASCENT_PX - y) * UNIT, (ASCENT_PX - y - 1) * UNIT
        if (x - 1, y) not in black:
            add((left, bottom), (left, top))
        if (x, y - 1) not in black:
            add((left, top), (right, top))
        if (x + 1, y) not in black:
            add((right, top), (right, bottom))
        if (x, y + 1) not in black:
            add((right, bottom), (left, bottom))

    loops = []
    while edges:
        # Start each loop at its top-left corner so the point order never depends on hashing.
        start = min(edges, key=lambda p: (-p[1], p[0]))
        points = [start]
        point = edges.pop(start)
        while point != start:
            points.append(point)
            point = edges.pop(point)
        # Keep only corners.
        corners = []
        n = len(points)
        for i, p in enumerate(points):
            prev, nxt = points[i - 1], points[(i + 1) % n]
            if (prev[0] == p[0] == nxt[0]) or (prev[1] == p[1] == nxt[1]):
                continue
            corners.append(p)
        loops.append(corners)
    loops.sort(key=lambda c: (-c[0][1], c[0][0]))
    return loops


def make_glyph(black):
    pen = TTGlyphPen(None)
    for loop in contours(black):
        pen.moveTo(loop[0])
        for p in loop[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def bounds(black):
    xs = [x for x, _ in black]
    ys = [y for _, y in black]
    x_min = min(xs) * UNIT
    y_max = (ASCENT_PX - min(ys)) * UNIT
    return x_min, y_max


# ---- The drawing of the four cases, as the platform places glyphs -----------------------------


def rounded(value):
    """Round half up, as the platform's placement does."""
    return int(value + 0.5) if value >= 0 else -int(-value + 0.5)


def draw_horizontal(black, x_min, y_max, metrics):
    """The glyph drawn at (0, 0) with the default alignment: the glyph bitmap with its origin on
    the baseline at (0, ascent); rows outside -descent <= Y < ascent (Y counted upward from the
    baseline) are cut off. Returns the canvas pixels and Htop, the rows above the baseline after
    the cut."""
    s = metrics["ppem"] / UPEM
    left = math.floor(x_min * s)
    top = math.ceil(y_max * s)  # rows of the bitmap above the baseline
    art_left = min(x for x, _ in black)
    art_top = min(y for _, y in black)
    out = set()
    for x, y in black:
        big_y = top - 1 - (y - art_top)
        if -metrics["descent"] <= big_y < metrics["ascent"]:
            out.add((left + x - art_left, metrics["ascent"] - 1 - big_y))
    return out, min(top, metrics["ascent"])


def draw_vertical(black, x_min, y_max, tsb, metrics):
    """A turned character: the cut horizontal bitmap turned 90 degrees counter-clockwise, the
    pixel in column x (from the origin) and row Y landing at
    X = L + Htop - 1 - Y, y = ascent + D - 1 - x, where D is the typo descender in pixels and L
    the top side bearing in pixels, floor(tsb * s + Htop_uncut - yMax * s)."""
    s = metrics["ppem"] / UPEM
    horizontal, htop = draw_horizontal(black, x_min, y_max, metrics)
    htop_uncut = math.ceil(y_max * s)
    big_l = math.floor(tsb * s + htop_uncut - y_max * s)
    d = rounded(-metrics["typo_descender"] * s)
    ascent = metrics["ascent"]
    out = set()
    for x, y in horizontal:
        big_y = ascent - 1 - y
        out.add((big_l + htop - 1 - big_y, ascent + d - 1 - x))
    return out


def margin(pixels, x, y):
    """Chebyshev distance from (x, y) to the nearest pixel of the other colour (cells outside the
    canvas do not count)."""
    colour = (x, y) in pixels
    best = CELL
    for yy in range(CELL):
        for xx in range(CELL):
            if ((xx, yy) in pixels) != colour:
                best = min(best, max(abs(xx - x), abs(yy - y)))
    return best


def meets(pixels, probes):
    return all(((x, y) in pixels) == want for x, y, want in probes)


def verify(glyph_a, glyph_ka, metrics):
    """Checks the four cases under the platform's placement; raises FontError when the font
    would not serve the check. Each glyph is (pixels, xMin, yMax, top side bearing)."""
    a1, _ = draw_horizontal(*glyph_a[:3], metrics)
    ka1, _ = draw_horizontal(*glyph_ka[:3], metrics)
    a2 = a1  # a Latin letter stays upright in the vertical form
    ka2 = draw_vertical(*glyph_ka, metrics)
    for name, pixels, probes in (("a1", a1, PROBES_A), ("ka1", ka1, PROBES_KA_HORIZONTAL),
                                 ("a2", a2, PROBES_A), ("ka2", ka2, PROBES_KA_VERTICAL)):
        for x, y, want in probes:
            if ((x, y) in pixels) != want:
                raise FontError("%s: probe (%d, %d) is not %s" %
                                (name, x, y, "black" if want else "white"))
            if margin(pixels, x, y) < MIN_MARGIN:
                raise FontError("%s: probe (%d, %d) lies within %d pixel(s) of an edge" %
                                (name, x, y, margin(pixels, x, y)))
    # A faulty drawing must fail the check somewhere: mirrors, wrong turns, the glyphs swapped.
    # (KA mirrored before its turn, i.e. transposed, cannot be caught: the probes of case 4 lie
    # within a pixel of the transposed probes of case 2, which must keep their margins.)
    def mirrored(p):
        return {(CELL - 1 - x, y) for x, y in p}

    def half_turn(p):
        return {(CELL - 1 - x, CELL - 1 - y) for x, y in p}

    def turned_counter_clockwise(p):
        return {(y, CELL - 1 - x) for x, y in p}

    faulty = {
        "everything mirrored": [mirrored(p) for p in (a1, ka1, a2, ka2)],
        "everything upside down": [half_turn(p) for p in (a1, ka1, a2, ka2)],
        "the glyphs swapped": [ka1, a1, ka2, a2],
        "KA not turned": [a1, ka1, a2, ka1],
        "KA turned clockwise": [a1, ka1, a2, turned_clockwise(ka1)],
        "KA turned a half turn": [a1, ka1, a2, half_turn(ka1)],
        "KA turned and mirrored": [a1, ka1, a2, mirrored(ka2)],
        "A turned as well": [a1, ka1, turned_counter_clockwise(a1), ka2],
    }
    probes = (PROBES_A, PROBES_KA_HORIZONTAL, PROBES_A, PROBES_KA_VERTICAL)
    for name, drawings in faulty.items():
        if all(meets(p, pr) for p, pr in zip(drawings, probes)):
            raise FontError("a faulty drawing would pass the check: " + name)


# ---- The font -----------------------------------------------------------------------------------


def build(variant):
    if variant == "substitute":
        family = "Quillonby Substitute"
        drawings = {".notdef": GLYPH_NOTDEF, "A": GLYPH_SUBSTITUTE_A}
        cmap = {0x41: "A"}
        code_pages = 1 << 0  # Latin-1 only
    else:
        family = "Morvanteline"
        drawings = {".notdef": GLYPH_NOTDEF, "A": GLYPH_A, "uni304B": GLYPH_KA}
        cmap = {0x41: "A", 0x304B: "uni304B"}
        # Latin-1 (bit 0) and JIS (bit 17): without a CJK code page the platform offers no
        # vertical-writing form.
        code_pages = (1 << 0) | (1 << 17)

    black = {name: parse(drawing) for name, drawing in drawings.items()}
    if variant == "upright-vertical":
        black["uni304B.vert"] = turned_clockwise(black["uni304B"])
    order = list(black)

    glyphs, hmtx, vmtx = {}, {}, {}
    info = {}
    for name in order:
        x_min, y_max = bounds(black[name])
        glyphs[name] = make_glyph(black[name])
        hmtx[name] = (UPEM, x_min)
        vmtx[name] = (UPEM, WIN_ASCENT - y_max)
        info[name] = (black[name], x_min, y_max, WIN_ASCENT - y_max)

    if variant != "substitute":
        metrics = {
            "ppem": rounded(CELL * UPEM / (WIN_ASCENT + WIN_DESCENT)),
            "ascent": rounded(WIN_ASCENT * CELL / (WIN_ASCENT + WIN_DESCENT)),
            "descent": rounded(WIN_DESCENT * CELL / (WIN_ASCENT + WIN_DESCENT)),
            "typo_descender": -WIN_DESCENT,
        }
        if variant == "regular":
            verify(info["A"], info["uni304B"], metrics)
        else:
            # The substitute turned back must give the horizontal drawing exactly.
            ka1, _ = draw_horizontal(*info["uni304B"][:3], metrics)
            ka2 = draw_vertical(*info["uni304B.vert"], metrics)
            if ka1 != ka2:
                raise FontError("the turned copy of KA does not turn back to the horizontal form")

    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupHead(unitsPerEm=UPEM, created=TIMESTAMP, modified=TIMESTAMP, fontRevision=1.0,
                 lowestRecPPEM=8)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(hmtx)
    fb.setupHorizontalHeader(ascent=WIN_ASCENT, descent=-WIN_DESCENT, lineGap=0)
    fb.setupVerticalMetrics(vmtx)
    fb.setupVerticalHeader(ascent=UPEM // 2, descent=-(UPEM // 2), lineGap=0)
    fb.setupNameTable({
        "copyright": "Copyright (c) 2026, The Morvanteline authors. Test font of the "
                     "Morvanteline check.",
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": family + " Regular " + variant + " 1.000",
        "fullName": family + " Regular",
        "version": "Version 1.000",
        "psName": family.replace(" ", "") + "-Regular",
        "licenseDescription": "This Font Software is licensed under the SIL Open Font License, "
                              "Version 1.1 (fonts/OFL.txt).",
        "licenseInfoURL": "https://openfontlicense.org",
    })
    fb.setupOS2(
        version=4,
        achVendID="MORV",
        fsType=0,
        fsSelection=0x0040,  # regular
        usWeightClass=400,
        sTypoAscender=WIN_ASCENT,
        sTypoDescender=-WIN_DESCENT,
        sTypoLineGap=0,
        usWinAscent=WIN_ASCENT,
        usWinDescent=WIN_DESCENT,
        ulCodePageRange1=code_pages,
        ulCodePageRange2=0,
        sxHeight=16 * UNIT,
        sCapHeight=22 * UNIT,
        usDefaultChar=0,
        usBreakChar=0x20,
        usMaxContext=1,
    )
    fb.setupPost(underlinePosition=-2 * UNIT, underlineThickness=UNIT)
    if variant == "upright-vertical":
        fb.addOpenTypeFeatures(
            "languagesystem DFLT dflt;\n"
            "languagesystem kana dflt;\n"
            "languagesystem hani dflt;\n"
            "languagesystem latn dflt;\n"
            "feature vert { sub uni304B by uni304B.vert; } vert;\n")

    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--variant", choices=["regular", "upright-vertical", "substitute"],
                        default="regular")
    parser.add_argument("--check", metavar="FONT",
                        help="rebuild the regular font and compare it byte for byte with FONT")
    parser.add_argument("output", nargs="?")
    args = parser.parse_args()
    try:
        if args.check:
            data = build("regular")
            with open(args.check, "rb") as f:
                committed = f.read()
            if committed != data:
                print("%s differs from a fresh build (%d bytes rebuilt, %d committed)" %
                      (args.check, len(data), len(committed)), file=sys.stderr)
                return 1
            return 0
        if not args.output:
            parser.error("an output file is required")
        data = build(args.variant)
    except FontError as e:
        print("build_font.py: " + str(e), file=sys.stderr)
        return 1
    folder = os.path.dirname(args.output)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(args.output, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
