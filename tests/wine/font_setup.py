"""The tables every test font made with fontTools' FontBuilder sets up alike
(make_fidelity_font.py, make_rule_fonts.py, turning_fonts.py): the names of one regular face,
OS/2 with the Windows and typographic metrics of the font's ascent and descent, and head with a
fixed date, so that a font made twice has equal bytes; and, for the fonts whose metrics follow
their outlines, the TrueType outlines with their horizontal and vertical metrics."""

from fontTools.fontBuilder import FontBuilder

FIXED_TIMESTAMP = 0x7C259DC0  # head.created / head.modified


def setup_regular_face(fb, family, upem, ascent, descent, typo_ascender=None, **os2):
    """name: `family`, style Regular; OS/2: win and typo metrics from ascent and descent (the
    typo ascender `typo_ascender` when given), no line gap, weight 400, installable,
    USE_TYPO_METRICS, vendor MORV, then the fields of `os2`; head: `upem` units per em and the
    fixed date."""
    fb.setupNameTable(
        {
            "familyName": family,
            "styleName": "Regular",
            "uniqueFontIdentifier": f"{family} Regular 1.0",
            "fullName": f"{family} Regular",
            "psName": family.replace(" ", "") + "-Regular",
            "version": "Version 1.000",
        }
    )
    fb.setupOS2(
        usWinAscent=ascent,
        usWinDescent=descent,
        sTypoAscender=ascent if typo_ascender is None else typo_ascender,
        sTypoDescender=-descent,
        sTypoLineGap=0,
        usWeightClass=400,
        fsType=0,
        fsSelection=0x40,
        achVendID="MORV",
        **os2,
    )
    fb.setupHead(unitsPerEm=upem, created=FIXED_TIMESTAMP, modified=FIXED_TIMESTAMP)


def fix_dates(font):
    """head's dates set again to the fixed date (compiling features stamps them)."""
    font["head"].created = FIXED_TIMESTAMP
    font["head"].modified = FIXED_TIMESTAMP


def outline_font(glyphs, cmap, advance, upem, ascent, descent, vertical_metrics):
    """A FontBuilder with the TrueType `glyphs` (name: glyph, in glyph order) and `cmap`; hmtx
    with advance(name) and the glyph's left edge as its side bearing, hhea from ascent and
    descent; with vertical_metrics, vmtx with one em of advance and the glyph's top as its top
    side bearing below the ascent, and vhea half an em above and below."""
    order = list(glyphs)
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    metrics = {}
    vmetrics = {}
    for name in order:
        g = glyf[name]
        g.recalcBounds(glyf)
        metrics[name] = (advance(name), getattr(g, "xMin", 0))
        vmetrics[name] = (upem, ascent - getattr(g, "yMax", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    if vertical_metrics:
        fb.setupVerticalMetrics(vmetrics)
        fb.setupVerticalHeader(ascent=upem // 2, descent=-upem // 2, lineGap=0)
    return fb


def variant_arguments(arguments, variants, default):
    """(output path, variant) of a font maker's command line `[--variant NAME] OUTPUT`, NAME one
    of `variants` (`default` without the option); None for any other command line."""
    chosen = default
    if len(arguments) == 3 and arguments[0] == "--variant" and arguments[1] in variants:
        chosen = arguments[1]
        arguments = arguments[2:]
    return (arguments[0], chosen) if len(arguments) == 1 else None
