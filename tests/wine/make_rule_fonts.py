#!/usr/bin/python3
"""Builds the small fonts with which the rendering rules are compared (tests/wine/rules.py).

  make_rule_fonts.py --variant NAME OUTPUT

Every font has 2048 units per em and win ascent 1536 + win descent 512 = the em, so at height 32
one pixel is 64 units and one unit is 1/64 pixel. Its glyphs are ramps: glyph k (k = 0..64, at
U+E000 + k) is a rectangle 16 pixels tall whose right edge lies k/64 pixel right of a pixel
boundary, so that the column of that edge is covered k/64. Glyph k at U+E100 + k is a rectangle
whose top edge lies k/64 pixel above a pixel boundary (see lift_contour); glyph k at U+4E00 + k
one whose edges all cover part of a pixel (see wide_contour); glyph k at U+E200 + k a block over
a bar too thin to cover a pixel centre (see thin_contours); glyph k at U+E300 + k such a bar
across the bottom of the cell (see edge_contours); glyph k at U+4E10 + k (an ideograph, which
turns) such a bar whose tip lies on the centre of the column that the vertical layout's width
leaves out (see stub_contours).

Variants (see VARIANTS): the glyphs without hinting instructions; with instructions that round
the top edge to the grid (so that FreeType uses the font's own hinter, and a drawing shows
whether it ran); those instructions with a font program, a control value program or some glyph
programs that fail (an undefined opcode), also with vertical metrics; those instructions and a
gasp table of one flag combination; those instructions and vertical metrics at fractions of a pixel (add_vertical), with vertical substitutes in a plain
or an extension lookup or none, or with a cell whose top cuts the ramps, or with characters of
every class of the vertical form's turning mapped to ramps (TURNING), substituted (by other
glyphs or by themselves) or not, or with Arabic characters and the Arabic shaper's features
(add_arabic_shaper) or the Sinhala two-part vowel signs (add_two_part_vowels), or with stubs (bars of no thickness) in black and white with
dropout control, or in black and white with dropout control and bars that the vertical layout
cuts (vertical-dropout); black and white with dropout control; an embedded bitmap strike
at 32 ppem, grey or (gasp) black and white, with vertical metrics; a cell of 1.27 em; 1000 units
per em with a cell of 1.2 em (win ascent 900, descent 300) or of 1.22 em (970, 250); CFF
outlines; a cell of 1.074 em without or with a VDMX table whose records are above, below, on or
around the win metrics, lack some ems, end early, sit behind ratio records of other kinds or
come with hdmx and LTSH tables; a black-and-white strike at 32 ppem whose images reach out of
the cell, with line metrics that agree with the cell or not.

Every font also maps the ruler (U+E400, one em wide, so that its width shows the em) and the
post (U+E401, a bar far taller than any cell, so that it shows the cell's rows).
"""

import os
import sys
import tempfile

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.scaleUpem import scale_upem
from fontTools.ttLib.tables import otTables, ttProgram

import font_setup

UPEM = 2048
PX = 64
ASCENT, DESCENT = 1536, 512
RAMP = 65  # glyphs k = 0..64
FIRST = 0xE000  # the ramps
LIFT = 0xE100  # the lifts
WIDE = 0x4E00  # the wide rectangles, at ideographs (which turn in vertical writing)
THIN = 0xE200  # the thin bars under a block
EDGE = 0xE300  # the thin bars across the cell's bottom edge
EDGES = 12
STUB = 0x4E10  # thin bars whose tips a turned glyph's vertical size cuts
STUBS = 8
STUB_LEFT = 4 * PX + 40  # the stub glyphs' left edge (their left side bearing)
RULER = 0xE400  # the em ruler (one em wide) and the post (far taller than any cell)

# gasp flags
GRIDFIT, DOGRAY, SYMMETRIC_GRIDFIT, SYMMETRIC_SMOOTHING = 1, 2, 4, 8


