#!/usr/bin/python3
"""Builds the fidelity comparison's font (see charset.py) with fontTools.

  make_fidelity_font.py [--variant NAME] OUTPUT.ttf

Metrics: 1200 units per em, OS/2 win ascent 960 + win descent 240 = the em, so a height of 30
pixels is a 30-pixel em and one pixel is 40 units; typo descender = win descent; vhea/vmtx with
the vertical origin at the win ascent (top side bearing = 960 - yMax).

Variants (see VARIANTS): which scripts of GSUB hold the 'vert' feature and which code pages OS/2
states, so that the choice of the script whose feature counts is compared too; and one without
vhea/vmtx, whose turned glyphs are placed from the typo ascender and descender instead.
"""

import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.pens.ttGlyphPen import TTGlyphPen

import charset
import font_setup

UPEM = 1200
PX = 40
ASCENT, DESCENT = 960, 240
CELL = 3  # pixels from one square to the next; each square is 2 x 2 pixels
COLS, ROWS = 4, 7
TOP = 18  # pixels above the baseline of the pattern's top edge

LATIN1, JIS, GB2312 = 1 << 0, 1 << 17, 1 << 18  # OS/2 ulCodePageRange1 bits
ALL_SCRIPTS = ["DFLT", "latn", "kana", "hani"]

# name: (family suffix, scripts holding 'vert', code pages, vertical metrics, typo ascender)
VARIANTS = {
    "all-scripts": ("", ALL_SCRIPTS, LATIN1 | JIS, True, ASCENT),
    # Latin-1 makes the font realise with the Latin script: 'kana' alone is not looked at.
    "kana-latin1-jis": (" Kana Latin", ["kana"], LATIN1 | JIS, True, ASCENT),
    "kana-jis": (" Kana", ["kana"], JIS, True, ASCENT),
    "hani-gb2312": (" Hani", ["hani"], GB2312, True, ASCENT),
    # No vertical metrics, and a typo ascender above the win ascent: the turned glyph's place
    # then follows the typo metrics.
    "no-vmtx": (" No Vmtx", ALL_SCRIPTS, LATIN1 | JIS, False, ASCENT + 4 * PX),
}


def square(pen, left_px, top_px):
    """A 2 x 2 pixel square, clockwise (a filled TrueType contour)."""
    x0, x1 = left_px * PX, (left_px + 2) * PX
    y1, y0 = top_px * PX, (top_px - 2) * PX
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def pattern(bits, variant):
    """The cells that are inked: a marker (the top row and the left column, and the bottom-left
    cell: no turn or mirror maps it to itself) and 16 bits of the code point."""
    cells = {(0, c) for c in range(COLS)} | {(r, 0) for r in range(ROWS)}
    free = [(r, c) for r in range(1, ROWS) for c in range(1, COLS)]  # 18 cells
    for i in range(16):
        if bits >> i & 1:
            cells.add(free[i])
    if variant:
        cells.add(free[17])
    return cells


def glyph(cells, left_px):
    pen = TTGlyphPen(None)
    for r, c in sorted(cells):
        square(pen, left_px + CELL * c, TOP - CELL * r)
    return pen.glyph()


def notdef():
    pen = TTGlyphPen(None)
    # A box: outer contour clockwise, inner one counter-clockwise, 2 pixels apart.
    for (x0, y0, x1, y1), clockwise in (((3, -3, 15, 21), True), ((5, -1, 13, 19), False)):
        points = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
        if not clockwise:
            points.reverse()
        pen.moveTo((points[0][0] * PX, points[0][1] * PX))
        for x, y in points[1:]:
            pen.lineTo((x * PX, y * PX))
        pen.closePath()
    return pen.glyph()


def build(path, variant):
    suffix, scripts, code_pages, vertical_metrics, typo_ascender = VARIANTS[variant]
    glyphs = {".notdef": notdef()}
    advances = {".notdef": UPEM}
    cmap = {}
    for cp in charset.all_code_points():
        name = f"uni{cp:04X}"
        half = cp in charset.HALF_WIDTH
        left = 2 if half else 3
        glyphs[name] = glyph(pattern(cp & 0xFFFF, False), left)
        advances[name] = UPEM // 2 if half else UPEM
        cmap[cp] = name
        if cp in charset.VERTICAL_VARIANTS:
            glyphs[name + ".vert"] = glyph(pattern((cp ^ 0xA5A5) & 0xFFFF, True), left)
            advances[name + ".vert"] = UPEM

    fb = font_setup.outline_font(glyphs, cmap, advances.__getitem__, UPEM, ASCENT, DESCENT,
                                 vertical_metrics)
    family = charset.FIDELITY_FAMILY + suffix
    font_setup.setup_regular_face(
        fb, family, UPEM, ASCENT, DESCENT, typo_ascender=typo_ascender,
        sxHeight=480,
        sCapHeight=720,
        ulUnicodeRange1=(1 << 0) | (1 << 1),  # Basic Latin, Latin-1 Supplement
        # CJK punctuation, hiragana, katakana, CJK ideographs; half- and full-width forms.
        ulUnicodeRange2=(1 << 16) | (1 << 17) | (1 << 18) | (1 << 27),
        ulUnicodeRange3=1 << 4,
        ulCodePageRange1=code_pages,
        ulCodePageRange2=0,
    )
    fb.setupPost()
    subs = "\n".join(
        f"    sub uni{cp:04X} by uni{cp:04X}.vert;" for cp in charset.VERTICAL_VARIANTS
    )
    systems = "".join(f"languagesystem {script} dflt;\n" for script in scripts)
    features = f"{systems}feature vert {{\n{subs}\n}} vert;\n"
    addOpenTypeFeaturesFromString(fb.font, features)
    font_setup.fix_dates(fb.font)
    fb.save(path)


if __name__ == "__main__":
    parsed = font_setup.variant_arguments(sys.argv[1:], VARIANTS, "all-scripts")
    if parsed is None:
        sys.exit(__doc__)
    build(*parsed)
