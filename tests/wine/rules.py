#!/usr/bin/python3
"""The rendering rules, case by case: the fidelity tool draws the glyphs of a small font made by
make_rule_fonts.py under Wine and on the stand-in, and every drawing must be identical pixel for
pixel. Each case names the rule it shows; a case also checks that the reference's drawings show
what the rule is about (grey levels, or none), so that a font that stopped exercising the rule
is noticed.

  rules.py --exe fidelity.exe --native fidelity --work DIR --prefix PREFIX --fonts DIR

PREFIX is a Wine prefix where the rule fonts are installed; DIR holds them as VARIANT.ttf (the
CFF one as cff.otf).
"""

import argparse
import sys
from pathlib import Path

import drawings
import pairrun
import winerun
import workfolder

RAMPS = [f"{0xE000 + k:04X}" for k in range(65)]  # right edge at k/64 pixel
LIFTS = [f"{0xE100 + k:04X}" for k in range(0, 65, 4)]  # top edge at k/64 pixel
HIRAGANA = [f"{0x3041 + k:04X}" for k in range(16)]  # turn in vertical writing
WIDE = [f"{0x4E00 + k:04X}" for k in range(16)]  # turn; every edge covers part of a pixel
THIN = [f"{0xE200 + k:04X}" for k in range(16)]  # a bar under the baseline that covers no centre
EDGE = [f"{0xE300 + k:04X}" for k in range(12)]  # such a bar across the cell's bottom edge
STUB = [f"{0x4E10 + k:04X}" for k in range(8)]  # turn; a bar whose tip the vertical size cuts
RULER = ["E400", "E401"]  # one em wide; taller than any cell (shows the cell's rows)
# The vertical form's turning, by class (make_rule_fonts.TURNING maps them to ramps, 8 pixels wide
# and 16 tall: turned, a drawing is wider than tall).
UNTURNED = ["0041", "0627", "0915", "0E81", "05B0", "05C8", "0378", "FF71"]  # R
TURNED_U = ["00A7", "3001", "AC00", "FF21"]  # U and Tu
# R, of the scripts and blocks the reference turns
TURNED_R = ["05D0", "05BE", "FB1D", "0780", "07C0", "0800", "0840", "0860", "0870", "08A0",
            "0D9A", "0E01", "0E3F", "0F40", "0FD5", "A840", "A882"]
TURNED_UNASSIGNED = ["0984", "0BFB", "0D0D", "0D80", "0E3B", "0E83", "1CFB"]
STUBS = [f"{0x41 + k:04X}" for k in range(8)] + [f"{0x3041 + k:04X}" for k in range(8)]
FORMAT_AS_SPACE = ["061C", "070F", "200F", "202B", "202E"]  # the font maps them, not U+0020
SUBSTITUTED = UNTURNED + TURNED_U + TURNED_R[:4]  # the ramps 0 to 15 in turning-substitutes
# turning-arabic: characters of the Arabic shaper (U+0750 among them, which its 'rlig'
# substitutes; U+0627 drawn from the glyph of its isolated form U+FE8D), and Arabic characters
# the shaper leaves alone
ARABIC_SHAPED = ["0627", "061F", "0640", "FE8D", "FB56", "0750"]
ARABIC_UNSHAPED = ["060C", "0660", "064B", "0041", "0915"]
TWO_PART_VOWELS = ["0DDA", "0DDC", "0DDD", "0DDE"]  # turning-two-part


def vdmx_case(title, variant, height):
    """A VDMX case: the ruler (the cell's rows) and every eighth ramp, black on white, in the
    horizontal form, compared pixel for pixel."""
    return (title, variant, height, "000000/FFFFFF", "h", RULER + RAMPS[::8], True)