def ramp_contour(pen, k):
    """The ramp rectangle k: x from 4 px to 12 px + k/64, y from 0 to 16 px, clockwise."""
    x0, x1 = 4 * PX, 12 * PX + k
    y0, y1 = 0, 16 * PX
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def lift_contour(pen, k):
    """The lift rectangle k: x from 4 px to 12 px, y from 0 to 10 px + k/64, clockwise; a
    grid-fitting hinter moves its top edge onto the pixel grid, an unhinted drawing keeps it."""
    x0, x1 = 4 * PX, 12 * PX
    y0, y1 = 0, 10 * PX + k
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def wide_contour(pen, k):
    """The wide rectangle k: x from 4 px + 40/64 to 12 px + 4k/64, y from -24/64 to 16 px +
    20/64, clockwise; all its edges cover part of a column or row (its instructions leave it
    alone)."""
    x0, x1 = 4 * PX + 40, 12 * PX + 4 * k
    y0, y1 = -24, 16 * PX + 20
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def thin_contours(pen, k):
    """The thin glyph k: a block (x from 4 to 12 px, y from 2 to 16 px) and under the baseline a
    bar 12/64 pixel thin, from y = -(16 + k)/64 to -(4 + k)/64, that covers no pixel centre: in
    black and white, dropout control decides which pixel row shows it."""
    for x0, y0, x1, y1 in ((4 * PX, 2 * PX, 12 * PX, 16 * PX), (4 * PX, -16 - k, 12 * PX, -4 - k)):
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()


def edge_contours(pen, k):
    """The edge glyph k: the block of the thin glyphs and a bar 12/64 pixel thin whose top is at
    (10 - 2k)/64 pixel above the cell's bottom edge (8 pixels under the baseline at 32 ppem), so
    that its middle moves from above the edge (k = 0) to below it (k = 11) without covering a
    pixel centre: in black and white, dropout control puts it on the last row of the cell or on
    the row under it, which the cell cuts."""
    top = -8 * PX + 10 - 2 * k
    for x0, y0, x1, y1 in ((4 * PX, 2 * PX, 12 * PX, 16 * PX), (4 * PX, top - 12, 12 * PX, top)):
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()


STEMS = 8  # the stubs k = 0..7, standing (at U+3041 + k, which turn) and lying (at U+0041 + k)


def stub_contour(pen, name):
    """A stub: a bar of no thickness, whose control box is a line. Standing stub k: x = (10 + k)
    px + 8k units, y from -2 to 14 px; lying stub k: y = (2 + k) px + 8k units, x from 4 to
    12 px; but stubs 0 lie on the origin's axis (a pixel edge at every size) and stubs 1 on a
    pixel edge at 32 ppem."""
    k = int(name[5:])
    first = 10 if name.startswith("stand") else 2
    at = 0 if k == 0 else (first + k - 1) * PX + 8 * (k - 1)
    if name.startswith("stand"):
        points = [(at, -2 * PX), (at, 14 * PX), (at, 14 * PX), (at, -2 * PX)]
    else:
        points = [(4 * PX, at), (12 * PX, at), (12 * PX, at), (4 * PX, at)]
    pen.moveTo(points[0])
    for point in points[1:]:
        pen.lineTo(point)
    pen.closePath()


# The stub glyphs' thin bars: bottom edge (units above the baseline, 1/64 pixel at 32 ppem) and
# right end. Glyphs 0-5 end on the centre of column 12; 6 and 7 are glyphs 0 and 4 ending on its
# left edge.
STUB_BARS = ((2 * PX + 38, 12 * PX + 32), (3 * PX + 38, 12 * PX + 32), (1 * PX + 35, 12 * PX + 32),
             (2 * PX + 45, 12 * PX + 32), (6 * PX + 38, 12 * PX + 32), (10 * PX + 38, 12 * PX + 32),
             (2 * PX + 38, 12 * PX), (6 * PX + 38, 12 * PX))


def stub_contours(pen, k):
    """The stub glyph k: a block (x from 4 px + 40/64 to 8 px, y from 5 to 14 px) and a bar 16/64
    pixel thin that covers no pixel centre, from the block's left edge to x = 12.5 px, its tip on
    the centre of column 12 (glyphs 6 and 7: to x = 12 px). The glyph's advance is half a pixel
    more than the em (33 pixels at 32 ppem once hinted), so its vertical layout, centred half an
    advance left, is a column narrower than the control box (8 columns, not 9): a turned glyph's
    top row, column 12, is left out, and the bar's last kept row, column 11, shows whether
    dropout control took the cut for the bitmap's edge (the tip is then a stub, left out, as the
    tip of a bar that ends at x = 12 px) or not."""
    bottom, right = STUB_BARS[k]
    for x0, y0, x1, y1 in ((STUB_LEFT, 5 * PX, 8 * PX, 14 * PX),
                           (STUB_LEFT, bottom, right, bottom + 16)):
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()


