#!/usr/bin/python3
"""Builds the fonts that measure which characters the vertical form turns (turning.py) with
fontTools: one glyph per code point of the Basic Multilingual Plane (surrogates and U+0000 left
out; two fonts hold code points beyond it, BEYOND), every glyph a composite of one "F" (no turn
or mirror maps it to itself), so that the drawing tells whether the glyph was turned and which
way.

  turning_fonts.py [--variant NAME] OUTPUT.ttf

Metrics: 1200 units per em, win ascent 960 + win descent 240 = the em, so at a cell height of
24 pixels one pixel is 50 units and every edge of the F lies on a pixel's edge, in both forms.
The .notdef glyph is empty: a character the font does not map draws nothing. The font carries
hinting instructions (they change nothing), so that no autohinter treats glyphs differently by
the script of their character.

Variants (VARIANTS): the code pages OS/2 states, the advance (a full em, or half of one), the
vertical metrics, and a GSUB 'vert' or 'vrt2' feature that gives some characters a substitute
(a composite of the same F) in every script the feature may be looked up in.
"""

import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

import font_setup

UPEM = 1200
PX = 50
ASCENT, DESCENT = 960, 240
LATIN1, JIS, GB2312, WANSUNG, BIG5 = 1 << 0, 1 << 17, 1 << 18, 1 << 19, 1 << 20
FAMILY = "Morv Turning"

# Characters the substitution variants give a substitute: some of every class the measurement
# tells apart (Latin, Hebrew, Arabic, Thai, Tibetan, hiragana, ideographs, unassigned, private
# use, half-width forms).
SUBSTITUTED = [0x0041, 0x00E9, 0x05D0, 0x0627, 0x0780, 0x0E01, 0x0E3F, 0x0F40, 0x3042, 0x4E00,
               0x0378, 0xE000, 0xFF61, 0xFF71]

# name: (family suffix, code pages, advance in units, vertical metrics, GSUB feature or None)
VARIANTS = {
    "jis": (" Jis", JIS, UPEM, True, None),
    "jis-half": (" Jis Half", JIS, UPEM // 2, True, None),
    "jis-no-vmtx": (" Jis No Vmtx", JIS, UPEM, False, None),
    "latin1-jis": (" Latin Jis", LATIN1 | JIS, UPEM, True, None),
    "gb2312": (" Gb", GB2312, UPEM, True, None),
    "wansung": (" Wansung", WANSUNG, UPEM, True, None),
    "big5": (" Big5", BIG5, UPEM, True, None),
    "latin1": (" Latin", LATIN1, UPEM, True, None),
    "jis-vert": (" Jis Vert", JIS, UPEM, True, "vert"),
    "jis-vrt2": (" Jis Vrt2", JIS, UPEM, True, "vrt2"),
    "jis-half-vert": (" Jis Half Vert", JIS, UPEM // 2, True, "vert"),
    "jis-plane-1": (" Jis Plane 1", JIS, UPEM, True, None),
    "jis-planes-2-16": (" Jis Planes 2 16", JIS, UPEM, True, None),
}

# The code points of the fonts beyond the first plane (a font holds at most 65,535 glyphs): the
# second plane but its last 16 code points; of the others the ideographs of planes 2 and 3, the
# tags and variation selectors of plane 14 and the first and last 256 of planes 15 and 16.
BEYOND = {
    "jis-plane-1": [(0x10000, 0x1FFEF)],
    "jis-planes-2-16": [(0x20000, 0x2A6DF), (0x2F800, 0x2FA1F), (0x30000, 0x3134F),
                        (0xE0000, 0xE007F), (0xE0100, 0xE01EF), (0xF0000, 0xF00FF),
                        (0xFFF00, 0xFFFFD), (0x100000, 0x1000FF), (0x10FF00, 0x10FFFD)],
}


def code_points(variant="jis"):
    if variant in BEYOND:
        return [cp for first, last in BEYOND[variant] for cp in range(first, last + 1)]
    return [cp for cp in range(1, 0x10000) if not 0xD800 <= cp <= 0xDFFF]


def f_shape():
    """An F, 10 pixels wide and 16 high, its stem's left edge 1 pixel right of the origin."""
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in ((1, 0, 4, 16), (4, 13, 11, 16), (4, 7, 9, 10)):
        pen.moveTo((x0 * PX, y0 * PX))
        pen.lineTo((x0 * PX, y1 * PX))
        pen.lineTo((x1 * PX, y1 * PX))
        pen.lineTo((x1 * PX, y0 * PX))
        pen.closePath()
    return pen.glyph()


def composite_of(base):
    component = GlyphComponent()
    component.glyphName = base
    component.x = component.y = 0
    component.flags = 0x4  # ROUND_XY_TO_GRID
    glyph = Glyph()
    glyph.numberOfContours = -1
    glyph.components = [component]
    return glyph


def font_builder(glyphs, cmap, family_name, code_pages, advance, vertical_metrics):
    """A FontBuilder with these glyphs (name: glyph, in glyph order) and character map, every
    glyph `advance` wide, the metrics and names of the module's fonts; GSUB is the caller's."""
    fb = font_setup.outline_font(glyphs, cmap, lambda name: advance, UPEM, ASCENT, DESCENT,
                                 vertical_metrics)
    font_setup.setup_regular_face(
        fb, family_name, UPEM, ASCENT, DESCENT,
        ulUnicodeRange1=0,
        ulUnicodeRange2=0,
        ulUnicodeRange3=0,
        ulUnicodeRange4=0,
        ulCodePageRange1=code_pages,
        ulCodePageRange2=0,
    )
    fb.setupPost(keepGlyphNames=False)  # more glyphs than format 2 can name
    # A control value program (one instruction that changes nothing) makes the font hinted by
    # its own instructions, not by an autohinter whose treatment differs from script to script:
    # every glyph then draws the same pixels.
    prep = newTable("prep")
    prep.program = ttProgram.Program()
    prep.program.fromAssembly(["SVTCA[0]"])
    fb.font["prep"] = prep
    return fb


def build(path, variant):
    suffix, code_pages, advance, vertical_metrics, feature = VARIANTS[variant]
    glyphs = {".notdef": TTGlyphPen(None).glyph(), "F": f_shape()}
    cmap = {}
    for cp in code_points(variant):
        name = f"uni{cp:04X}"
        glyphs[name] = composite_of("F")
        cmap[cp] = name
    if feature:
        for cp in SUBSTITUTED:
            glyphs[f"uni{cp:04X}.vert"] = composite_of("F")
    fb = font_builder(glyphs, cmap, FAMILY + suffix, code_pages, advance, vertical_metrics)
    if feature:
        subs = "\n".join(f"    sub uni{cp:04X} by uni{cp:04X}.vert;" for cp in SUBSTITUTED)
        systems = "".join(f"languagesystem {s} dflt;\n" for s in ("DFLT", "latn", "kana", "hani",
                                                                  "hang"))
        addOpenTypeFeaturesFromString(fb.font, f"{systems}feature {feature} {{\n{subs}\n}} "
                                               f"{feature};\n")
    font_setup.fix_dates(fb.font)
    fb.save(path)


def family(variant):
    return FAMILY + VARIANTS[variant][0]


if __name__ == "__main__":
    parsed = font_setup.variant_arguments(sys.argv[1:], VARIANTS, "jis")
    if parsed is None:
        sys.exit(__doc__)
    build(*parsed)
