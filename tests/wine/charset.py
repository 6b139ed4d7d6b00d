"""The characters the fidelity comparison draws, by group, and the font made for it.

Every character gets a glyph of its own in the fidelity font: separate 2 x 2 pixel squares on a
3-pixel grid (at height 30 one pixel is 40 font units), placed by the bits of the code point
under a fixed asymmetric marker, so that a swapped, mirrored, shifted or wrongly turned glyph
cannot match. The squares neither touch nor overlap, so the drawing is pure black and white.
Punctuation that has a vertical-writing variant gets a 'vert' substitute with another pattern.
"""

GROUPS = [
    ("Latin letters and digits", [0x41, 0x62, 0x67, 0x51, 0x30, 0x37]),
    ("hiragana", [0x3042, 0x304B, 0x3071, 0x3083]),
    ("katakana", [0x30A2, 0x30AB, 0x30F4]),
    ("kanji", [0x4E00, 0x5B57, 0x6F22]),
    ("full-width Latin", [0xFF21, 0xFF47, 0xFF17]),
    ("half-width katakana", [0xFF71, 0xFF76, 0xFF70]),
    ("punctuation with vertical variants",
     [0x3001, 0x3002, 0x300C, 0x300D, 0xFF08, 0xFF09, 0x30FC, 0x301C, 0x2026, 0x2015, 0xFF0C,
      0xFF1A]),
    ("others that stand upright or lie", [0x3B1, 0xA9, 0xD7, 0x2160, 0x25A0]),
]

# Characters that the fidelity font substitutes in the vertical form.
VERTICAL_VARIANTS = [0x3001, 0x3002, 0x300C, 0x300D, 0xFF08, 0xFF09, 0x30FC, 0x301C, 0x2026,
                     0x2015, 0xFF0C, 0xFF1A]

# Half-width forms get half the advance.
HALF_WIDTH = {0xFF71, 0xFF76, 0xFF70}

FIDELITY_FAMILY = "Morv Fidelity"  # short: "@" + the longest variant's name fits LF_FACESIZE


def all_code_points():
    return [cp for _, cps in GROUPS for cp in cps]


def group_of(cp):
    return next(name for name, cps in GROUPS if cp in cps)