def ruler_contours(pen, name):
    """The ruler: a rectangle one em wide and a quarter em tall on the baseline, so that its
    width in pixels is the em. The post: a bar a sixteenth of an em wide from two ems below the
    baseline to two ems above it, so that the rows it covers are the cell's."""
    if name == "ruler":
        x0, y0, x1, y1 = 0, 0, UPEM, UPEM // 4
    else:
        x0, y0, x1, y1 = UPEM // 4, -2 * UPEM, UPEM // 4 + UPEM // 16, 2 * UPEM
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def outline(pen, name):
    if name in ("ruler", "post"):
        ruler_contours(pen, name)
    elif name.startswith("ramp"):
        ramp_contour(pen, int(name[4:]))
    elif name.startswith("lift"):
        lift_contour(pen, int(name[4:]))
    elif name.startswith("wide"):
        wide_contour(pen, int(name[4:]))
    elif name.startswith("thin"):
        thin_contours(pen, int(name[4:]))
    elif name.startswith("edge"):
        edge_contours(pen, int(name[4:]))
    elif name.startswith(("stand", "lying")):
        stub_contour(pen, name)
    elif name.startswith("stub"):
        stub_contours(pen, int(name[4:]))


def add_vertical(fb, names):
    """Vertical metrics whose top side bearings put the vertical origin at a fraction of a
    pixel that differs by glyph (k * 9 units above the win ascent for glyph k), and the
    Japanese code page, so that the font has a vertical-writing form in which the hiragana at
    U+3041 + k (the ramp glyphs k = 0..15) turn."""
    glyf = fb.font["glyf"]
    metrics = {}
    for name in names:
        g = glyf[name]
        g.recalcBounds(glyf)
        y_max = getattr(g, "yMax", 0)
        k = int(name[4:]) if name.startswith(("ramp", "lift", "wide")) else 0
        metrics[name] = (UPEM, ASCENT + 9 * k - y_max)
    fb.setupVerticalMetrics(metrics)
    fb.setupVerticalHeader(ascent=UPEM // 2, descent=-UPEM // 2, lineGap=0)
    fb.font["cmap"].getcmap(3, 1).cmap.update({0x3041 + k: f"ramp{k}" for k in range(16)})
    fb.font["OS/2"].ulCodePageRange1 = 1 | (1 << 17)


def add_vertical_substitutes(font, extension, identity=False):
    """A 'vert' feature (scripts DFLT and latn) that draws the hiragana's lift glyph in vertical
    writing, its single substitution wrapped in an extension lookup (type 7) or not; or, with
    `identity`, that substitutes each of those ramps by itself."""
    subs = "\n".join(f"    sub ramp{k} by {'ramp' if identity else 'lift'}{k};" for k in range(16))
    addOpenTypeFeaturesFromString(
        font,
        "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
        f"lookup vertical {{\n{subs}\n}} vertical;\n"
        "feature vert { lookup vertical; } vert;\n",
    )
    if extension:
        lookup = font["GSUB"].table.LookupList.Lookup[0]
        wrapped = []
        for subtable in lookup.SubTable:
            wrapper = otTables.ExtensionSubst()
            wrapper.Format = 1
            wrapper.ExtensionLookupType = lookup.LookupType
            wrapper.ExtSubTable = subtable
            wrapped.append(wrapper)
        lookup.LookupType = 7
        lookup.SubTable = wrapped


# Characters of every class the vertical form's turning tells apart (rules.py "turning: ..."),
# mapped by the turning fonts to the ramps 17 and up (no substitute) or, with substitutes, to the
# ramps 0 to 15 (whose 'vert' substitutes are the lifts).
TURNING = [0x0041, 0x0627, 0x0915, 0x0E81, 0x05B0, 0x05C8, 0x0378, 0xFF71, 0x00A7, 0x3001,
           0xAC00, 0xFF21, 0x05D0, 0x05BE, 0xFB1D, 0x0780, 0x07C0, 0x0800, 0x0840, 0x0860,
           0x0870, 0x08A0, 0x0D9A, 0x0E01, 0x0E3F, 0x0F40, 0x0FD5, 0xA840, 0xA882, 0x0984,
           0x0BFB, 0x0D0D, 0x0D80, 0x0E3B, 0x0E83, 0x1CFB, 0x061C, 0x070F, 0x200F, 0x202B,
           0x202E]


# Arabic characters of the Arabic shaper (letters, a presentation form, punctuation, the
# tatweel) and beside them Arabic ones it leaves alone (a comma, a digit, a mark): mapped to lifts
# by add_arabic_shaper.
ARABIC_SHAPED = [0x061F, 0x0640, 0xFE8D, 0xFB56, 0x0750]
ARABIC_UNSHAPED = [0x060C, 0x0660, 0x064B]


def add_turning(font, substituted):
    cmap = font["cmap"].getcmap(3, 1).cmap
    for i, cp in enumerate(TURNING):
        cmap[cp] = f"ramp{i % 16 if substituted else 17 + i}"


# The Sinhala two-part vowel signs drawn as two glyphs (the first character of their
# decomposition, U+0DD9, then their own) and the glyphs add_two_part_vowels maps them to.
TWO_PART_VOWELS = [0x0DDA, 0x0DDC, 0x0DDD, 0x0DDE]


def add_two_part_vowels(font):
    """Maps U+0DD9 to the ramp 0, whose vertical advance it makes three quarters of the em (its
    horizontal one is the em), and the two-part vowel signs to the ramps 60 to 63."""
    cmap = font["cmap"].getcmap(3, 1).cmap
    cmap[0x0DD9] = "ramp0"
    for i, cp in enumerate(TWO_PART_VOWELS):
        cmap[cp] = f"ramp{60 + i}"
    font["vmtx"].metrics["ramp0"] = (UPEM * 3 // 4, font["vmtx"].metrics["ramp0"][1])


def add_arabic_shaper(font):
    """The characters of ARABIC_SHAPED and ARABIC_UNSHAPED mapped to lifts, and a GSUB table
    with an 'rlig' under the Arabic script, which makes the font one the Arabic shaper shapes:
    it substitutes the lift of U+0750 (a letter without an isolated presentation form) by the
    lift 4."""
    cmap = font["cmap"].getcmap(3, 1).cmap
    for i, cp in enumerate(ARABIC_SHAPED + ARABIC_UNSHAPED):
        cmap[cp] = f"lift{8 + 4 * i}"
    letter = cmap[0x0750]
    addOpenTypeFeaturesFromString(
        font, f"languagesystem arab dflt;\nfeature rlig {{ sub {letter} by lift4; }} rlig;\n")


def base(family, cff=False, extra=()):
    names = [".notdef"] + [f"ramp{k}" for k in range(RAMP)] + [f"lift{k}" for k in range(RAMP)]
    names += [f"wide{k}" for k in range(16)] + [f"thin{k}" for k in range(16)]
    names += [f"edge{k}" for k in range(EDGES)] + [f"stub{k}" for k in range(STUBS)]
    names += ["ruler", "post"] + list(extra)
    fb = FontBuilder(UPEM, isTTF=not cff)
    fb.setupGlyphOrder(names)
    cmap = {FIRST + k: f"ramp{k}" for k in range(RAMP)}
    cmap.update({LIFT + k: f"lift{k}" for k in range(RAMP)})
    cmap.update({WIDE + k: f"wide{k}" for k in range(16)})
    cmap.update({THIN + k: f"thin{k}" for k in range(16)})
    cmap.update({EDGE + k: f"edge{k}" for k in range(EDGES)})
    cmap.update({STUB + k: f"stub{k}" for k in range(STUBS)})
    cmap.update({RULER: "ruler", RULER + 1: "post"})
    fb.setupCharacterMap(cmap)
    if cff:
        charstrings = {}
        for name in names:
            pen = T2CharStringPen(UPEM, None)
            outline(pen, name)
            charstrings[name] = pen.getCharString()
        fb.setupCFF(family.replace(" ", ""), {"FullName": family}, charstrings, {})
    else:
        glyphs = {}
        for name in names:
            pen = TTGlyphPen(None)
            outline(pen, name)
            glyphs[name] = pen.glyph()
        fb.setupGlyf(glyphs)
    bearings = {".notdef": 0, "ruler": 0, "post": UPEM // 4}
    bearings.update({f"stub{k}": STUB_LEFT for k in range(STUBS)})
    fb.setupHorizontalMetrics({name: (UPEM + PX // 2 if name.startswith("stub") else UPEM,
                                      bearings.get(name, 4 * PX)) for name in names})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    font_setup.setup_regular_face(fb, family, UPEM, ASCENT, DESCENT, ulUnicodeRange1=1,
                                  ulCodePageRange1=1)
    fb.setupPost()
    return fb


def add_instructions(font):
    """Hinting instructions: every glyph rounds the two points of its top edge (points 1 and 2
    of its rectangle) to the pixel grid, so that a drawing shows whether the font's
    instructions ran. The font and control value programs do nothing."""
    for tag in ("fpgm", "prep"):
        table = newTable(tag)
        table.program = ttProgram.Program()
        table.program.fromAssembly(["PUSHB[ ]", "0", "POP[ ]"])
        font[tag] = table
    glyf = font["glyf"]
    for name in font.getGlyphOrder():
        program = ttProgram.Program()
        if name == ".notdef" or name.startswith(("wide", "thin", "edge", "stub", "stand", "lying")):
            program.fromAssembly(["PUSHB[ ]", "0", "POP[ ]"])
        else:
            program.fromAssembly(["SVTCA[0]", "PUSHB[ ]", "1 2", "MDAP[1]", "MDAP[1]"])
        glyf[name].program = program
    font["maxp"].maxSizeOfInstructions = 6
    font["maxp"].maxStackElements = 2


# An opcode the TrueType instruction set does not define: a program that reaches it stops with an
# error.
UNDEFINED_OPCODE = 0x7B


def add_failing_instructions(font, where):
    """Makes the font's instructions fail: the font program or the control value program ("fpgm",
    "prep") is the undefined opcode alone, so that FreeType can hint no glyph; or ("glyphs") every
    fourth lift's own program is, and the rest of the font is as add_instructions left it."""
    failing = ttProgram.Program()
    failing.fromBytecode(bytes([UNDEFINED_OPCODE]))
    if where == "glyphs":
        for k in range(0, RAMP, 4):
            font["glyf"][f"lift{k}"].program = failing
    else:
        font[where].program = failing


def add_dropout_control(font):
    """A control value program that turns on dropout control (SCANCTRL: at every size; SCANTYPE
    5: smart dropouts, stubs excluded; the stub glyphs' case differs under scan types 1 and 5,
    not 0 and 4, which include stubs)."""
    font["prep"].program.fromAssembly(["PUSHW[ ]", "511", "SCANCTRL[ ]", "PUSHB[ ]", "5",
                                       "SCANTYPE[ ]"])
    font["maxp"].maxStackElements = 2


STRIKE_GLYPHS = 16  # ramp0 .. ramp15 (glyph ids 1 .. 16) have bitmaps in the strike


def add_strike(font, ppem):
    """An embedded bitmap strike (EBLC/EBDT, 1 bit per pixel) at `ppem` for the first ramp
    glyphs: a hollow 10 x 12 box instead of the ramp's solid rectangle, so that a drawing shows
    which of the two was used."""
    width, height = 10, 12
    import_strike(font, ppem, ppem * 3 // 4, -(ppem // 4), width, height,
                  lambda x, y: x in (0, width - 1) or y in (0, height - 1), lambda k: height)


def import_strike(font, ppem, ascender, descender, width, height, inked, top):
    """Gives the first ramp glyphs an embedded 1-bit strike at `ppem`: each a `width` x `height`
    image whose pixel (x, y) is inked where `inked(x, y)`, glyph k's top `top(k)` rows above the
    baseline, under the strike line metrics `ascender` and `descender`."""
    bits = "".join("1" if inked(x, y) else "0" for y in range(height) for x in range(width))
    bits += "0" * (-len(bits) % 8)
    image = "".join(f"{int(bits[i:i + 8], 2):02x}" for i in range(0, len(bits), 8))
    names = [f"ramp{k}" for k in range(STRIKE_GLYPHS)]
    line_metrics = "".join(
        f'<sbitLineMetrics direction="{direction}"><ascender value="{ascender}"/>'
        f'<descender value="{descender}"/><widthMax value="{ppem}"/>'
        '<caretSlopeNumerator value="1"/><caretSlopeDenominator value="0"/>'
        '<caretOffset value="0"/><minOriginSB value="0"/><minAdvanceSB value="0"/>'
        '<maxBeforeBL value="0"/><minAfterBL value="0"/><pad1 value="0"/><pad2 value="0"/>'
        "</sbitLineMetrics>"
        for direction in ("hori", "vert"))
    locations = "".join(f'<glyphLoc name="{name}"/>' for name in names)
    glyphs = "".join(
        f'<ebdt_bitmap_format_7 name="{name}"><BigGlyphMetrics>'
        f'<height value="{height}"/><width value="{width}"/><horiBearingX value="2"/>'
        f'<horiBearingY value="{top(k)}"/><horiAdvance value="{ppem}"/>'
        f'<vertBearingX value="{-(width // 2)}"/><vertBearingY value="2"/>'
        f'<vertAdvance value="{ppem}"/></BigGlyphMetrics>'
        f"<rawimagedata>{image}</rawimagedata></ebdt_bitmap_format_7>"
        for k, name in enumerate(names))
    xml = (
        '<?xml version="1.0" encoding="UTF-8"?><ttFont>'
        '<EBLC><header version="2.0"/><strike index="0"><bitmapSizeTable>'
        f'{line_metrics}<colorRef value="0"/><startGlyphIndex value="1"/>'
        f'<endGlyphIndex value="{STRIKE_GLYPHS}"/><ppemX value="{ppem}"/>'
        f'<ppemY value="{ppem}"/><bitDepth value="1"/><flags value="1"/></bitmapSizeTable>'
        f'<eblc_index_sub_table_1 imageFormat="7" firstGlyphIndex="1" '
        f'lastGlyphIndex="{STRIKE_GLYPHS}">{locations}</eblc_index_sub_table_1>'
        "</strike></EBLC>"
        f'<EBDT><header version="2.0"/><strikedata index="0">{glyphs}</strikedata></EBDT>'
        "</ttFont>")
    with tempfile.NamedTemporaryFile("w", suffix=".ttx", delete=False) as ttx:
        ttx.write(xml)
    try:
        font.importXML(ttx.name)
    finally:
        os.unlink(ttx.name)


# The VDMX fonts' cell: win ascent 1700 and win descent 500 of 2048 units (1.074 em), so that
# the em the win metrics give for a cell height differs from the one the records give.
VDMX_WIN = (1700, 500)
VDMX_PPEMS = range(4, 100)


def ceil_div(a, b):
    return -(-a // b)


def vdmx_group(shift=(0, 0), every=None, missing=()):
    """A VDMX group: for every ppem of VDMX_PPEMS not in `missing`, yMax and yMin are the win
    ascent and descent rounded up (as a table made from the glyphs' extents would be), moved by
    shift (pixels added to yMax and taken from yMin); `every`, a function of the ppem, gives the
    shift per ppem instead."""
    group = {}
    for ppem in VDMX_PPEMS:
        if ppem in missing:
            continue
        up, down = every(ppem) if every else shift
        group[ppem] = (ceil_div(ppem * VDMX_WIN[0], UPEM) + up,
                       -ceil_div(ppem * VDMX_WIN[1], UPEM) - down)
    return group


def add_vdmx(font, ratios, groups):
    """A VDMX table: ratios are (bCharSet, xRatio, yStartRatio, yEndRatio, group index)."""
    table = newTable("VDMX")
    table.version = 1
    table.ratRanges = [dict(bCharSet=c, xRatio=x, yStartRatio=y0, yEndRatio=y1, groupIndex=g)
                       for c, x, y0, y1, g in ratios]
    table.groups = groups
    table.numRatios = len(ratios)
    table.numRecs = len(groups)
    font["VDMX"] = table


def add_hdmx_ltsh(font):
    """hdmx records (every glyph's advance, one em, at every VDMX ppem) and an LTSH table that
    says every glyph scales linearly from ppem 1."""
    hdmx = newTable("hdmx")
    hdmx.hdmx = {ppem: {name: ppem for name in font.getGlyphOrder()} for ppem in VDMX_PPEMS}
    font["hdmx"] = hdmx
    ltsh = newTable("LTSH")
    ltsh.version = 0
    ltsh.yPels = {name: 1 for name in font.getGlyphOrder()}
    font["LTSH"] = ltsh


def set_win_metrics(font, ascent, descent):
    font["OS/2"].usWinAscent, font["OS/2"].usWinDescent = ascent, descent
    font["OS/2"].sTypoAscender, font["OS/2"].sTypoDescender = ascent, -descent
    font["hhea"].ascent, font["hhea"].descent = ascent, -descent


def add_placed_strike(font, ppem, ascender, descender):
    """An embedded bitmap strike (1 bit per pixel) at `ppem` for the first ramp glyphs, whose
    images reach above and below the cell by different amounts: glyph k (ramp k) is a box 10
    pixels wide and 30 rows tall with a mark on every row (so that a shift by a row shows) whose
    top is 18 + k rows above the baseline. The strike's line metrics say `ascender` and
    `descender` (negative below the baseline)."""
    width, height = 10, 30
    import_strike(font, ppem, ascender, descender, width, height,
                  lambda x, y: x in (0, width - 1) or y in (0, height - 1) or x == 1 + y % 8,
                  lambda k: 18 + k)


def add_gasp(font, flags):
    """One gasp range for every ppem with the given flags."""
    gasp = newTable("gasp")
    gasp.version = 1
    gasp.gaspRange = {0xFFFF: flags}
    font["gasp"] = gasp


def build(path, variant):
    kind, argument = VARIANTS[variant]
    family = f"Morv Rule {variant.replace('-', ' ').title()}"
    stubs = [f"{form}{k}" for form in ("stand", "lying") for k in range(STEMS)]
    fb = base(family, cff=kind == "cff", extra=stubs if kind == "stubs" else ())
    if kind == "hinted":
        add_instructions(fb.font)
    elif kind == "vertical":
        add_instructions(fb.font)
        add_vertical(fb, fb.font.getGlyphOrder())
        if argument is not None:
            add_vertical_substitutes(fb.font, extension=argument)
    elif kind == "turning":
        # The vertical fonts with characters of every turning class; with substitutes for some.
        add_instructions(fb.font)
        add_vertical(fb, fb.font.getGlyphOrder())
        add_turning(fb.font, substituted=argument not in (None, "arabic", "two-part"))
        if argument == "arabic":
            add_arabic_shaper(fb.font)
        elif argument == "two-part":
            add_two_part_vowels(fb.font)
        elif argument is not None:
            add_vertical_substitutes(fb.font, extension=False, identity=argument == "identity")
    elif kind == "failing":
        # Instructions that fail (argument: where), with vertical metrics when asked for.
        where, vertical = argument
        add_instructions(fb.font)
        add_failing_instructions(fb.font, where)
        if vertical:
            add_vertical(fb, fb.font.getGlyphOrder())
    elif kind == "stubs":
        # Black and white with dropout control, vertical metrics, and the stubs.
        add_instructions(fb.font)
        add_dropout_control(fb.font)
        add_gasp(fb.font, 0)
        add_vertical(fb, fb.font.getGlyphOrder())
        cmap = fb.font["cmap"].getcmap(3, 1).cmap
        cmap.update({0x3041 + k: f"stand{k}" for k in range(STEMS)})
        cmap.update({0x0041 + k: f"lying{k}" for k in range(STEMS)})
    elif kind == "vertical-short":
        # The cell's top 2 pixels (at 32 ppem) under the ramps' tops: win ascent 896, descent
        # 1152, still a cell of one em.
        add_instructions(fb.font)
        add_vertical(fb, fb.font.getGlyphOrder())
        fb.font["OS/2"].usWinAscent, fb.font["OS/2"].usWinDescent = 896, 1152
    elif kind == "gasp":
        add_instructions(fb.font)
        add_gasp(fb.font, argument)
    elif kind == "tall":
        # A cell of 1.27 em: win descent 553 below a win ascent of the em.
        fb.font["OS/2"].usWinAscent = UPEM
        fb.font["OS/2"].usWinDescent = 553
        if argument == "signed":
            # The same descent stored as a negative number (0x10000 - 553), as some fonts do.
            fb.font["OS/2"].usWinDescent = 0x10000 - 553
    elif kind == "strike":
        add_instructions(fb.font)
        add_vertical(fb, fb.font.getGlyphOrder())
        add_strike(fb.font, 32)
        if argument is not None:
            add_gasp(fb.font, argument)
    elif kind == "strike-placed":
        # Black and white (gasp), a strike at 32 ppem whose images reach out of the cell, with
        # line metrics (ascender, descender) and, when given, other win metrics.
        ascender, descender, win = argument
        add_instructions(fb.font)
        add_gasp(fb.font, GRIDFIT)
        if win:
            set_win_metrics(fb.font, *win)
        add_placed_strike(fb.font, 32, ascender, descender)
    elif kind == "dropout":
        add_instructions(fb.font)
        add_dropout_control(fb.font)
        add_gasp(fb.font, 0)
        if argument == "vertical":
            add_vertical(fb, fb.font.getGlyphOrder())
    elif kind == "vdmx":
        # The VDMX cell; argument: (ratio records, groups, hdmx and LTSH too) or None for none.
        set_win_metrics(fb.font, *VDMX_WIN)
        if argument is not None:
            ratios, groups, extra = argument
            add_vdmx(fb.font, ratios, groups)
            if extra:
                add_hdmx_ltsh(fb.font)
    elif kind == "units":
        # 1000 units per em (the 16.16 scale of a size is then not exact) and the given cell.
        scale_upem(fb.font, 1000)
        ascent, descent = argument
        fb.font["OS/2"].usWinAscent, fb.font["OS/2"].usWinDescent = ascent, descent
        fb.font["OS/2"].sTypoAscender, fb.font["OS/2"].sTypoDescender = ascent, -descent
        fb.font["hhea"].ascent, fb.font["hhea"].descent = ascent, -descent
    font_setup.fix_dates(fb.font)
    fb.save(path)
    return family


VARIANTS = {
    "plain": ("plain", None),
    "hinted": ("hinted", None),
    "cff": ("cff", None),
    "vertical": ("vertical", None),
    "dropout": ("dropout", None),
    "vertical-dropout": ("dropout", "vertical"),
    "tall": ("tall", None),
    "tall-signed": ("tall", "signed"),
    "cell-1-2": ("units", (900, 300)),
    "cell-1-22": ("units", (970, 250)),
    "strike": ("strike", None),
    "strike-mono": ("strike", GRIDFIT),
    "vertical-substitutes": ("vertical", False),
    "vertical-extension": ("vertical", True),
    "vertical-short": ("vertical-short", None),
    "turning": ("turning", None),
    "turning-substitutes": ("turning", "lifts"),
    "turning-identity": ("turning", "identity"),
    "turning-arabic": ("turning", "arabic"),
    "turning-two-part": ("turning", "two-part"),
    "stubs": ("stubs", None),
    "failing-prep": ("failing", ("prep", False)),
    "failing-fpgm": ("failing", ("fpgm", False)),
    "failing-glyphs": ("failing", ("glyphs", False)),
    "failing-vertical": ("failing", ("prep", True)),
    **{f"gasp-{flags}": ("gasp", flags) for flags in range(16)},
    # The VDMX cell without and with a VDMX table (one 1:1 ratio record for all character sets,
    # unless the variant is about the ratios).
    "vdmx-none": ("vdmx", None),
    "vdmx-same": ("vdmx", ([(1, 1, 1, 1, 0)], [vdmx_group()], False)),
    "vdmx-taller": ("vdmx", ([(1, 1, 1, 1, 0)], [vdmx_group((1, 1))], False)),
    "vdmx-shorter": ("vdmx", ([(1, 1, 1, 1, 0)], [vdmx_group((-1, 0))], False)),
    "vdmx-below-em": ("vdmx", ([(1, 1, 1, 1, 0)], [vdmx_group((-2, -1))], False)),
    "vdmx-uneven": ("vdmx", ([(1, 1, 1, 1, 0)],
                             [vdmx_group(every=lambda p: ((p % 3) - 1, (p % 5 == 0) - 0))],
                             False)),
    "vdmx-missing": ("vdmx", ([(1, 1, 1, 1, 0)],
                              [vdmx_group((1, 0), missing={9, 12, 16, 20, 21, 22, 30, 40})],
                              False)),
    "vdmx-hdmx": ("vdmx", ([(1, 1, 1, 1, 0)], [vdmx_group((1, 1))], True)),
    # Ratio records: which one picks the group (the other group is far off).
    "vdmx-ratio-2-1": ("vdmx", ([(1, 2, 1, 1, 1), (1, 1, 1, 1, 0)],
                                [vdmx_group((1, 1)), vdmx_group((4, 3))], False)),
    "vdmx-ratio-any": ("vdmx", ([(1, 0, 0, 0, 0), (1, 1, 1, 1, 1)],
                                [vdmx_group((1, 1)), vdmx_group((4, 3))], False)),
    "vdmx-ratio-range": ("vdmx", ([(1, 1, 2, 3, 1), (1, 1, 0, 2, 0)],
                                  [vdmx_group((1, 1)), vdmx_group((4, 3))], False)),
    "vdmx-ratio-2-2": ("vdmx", ([(1, 2, 2, 2, 1), (1, 1, 1, 1, 0)],
                                [vdmx_group((1, 1)), vdmx_group((4, 3))], False)),
    "vdmx-ratio-1-0-1": ("vdmx", ([(1, 1, 0, 1, 0), (1, 1, 1, 1, 1)],
                                  [vdmx_group((1, 1)), vdmx_group((4, 3))], False)),
    "vdmx-charset-0": ("vdmx", ([(0, 1, 1, 1, 1), (1, 1, 1, 1, 0)],
                                [vdmx_group((1, 1)), vdmx_group((4, 3))], False)),
    # Strikes at 32 ppem (cell 24 + 8 pixels) whose line metrics agree with the cell, or say a
    # pixel or three more or less; and one with a cell at fractions of a pixel (24.375 + 7.625).
    "strike-same": ("strike-placed", (24, -8, None)),
    "strike-up-1": ("strike-placed", (25, -8, None)),
    "strike-up-3": ("strike-placed", (27, -8, None)),
    "strike-down-1": ("strike-placed", (23, -8, None)),
    "strike-down-3": ("strike-placed", (21, -8, None)),
    "strike-deeper-1": ("strike-placed", (24, -9, None)),
    "strike-shallow-3": ("strike-placed", (24, -5, None)),
    "strike-fraction": ("strike-placed", (25, -8, (1560, 488))),
    "vdmx-ends-early": ("vdmx", ([(1, 1, 1, 1, 0)],
                                 [vdmx_group((1, 1), missing=range(31, 100))], False)),
    "vdmx-charset-0-only": ("vdmx", ([(0, 1, 1, 1, 0)], [vdmx_group((1, 1))], False)),
    "vdmx-no-ratio": ("vdmx", ([(1, 2, 1, 1, 0)], [vdmx_group((1, 1))], False)),
}


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if len(arguments) != 3 or arguments[0] != "--variant" or arguments[1] not in VARIANTS:
        sys.exit(__doc__)
    print(build(arguments[2], arguments[1]))