# (rule, font variant, height, text/background colours, forms, characters, grey expected)
CASES = [
    # Coverage becomes 17 grey levels through a non-linear ramp bounded by the text colour.
    ("tone, black on white", "plain", 32, "000000/FFFFFF", "h", RAMPS, True),
    ("tone, white on black", "plain", 32, "FFFFFF/000000", "h", RAMPS, True),
    ("tone, blue on yellow", "plain", 32, "0000FF/FFFF00", "h", RAMPS, True),
    ("tone, grey on dark grey", "plain", 32, "808080/404040", "h", RAMPS, True),
    ("tone, mixed channels", "plain", 32, "C86432/3264C8", "h", RAMPS, True),
    ("tone, mixed channels reversed", "plain", 32, "20E0A0/F01060", "h", RAMPS, True),
    # The gasp table's grey flag decides grey or black and white; grid-fitting always runs.
    ("gasp: no flag", "gasp-0", 32, "000000/FFFFFF", "h", RAMPS + LIFTS, False),
    ("gasp: grid-fit only", "gasp-1", 32, "000000/FFFFFF", "h", RAMPS + LIFTS, False),
    ("gasp: grey only", "gasp-2", 32, "000000/FFFFFF", "h", RAMPS + LIFTS, True),
    ("gasp: grid-fit and grey", "gasp-3", 32, "000000/FFFFFF", "h", RAMPS + LIFTS, True),
    ("gasp: grey only, other size", "gasp-2", 23, "000000/FFFFFF", "h", RAMPS + LIFTS, True),
    # Black and white glyphs are rasterised into their control box's whole pixels, so that
    # dropout control may set a pixel that FreeType's own rendering (pixel centres) leaves out
    # (with that rendering none of these drawings agrees).
    ("black and white with dropouts", "dropout", 16, "000000/FFFFFF", "h", THIN, False),
    ("black and white with dropouts", "dropout", 23, "000000/FFFFFF", "h", THIN, False),
    ("black and white with dropouts", "dropout", 32, "000000/FFFFFF", "h", THIN, False),
    # ... but not beyond the cell: a dropout on the cell's edge is drawn on its last row (with
    # the glyph rasterised whole and then cut, 2 of 12 drawings agree at 32 and at 16).
    ("dropout on the cell's edge", "dropout", 32, "000000/FFFFFF", "h", EDGE, False),
    ("dropout on the cell's edge", "dropout", 16, "000000/FFFFFF", "h", EDGE, False),
    # An embedded bitmap strike at the size is drawn for upright black and white glyphs only
    # (its glyphs are hollow boxes: grey tells the outline was drawn); turned glyphs (the
    # hiragana) come from the outline.
    ("strike, grey", "strike", 32, "000000/FFFFFF", "h", RAMPS[:16], True),
    ("strike, black and white", "strike-mono", 32, "000000/FFFFFF", "h", RAMPS[:16], False),
    ("strike, black and white, turned", "strike-mono", 32, "000000/FFFFFF", "hv", HIRAGANA,
     False),
    ("strike, black and white, no strike at size", "strike-mono", 31, "000000/FFFFFF", "h",
     RAMPS[:16], False),
    # A cell height gives the largest em whose cell is at most half a pixel taller (cell 1.27
    # em: at 16, 21 and 35 rounding height / 1.27 would give a pixel more).
    ("em from the cell height", "tall", 16, "000000/FFFFFF", "h", RAMPS[::8], True),
    ("em from the cell height", "tall", 21, "000000/FFFFFF", "h", RAMPS[::8], True),
    ("em from the cell height", "tall", 35, "000000/FFFFFF", "h", RAMPS[::8], True),
    # A win descent stored above 32767 counts as the size of its signed value: the cell and the
    # text metrics are those of "tall" (stored as 553 units).
    ("win descent stored negative", "tall-signed", 16, "000000/FFFFFF", "h", RAMPS[::8], True),
    ("win descent stored negative", "tall-signed", 21, "000000/FFFFFF", "h", RAMPS[::8], True),
    # ... and a cell exactly half a pixel taller is too tall (cell 1.22 em: 25 ppem at height
    # 30 would be a cell of 30.5 pixels; 24 ppem. With 25, 0 of 9 drawings agree).
    ("em from the cell height, boundary", "cell-1-22", 30, "000000/FFFFFF", "h", RAMPS[::8],
     True),
    # The ascent and descent are the win metrics through the 16.16 scale of the size,
    # FT_MulFix(units, FT_DivFix(ppem, upem)): an ascent of a pixel and a half rounds down when
    # the scale was rounded down (900 of 1000 units at 15 and 25 ppem, heights 18 and 30) and up
    # when it was rounded up (35 ppem, height 42). Rounding the exact ascent half up, 0 of 9
    # drawings agree at 18 and at 30.
    ("half-pixel ascent", "cell-1-2", 18, "000000/FFFFFF", "h", RAMPS[::8], True),
    ("half-pixel ascent", "cell-1-2", 30, "000000/FFFFFF", "h", RAMPS[::8], True),
    ("half-pixel ascent", "cell-1-2", 42, "000000/FFFFFF", "h", RAMPS[::8], True),
    # The font's own instructions run (the top edge is rounded to the grid).
    ("hinting instructions", "hinted", 32, "000000/FFFFFF", "h", RAMPS + LIFTS, True),
    ("hinting instructions, other size", "hinted", 27, "000000/FFFFFF", "h", LIFTS, True),
    # When the font's instructions fail (its control value or font program stops at an undefined
    # opcode, so FreeType hints no glyph), every glyph is drawn unhinted: the lifts keep the
    # fraction of their top edge (before the rule the stand-in drew nothing). A glyph's own
    # program that fails changes nothing: every glyph is hinted as its program got.
    ("failing instructions: control value program", "failing-prep", 32, "000000/FFFFFF", "h",
     RAMPS + LIFTS, True),
    ("failing instructions: control value program", "failing-prep", 27, "000000/FFFFFF", "h",
     LIFTS, True),
    ("failing instructions: font program", "failing-fpgm", 32, "000000/FFFFFF", "h", LIFTS,
     True),
    ("failing instructions: glyph programs", "failing-glyphs", 32, "000000/FFFFFF", "h",
     RAMPS + LIFTS, True),
    # ... and turned, such a glyph is placed by its unhinted top (vertical and horizontal
    # bearings added, then floored) and not cut to its vertical size (with the grid-fitted
    # glyph's placement and cut, 104 of these 192 drawings agree at 32, 29 and 23).
    ("failing instructions, turned", "failing-vertical", 32, "000000/FFFFFF", "hv",
     HIRAGANA + WIDE, True),
    ("failing instructions, turned", "failing-vertical", 29, "000000/FFFFFF", "v",
     HIRAGANA + WIDE, True),
    ("failing instructions, turned", "failing-vertical", 23, "000000/FFFFFF", "v",
     HIRAGANA + WIDE, True),
    # CFF outlines through FreeType's CFF driver.
    ("CFF outlines", "cff", 32, "000000/FFFFFF", "h", RAMPS + LIFTS, True),
    ("CFF outlines, other size", "cff", 23, "000000/FFFFFF", "h", RAMPS + LIFTS, True),
    # Turned glyphs: rasterised from the turned outline, placed by the grid-fitted vertical
    # metrics when the vertical origin falls at a fraction of a pixel.
    ("fractional vertical metrics", "vertical", 32, "000000/FFFFFF", "hv", HIRAGANA, True),
    ("fractional vertical metrics", "vertical", 29, "000000/FFFFFF", "hv", HIRAGANA, True),
    ("fractional vertical metrics", "vertical", 23, "000000/FFFFFF", "hv", HIRAGANA, True),
    # A turned glyph keeps as much of the horizontal image as the grid-fitted width and height
    # of its vertical layout: at an odd em the half advance moves the width's rounding by half a
    # pixel and the image's right column is left out (without that cut 8, 11 and 9 of 16
    # drawings agree at 23, 29 and 31); the vertical origin's fraction moves the height's and
    # the bottom row is left out (without that cut 8 and 12 of 16 agree at 20 and 32).
    ("turned glyph cut to its vertical size", "vertical", 20, "000000/FFFFFF", "v", WIDE, True),
    ("turned glyph cut to its vertical size", "vertical", 23, "000000/FFFFFF", "v", WIDE, True),
    ("turned glyph cut to its vertical size", "vertical", 29, "000000/FFFFFF", "v", WIDE, True),
    ("turned glyph cut to its vertical size", "vertical", 31, "000000/FFFFFF", "v", WIDE, True),
    ("turned glyph cut to its vertical size", "vertical", 32, "000000/FFFFFF", "v", WIDE, True),
    # ... and is rasterised into that size, not cut after: in black and white, dropout control
    # takes the cut for the bitmap's edge, and a thin bar whose tip lies on the centre of the
    # column the width leaves out is a stub in the last column kept, left out as the tip of a bar
    # that ends there (rasterised whole and then cut, 0 of 6 turned drawings of such bars agree).
    ("turned black and white glyph rasterised to its vertical size", "vertical-dropout", 32,
     "000000/FFFFFF", "hv", STUB, False),
    # A turned glyph that the cell cuts is rasterised within the cell but placed by its whole
    # control box (the ramps reach 2 pixels above the cell's top at 32 ppem; placed by the
    # rasterised part, none of the 16 turned drawings agrees at 32 or at 25).
    ("turned glyph cut by the cell", "vertical-short", 32, "000000/FFFFFF", "hv", HIRAGANA,
     True),
    ("turned glyph cut by the cell", "vertical-short", 25, "000000/FFFFFF", "hv", HIRAGANA,
     True),
    # A 'vert' single substitution applies; wrapped in an extension lookup it does not. Grey
    # tells which glyph the reference drew: the substitute (the lift, its top edge hinted onto
    # the grid: black only) or the turned ramp (its grey edge).
    ("vertical substitutes", "vertical-substitutes", 32, "000000/FFFFFF", "v", HIRAGANA, False),
    ("vertical substitutes in an extension", "vertical-extension", 32, "000000/FFFFFF", "v",
     HIRAGANA, True),
    # Which characters the vertical form turns: those of Vertical_Orientation U and Tu and, of
    # the R ones, those of Hebrew, Thaana, NKo, Samaritan, Mandaic, Syriac Supplement, Arabic
    # Extended-A and -B, Sinhala, Thai, Tibetan, Phags-pa and Saurashtra, and unassigned code
    # points of some blocks (vertical_turns.txt); every other R character is drawn as in the
    # horizontal form. A character the vertical feature substitutes (by a lift, its top edge
    # hinted onto the grid: no grey) turns whatever its class.
    ("turning: R, unturned", "turning", 32, "000000/FFFFFF", "hv", UNTURNED, True),
    ("turning: U and Tu, turned", "turning", 32, "000000/FFFFFF", "hv", TURNED_U, True),
    ("turning: R of some scripts, turned", "turning", 32, "000000/FFFFFF", "hv", TURNED_R, True),
    ("turning: unassigned of some blocks, turned", "turning", 32, "000000/FFFFFF", "hv",
     TURNED_UNASSIGNED, True),
    ("turning: R, unturned", "turning", 17, "000000/FFFFFF", "v", UNTURNED, True),
    ("turning: R of some scripts, turned", "turning", 17, "000000/FFFFFF", "v", TURNED_R, True),
    ("turning: substituted, turned", "turning-substitutes", 32, "000000/FFFFFF", "v",
     SUBSTITUTED, False),
    # ... but a glyph substituted by itself turns or not as its character does (the box-drawing
    # characters of a Gothic font whose 'vert' maps them to themselves). The ramps 0 to 7 cover
    # their right column too little for a grey level.
    ("turning: substituted by itself, unturned", "turning-identity", 32, "000000/FFFFFF", "v",
     UNTURNED, False),
    ("turning: substituted by itself, turned", "turning-identity", 32, "000000/FFFFFF", "v",
     TURNED_U + TURNED_R[:4], True),
    # In a font the Arabic shaper shapes (a positional feature or 'rlig' under the Arabic
    # script), its characters are drawn in the vertical form as the horizontal form shapes them
    # (U+0750 as the lift its 'rlig' gives), turned, though their class is R; the other
    # characters turn as their class says (before the rule the 6 vertical drawings of
    # the shaper's characters differed).
    ("turning: the Arabic shaper's characters, turned", "turning-arabic", 32, "000000/FFFFFF",
     "hv", ARABIC_SHAPED, False),
    ("turning: characters the Arabic shaper leaves, unturned", "turning-arabic", 32,
     "000000/FFFFFF", "hv", ARABIC_UNSHAPED, True),
    # The Sinhala two-part vowel signs are drawn in the vertical form as in the horizontal one,
    # as U+0DD9 followed by their own glyph, each turned as a character of its own, the second
    # one U+0DD9's vertical advance (three quarters of the em, its horizontal advance the em)
    # further right (before the rule, drawn as their own glyph alone, 0 of these 8 vertical
    # drawings agreed).
    ("turning: two-part vowel signs, two glyphs", "turning-two-part", 32, "000000/FFFFFF", "hv",
     TWO_PART_VOWELS, True),
    ("turning: two-part vowel signs, two glyphs", "turning-two-part", 21, "000000/FFFFFF", "v",
     TWO_PART_VOWELS, True),
    # A turned black-and-white outline of no width is rasterised into the pixel right of it,
    # then cut to the vertical layout's width: standing stubs (at U+3041 + k) on a pixel edge are
    # drawn at odd ems (half an advance off the grid gives the vertical layout a pixel) and not
    # at even ones; lying stubs (at U+0041 + k, upright) on a pixel edge are not drawn. Without
    # the rule 4 of these 128 drawings differ.
    ("turned stub", "stubs", 31, "000000/FFFFFF", "hv", STUBS, False),
    ("turned stub", "stubs", 23, "000000/FFFFFF", "hv", STUBS, False),
    ("turned stub", "stubs", 17, "000000/FFFFFF", "hv", STUBS, False),
    ("turned stub", "stubs", 32, "000000/FFFFFF", "hv", STUBS, False),
    # The right-to-left format characters draw the glyph of U+0020 (in a font that does not map
    # it, nothing), in both forms.
    ("format characters drawn as the space", "turning", 32, "000000/FFFFFF", "hv",
     FORMAT_AS_SPACE, False),
    # A VDMX table gives the em and the cell. For a cell height: walking the group's records in
    # order, the first whose yMax - yMin is the height, or when a taller one comes first the
    # record before it; ascent yMax, descent -yMin, internal leading the cell less the em, below
    # 0 when the cell is shorter (the win metrics would give another em at each of these
    # heights).
    vdmx_case("VDMX: the record of the cell height", "vdmx-taller", 10),
    vdmx_case("VDMX: the record before a taller one", "vdmx-taller", 23),
    vdmx_case("VDMX: records shorter than the win metrics", "vdmx-shorter", 31),
    vdmx_case("VDMX: an equal record after a taller one", "vdmx-uneven", 6),
    vdmx_case("VDMX: an equal record after a taller one", "vdmx-uneven", 12),
    vdmx_case("VDMX: record shorter than the em", "vdmx-below-em", 5),
    vdmx_case("VDMX: record shorter than the em", "vdmx-below-em", -6),
    ("VDMX with hdmx and LTSH", "vdmx-hdmx", 23, "000000/FFFFFF", "h", RULER + RAMPS[::8],
     True),
    # ... none when the first record is taller than the height or none is as tall: the win
    # metrics decide.
    vdmx_case("VDMX: first record taller than the height", "vdmx-taller", 6),
    vdmx_case("VDMX: no record as tall as the height", "vdmx-ends-early", 40),
    # For an em height (negative): that em's record; the win metrics when the group lacks it.
    vdmx_case("VDMX: the record of the em height", "vdmx-taller", -20),
    vdmx_case("VDMX: the record of the em height", "vdmx-shorter", -17),
    vdmx_case("VDMX: em missing from the group", "vdmx-missing", -16),
    vdmx_case("VDMX: em missing from the group, cell height", "vdmx-missing", 20),
    # The group: that of the first ratio record with a character set (not 0) that is 0:0:0 or
    # has xRatio 1 and yStartRatio <= 1 <= yEndRatio; none, no VDMX.
    vdmx_case("VDMX: ratio 2:1:1 skipped", "vdmx-ratio-2-1", 23),
    vdmx_case("VDMX: ratio 2:2:2 skipped (xRatio not 1)", "vdmx-ratio-2-2", 23),
    vdmx_case("VDMX: ratio 1:0-1 matches", "vdmx-ratio-1-0-1", 23),
    vdmx_case("VDMX: ratio 0:0:0 matches", "vdmx-ratio-any", 23),
    vdmx_case("VDMX: ratio 1:2-3 skipped, 1:0-2 matches", "vdmx-ratio-range", 23),
    vdmx_case("VDMX: character set 0 skipped", "vdmx-charset-0", 23),
    vdmx_case("VDMX: only character set 0", "vdmx-charset-0-only", 23),
    vdmx_case("VDMX: no ratio record applies", "vdmx-no-ratio", 23),
    # A strike image that reaches above the cell is read from its first row: as many rows as
    # lie inside the cell, shifted down onto its top (glyphs k >= 7 reach k - 6 rows above it;
    # drawn as FreeType places them, 9 of 16 drawings differ). The strike's line metrics play
    # no part: ascenders a pixel or three above or below the cell's give the same drawings.
    ("strike above the cell", "strike-same", 32, "000000/FFFFFF", "h", RAMPS[:16], False),
    ("strike above the cell", "strike-same", -32, "000000/FFFFFF", "h", RAMPS[:16], False),
    ("strike above the cell, line metrics above", "strike-up-3", 32, "000000/FFFFFF", "h",
     RAMPS[:16], False),
    ("strike above the cell, line metrics below", "strike-down-3", 32, "000000/FFFFFF", "h",
     RAMPS[:16], False),
    ("strike above the cell, fractional cell", "strike-fraction", 32, "000000/FFFFFF", "h",
     RAMPS[:16], False),
]


