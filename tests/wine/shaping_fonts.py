#!/usr/bin/python3
"""Builds the fonts that measure which features of a font a character drawn alone goes through
in the horizontal form (shaping.py), with fontTools: every code point of the Basic Multilingual
Plane (but the large uniform blocks, of which the first 256 are kept; surrogates and U+0000 left
out) maps to one glyph, an "F"; in each font one GSUB feature substitutes that glyph by a box, in
every script the feature may be looked up in. A character drawn as the box went through the
feature; one drawn as neither the F nor the box was drawn as more than one glyph.

  shaping_fonts.py FEATURE OUTPUT.ttf     (FEATURE "none": a font without a GSUB table)

Two code points outside the measured ones show the two drawings: OWN (the F) and BOX (the box).
"""

import sys

from fontTools import unicodedata
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.pens.ttGlyphPen import TTGlyphPen

import turning_fonts

# Every feature a shaper may apply to a character drawn alone (GSUB only).
FEATURES = ("abvf", "abvs", "akhn", "blwf", "blws", "calt", "ccmp", "cjct", "clig", "dlig",
            "fina", "half", "haln", "init", "isol", "liga", "locl", "medi", "mset", "nukt", "pref",
            "pres", "pstf", "psts", "rclt", "rlig", "rphf", "vatu")
FAMILY = "Morv Shaping"
# The large uniform blocks, measured by their first 256 code points: CJK ideographs, Yi, Hangul
# syllables, private use.
SAMPLED = ((0x3500, 0x9FFF), (0xA100, 0xA48F), (0xAD00, 0xD7AF), (0xE100, 0xF8FF))
OWN, BOX = 0x9001, 0x9000


def code_points():
    return [cp for cp in range(1, 0x10000) if not 0xD800 <= cp <= 0xDFFF
            and not any(first <= cp <= last for first, last in SAMPLED)]


# Variants beyond one feature in every script: NAME@TAG, the feature in that script only (which
# script the reference looks a character's features up in); NAME+fina, the feature in every
# script together with a 'fina' that substitutes nothing drawn (the Arabic shaper's features,
# which apply only in a font that has one of its positional features or 'rlig').
SCRIPT_VARIANTS = ("ccmp@latn", "locl@latn")
ARABIC_VARIANTS = tuple(f"{f}+fina" for f in ("ccmp", "isol", "calt", "liga", "dlig", "mset",
                                              "locl", "clig", "rclt"))


def parse(variant):
    """(feature, the one script or None, whether a 'fina' trigger is added)."""
    feature, _, script = variant.partition("@")
    feature, plus, _ = feature.partition("+")
    return feature, script or None, bool(plus)


def family(variant):
    feature, script, trigger = parse(variant)
    return (f"{FAMILY} {feature.capitalize()}" + (f" {script.capitalize()}" if script else "")
            + (" Fina" if trigger else ""))


def box_shape():
    """A box as wide as the F and as high, so that no drawing of the F is mistaken for it."""
    px = turning_fonts.PX
    pen = TTGlyphPen(None)
    pen.moveTo((px, 0))
    pen.lineTo((px, 16 * px))
    pen.lineTo((11 * px, 16 * px))
    pen.lineTo((11 * px, 0))
    pen.closePath()
    return pen.glyph()


def script_tags():
    """DFLT and the OpenType tags of every script of the plane."""
    scripts = {unicodedata.script(chr(cp)) for cp in code_points()}
    tags = {tag for script in scripts for tag in unicodedata.ot_tags_from_script(script)}
    tags.discard("DFLT")
    return ["DFLT"] + sorted(tags)


def build(path, variant):
    feature, script, trigger = parse(variant)
    if feature != "none" and feature not in FEATURES:
        raise ValueError(f"not a measured feature: {variant}")
    cmap = {cp: "F" for cp in code_points()}
    cmap[OWN] = "F"
    cmap[BOX] = "box"
    glyphs = {".notdef": TTGlyphPen(None).glyph(), "F": turning_fonts.f_shape(), "box": box_shape()}
    if trigger:
        glyphs["unused"] = TTGlyphPen(None).glyph()
    fb = turning_fonts.font_builder(glyphs, cmap, family(variant), turning_fonts.LATIN1,
                                    turning_fonts.UPEM, vertical_metrics=False)
    if feature != "none":
        tags = [script] if script else script_tags()
        systems = "".join(f"languagesystem {tag.rstrip()} dflt;\n" for tag in tags)
        rules = f"feature {feature} {{ sub F by box; }} {feature};\n"
        if trigger:
            rules += "feature fina { sub unused by unused; } fina;\n"
        addOpenTypeFeaturesFromString(fb.font, systems + rules)
    fb.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build(sys.argv[2], sys.argv[1])
