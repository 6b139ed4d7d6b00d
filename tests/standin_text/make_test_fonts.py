"""Builds the small TrueType fonts the text tests draw with.

Every outline is a set of rectangles on the pixel grid at 30 pixels per em (32 font units a
pixel for the 960-unit fonts), none touching another, and wide enough that FreeType's hinting
leaves them in place, so that drawn pixels are exactly black or white. The glyph shapes are repeated in text_test.cpp, which states the pixels it expects.

Usage: make_test_fonts.py OUTPUT_DIR           the fonts every text test sees
       make_test_fonts.py --alone OUTPUT_DIR   the fonts drawn only in a configuration of
                                               their own
"""

import io
import os
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

UNIT = 32  # font units per pixel at 30 ppem in a 960-unit em

# Shapes: rectangles (x0, y0, x1, y1) in pixels, x from the glyph origin, y up from the baseline.
SHAPE_A = [(2, -3, 4, 18), (5, 15, 12, 18), (7, 8, 10, 11), (13, 2, 14, 4)]
SHAPE_B = [(1, 1, 9, 3), (1, 5, 3, 16), (6, 10, 8, 12)]
SHAPE_CUT = [(1, 20, 5, 27), (7, -9, 9, -2)]  # reaches past the ascent and the descent
SHAPE_WIDE = [(10, 0, 20, 4)]  # ink beyond its 12-pixel advance
SHAPE_GREY = [(1, 0, 3.25, 10)]  # right edge a quarter into column 3
SHAPE_KANA = [(3, 3, 6, 20), (8, 3, 20, 6)]
SHAPE_LATN = [(3, 3, 20, 6), (15, 9, 18, 20)]
SHAPE_DFLT = [(3, 3, 8, 8), (12, 12, 17, 15)]
SHAPE_DASH = [(2, 10, 26, 13), (22, 15, 24, 17)]
SHAPE_DASH_VERT = [(4, 4, 7, 24)]
SHAPE_DASH_VRT2 = [(4, 4, 7, 24), (10, 4, 12, 6)]

CP_LATIN1 = 1 << 0
CP_JIS = 1 << 17
CP_GB2312 = 1 << 18

# Glyph name -> (code point or None, shape, advance in pixels)
LATIN_GLYPHS = {
    "space": (0x20, [], 8),
    "A": (0x41, SHAPE_A, 16),
    "B": (0x42, SHAPE_CUT, 12),
    "C": (0x43, SHAPE_WIDE, 12),
    "D": (0x44, SHAPE_GREY, 8),
}
CJK_GLYPHS = {
    "space": (0x20, [], 8),
    "A": (0x41, SHAPE_A, 16),
    "uni3001": (0x3001, SHAPE_A, 30),
    "uni3042": (0x3042, SHAPE_A, 30),
    "uni304B": (0x304B, SHAPE_A, 30),
    "uni304D": (0x304D, SHAPE_A, 30),
    "uni30FC": (0x30FC, SHAPE_DASH, 30),
    "K.kana": (None, SHAPE_KANA, 30),
    "K.latn": (None, SHAPE_LATN, 30),
    "K.dflt": (None, SHAPE_DFLT, 30),
    "dash.vert": (None, SHAPE_DASH_VERT, 30),
    "dash.vrt2": (None, SHAPE_DASH_VRT2, 30),
}

# The vertical feature differs by script, so that the script chosen shows in the drawing: DFLT
# and latn substitute KA with their own shapes, kana with a third one and the long vowel mark
# too, and only kana has 'vrt2' (which must win over its 'vert').
CJK_FEATURES = """
languagesystem DFLT dflt;
languagesystem latn dflt;
languagesystem kana dflt;
feature vert {
  script DFLT;
  sub uni304B by K.dflt;
  script latn;
  sub uni304B by K.latn;
  script kana;
  sub uni304B by K.kana;
  sub uni30FC by dash.vert;
} vert;
feature vrt2 {
  script kana;
  sub uni304B by K.kana;
  sub uni30FC by dash.vrt2;
} vrt2;
"""

# A collection of two faces of their own families, alike but for their GSUB: KA's 'vert' (kana)
# and the Hebrew alef's 'ccmp' (hebr, which a character drawn alone goes through) substitute
# K.kana in face 0 and K.latn in face 1, so that the drawing tells whose table was read.
PAIR_GLYPHS = dict(CJK_GLYPHS, uni05D0=(0x05D0, SHAPE_A, 30))
PAIR_FEATURES = """
languagesystem kana dflt;
languagesystem hebr dflt;
feature vert {{
  script kana;
  sub uni304B by {0};
}} vert;
feature ccmp {{
  script hebr;
  sub uni05D0 by {0};
}} ccmp;
"""