# The turning cases: whether the reference's vertical drawings are turned, so that a font that no
# longer maps the characters, or a reference that turned otherwise, is noticed.
TURNS = {
    "turning: R, unturned": False,
    "turning: U and Tu, turned": True,
    "turning: R of some scripts, turned": True,
    "turning: unassigned of some blocks, turned": True,
    "turning: substituted, turned": True,
    "turning: substituted by itself, unturned": False,
    "turning: substituted by itself, turned": True,
    "turning: the Arabic shaper's characters, turned": True,
    "turning: characters the Arabic shaper leaves, unturned": False,
}


def ink_box(rows):
    """Width and height of the box of the pixels that are not the background (the corner's)."""
    back = rows[0][0]
    inked = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row) if p != back]
    if not inked:
        return 0, 0
    xs, ys = [x for x, _ in inked], [y for _, y in inked]
    return max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def family(variant):
    return "Morv Rule " + variant.replace("-", " ").title()


def font_file(fonts, variant):
    return Path(fonts) / (f"{variant}.otf" if variant == "cff" else f"{variant}.ttf")


def metrics_lines(stdout):
    """The fidelity tool's text metrics lines (form, height, ascent, descent, height, internal
    and external leading)."""
    return [line for line in stdout.decode(errors="replace").splitlines()
            if line.startswith("metrics ")]