def outline(shape, unit):
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in shape:
        x0, y0, x1, y1 = (round(v * unit) for v in (x0, y0, x1, y1))
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def build(path, family, glyphs, *, upem=960, win=(768, 192), typo=(768, -192), code_pages,
          vertical=None, features=None):
    """vertical: None for no vhea/vmtx, else {glyph name: (advance px, tsb shift in units)}.
    path: where to save the font, or None to return its bytes."""
    unit = upem / 30
    order = [".notdef"] + list(glyphs)
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({cp: name for name, (cp, _, _) in glyphs.items() if cp is not None})
    drawn = {".notdef": outline([], unit)}
    drawn.update({name: outline(shape, unit) for name, (_, shape, _) in glyphs.items()})
    fb.setupGlyf(drawn)
    glyf = fb.font["glyf"]
    metrics = {".notdef": (round(8 * unit), 0)}
    for name, (_, shape, advance) in glyphs.items():
        g = glyf[name]
        metrics[name] = (round(advance * unit), g.xMin if g.numberOfContours else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=win[0], descent=-win[1])
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(version=4, usWinAscent=win[0], usWinDescent=win[1], sTypoAscender=typo[0],
                sTypoDescender=typo[1], sTypoLineGap=0, ulCodePageRange1=code_pages,
                ulCodePageRange2=0, fsType=0, usWeightClass=400)
    fb.setupPost()
    if vertical is not None:
        vmetrics = {}
        for name in order:
            g = glyf[name]
            y_max = g.yMax if getattr(g, "numberOfContours", 0) else 0
            advance, shift = vertical.get(name, (30, 0))
            # The vertical origin sits at the win ascent, moved down by `shift` units.
            vmetrics[name] = (round(advance * unit), win[0] - y_max + shift)
        fb.setupVerticalHeader(ascent=upem // 2, descent=-(upem // 2))
        fb.setupVerticalMetrics(vmetrics)
    if features:
        addOpenTypeFeaturesFromString(fb.font, features)
    if path is None:
        out = io.BytesIO()
        fb.save(out)
        return out.getvalue()
    fb.save(path)
    return None


def main():
    alone = sys.argv[1] == "--alone"
    out = sys.argv[2] if alone else sys.argv[1]
    os.makedirs(out, exist_ok=True)
    j = lambda name: os.path.join(out, name)
    if alone:
        # A cell (win ascent 600 + win descent 120) smaller than its 960-unit em, and no VDMX.
        build(j("MorvSmallCell.ttf"), "MorvSmallCell", {"A": (0x41, [(1, 0, 10, 16)], 12)},
              win=(600, 120), typo=(600, -120), code_pages=CP_LATIN1)
        return
    build(j("MorvGrid.ttf"), "MorvGrid",
          dict(LATIN_GLYPHS, uni3042=(0x3042, SHAPE_B, 30)), code_pages=CP_LATIN1)
    build(j("MorvSize.ttf"), "MorvSize", {"A": (0x41, [(1, 0, 10, 20)], 12)}, upem=1000,
          win=(800, 300), typo=(800, -300), code_pages=CP_LATIN1)
    # U+3042 advances 32 pixels down the column; U+304D's vertical origin is 1.25 pixels higher.
    vertical = {"uni3042": (32, 0), "uni304D": (30, 40)}
    for family, pages in (("MorvJP", CP_JIS), ("MorvJL", CP_LATIN1 | CP_JIS),
                          ("MorvGB", CP_GB2312)):
        build(j(family + ".ttf"), family, CJK_GLYPHS, code_pages=pages, vertical=vertical,
              features=CJK_FEATURES)
    # No vhea/vmtx, and a typo descender of 7.5 pixels that rounds up to 8.
    build(j("MorvNoVhea.ttf"), "MorvNoVhea", CJK_GLYPHS, typo=(784, -240), code_pages=CP_JIS,
          features=CJK_FEATURES)
    pair = TTCollection()
    pair.fonts = [
        TTFont(io.BytesIO(build(None, family, PAIR_GLYPHS, code_pages=CP_JIS, vertical=vertical,
                                features=PAIR_FEATURES.format(substitute))))
        for family, substitute in (("MorvPairFirst", "K.kana"), ("MorvPairSecond", "K.latn"))]
    pair.save(j("MorvPair.ttc"))


if __name__ == "__main__":
    main()