def has_grey(rows):
    return any(len(set(p)) > 1 or p[0] not in (0, 255) for row in rows for p in row)


def run_case(args, index, case):
    rule, variant, height, colours, forms, points, grey = case
    text, back = colours.split("/")
    options = ["--height", str(height), "--canvas", "64", "--origin", "8", "--colours",
               f"{text}:{back}", "--metrics"] + (["--horizontal-only"] if forms == "h" else [])
    # The tool draws both forms unless told to draw the horizontal one only; "v" compares the
    # vertical drawings alone.
    work = workfolder.entry_or_exit(Path(args.work), f"case{index}")
    wine, native = pairrun.run_pair(
        pairrun.Reference(args.prefix),
        pairrun.StandIn.with_font(work / "native-fonts", font_file(args.fonts, variant)),
        (args.exe, args.native), [*options, family(variant), *points], work,
        f"{rule}: the fidelity tool")
    wine_dir, native_dir, wine_out, native_out = wine.cwd, native.cwd, wine.out, native.out
    differing = []
    metrics = (metrics_lines(wine_out), metrics_lines(native_out))
    if metrics[0] != metrics[1]:
        differing.append(("text metrics", metrics[1], metrics[0]))
    reference_grey = False
    turned_otherwise = []
    for form in forms:
        for point in points:
            name = f"{form}-{height}-{text}-{back}-{point}.bmp"
            wine = drawings.load(wine_dir / name)
            native = drawings.load(native_dir / name)
            reference_grey = reference_grey or has_grey(wine)
            if wine != native:
                differing.append((name, native, wine))
            if form == "v" and rule in TURNS:
                width, tall = ink_box(wine)
                if tall == 0 or (width > tall) != TURNS[rule]:
                    turned_otherwise.append(point)
    return differing, reference_grey, turned_otherwise


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--exe", "--native", "--work", "--prefix", "--fonts"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    winerun.require_built(args.exe, args.native)
    args.work = str(workfolder.claim_or_exit(args.work))
    failures = []
    for index, case in enumerate(CASES):
        rule, variant, height, colours, forms, points, grey = case
        differing, reference_grey, turned_otherwise = run_case(args, index, case)
        drawn = len(points) * len(forms)
        metrics_differ = any(name == "text metrics" for name, _, _ in differing)
        pictures = drawn - (len(differing) - metrics_differ)
        verdict = "agree" if not differing else f"{len(differing)} DIFFER"
        print(f"  {rule:44} {variant:19} height {height:3} {colours}: "
              f"{pictures}/{drawn} identical, text metrics "
              f"{'DIFFER' if metrics_differ else 'agree'}, {verdict}", flush=True)
        if differing:
            name, native, wine = differing[0]
            if name == "text metrics":
                print(f"    text metrics: stand-in {native}, Wine {wine}")
            else:
                print(drawings.side_by_side(native, wine, "stand-in", "Wine"))
            failures.append(f"{rule} (height {height}): {len(differing)} drawing(s) or metrics "
                            "differ")
        if reference_grey != grey:
            failures.append(f"{rule} (height {height}): the reference drew "
                            f"{'grey' if reference_grey else 'no grey'}, the case expects "
                            f"{'grey' if grey else 'none'}: the font no longer shows the rule")
        if turned_otherwise:
            failures.append(f"{rule} (height {height}): the reference drew "
                            f"{' '.join(turned_otherwise)} "
                            f"{'unturned (or nothing)' if TURNS[rule] else 'turned (or nothing)'}")
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        sys.exit(1)
    print("PASS")


if __name__ == "__main__":
    sys.exit(winerun.exit_on_failure(main))
