"""The tallies of a fidelity run over real fonts (corpus_fidelity.py): the characters drawn, the
drawings' names, and how many drawings of the two sides are identical or keep every pixel's
class, in total and by height, form, colour pair and character group. Drawings of characters
the font does not map are counted apart.
"""

from dataclasses import dataclass

import drawings

# The 22 characters, by group (and the group's short label for the figures).
CHARSET = [
    ("Latin letters and a digit", "Latin", [0x41, 0x62, 0x67, 0x37]),
    ("hiragana with small kana", "kana", [0x3042, 0x304B, 0x3063, 0x3083]),
    ("CJK punctuation with vertical alternates", "punctuation",
     [0x3001, 0x3002, 0x300C, 0x300D, 0x30FC]),
    ("kanji", "kanji", [0x4E00, 0x5B57, 0x6C38]),
    ("full-width forms", "full-width", [0xFF21, 0xFF08]),
    ("half-width forms", "half-width", [0xFF71, 0xFF76]),
    ("Hangul", "Hangul", [0xAC00, 0xD55C]),
]
CODE_POINTS = [cp for _, _, cps in CHARSET for cp in cps]
GROUP_OF = {cp: label for _, label, cps in CHARSET for cp in cps}


def drawing_names(forms, heights, colours):
    names = []
    for form in forms:
        for height in heights:
            for pair in colours:
                pair_name = pair.replace(":", "-").upper()
                for cp in CODE_POINTS:
                    name = f"{form}-{height}-{pair_name}-{cp:04X}.bmp"
                    names.append((form, height, pair, cp, name))
    return names


@dataclass
class Tally:
    """Drawings of characters the font maps (the figures), and apart from them the drawings of
    characters it does not map, which both sides draw with the missing-glyph shape, and those
    blank on both sides (nothing drawn), which say nothing either."""

    drawings: int = 0
    identical: int = 0
    same_classes: int = 0
    not_in_font: int = 0
    not_in_font_identical: int = 0
    blank: int = 0
    not_compared: int = 0  # drawings of a font whose measuring failed on a side

    def add(self, identical, same_classes, in_font=True, blank=False):
        if not in_font:
            self.not_in_font += 1
            self.not_in_font_identical += identical
            return
        if blank:
            self.blank += 1
            return
        self.drawings += 1
        self.identical += identical
        self.same_classes += same_classes

    def merge(self, other):
        self.drawings += other.drawings
        self.identical += other.identical
        self.same_classes += other.same_classes
        self.not_in_font += other.not_in_font
        self.not_in_font_identical += other.not_in_font_identical
        self.blank += other.blank
        self.not_compared += other.not_compared

    def share(self, n):
        return f"{100.0 * n / self.drawings:.1f} %" if self.drawings else "n/a"

    def identical_share(self):
        """Per cent of the drawings of mapped characters that are identical; None without any."""
        return 100.0 * self.identical / self.drawings if self.drawings else None

    def line(self):
        text = (f"{self.drawings} drawings: identical {self.identical}/{self.drawings} "
                f"({self.share(self.identical)}), identical classes "
                f"{self.same_classes}/{self.drawings} ({self.share(self.same_classes)})")
        if self.not_compared:
            text += f"; not compared (a side failed): {self.not_compared} more drawings"
        if self.blank:
            text += (f"; blank on both sides (nothing drawn): {self.blank} more drawings, left "
                     f"out")
        if self.not_in_font:
            text += (f"; not in the font: {self.not_in_font} more drawings, left out "
                     f"({self.not_in_font_identical} of them identical)")
        return text

    def all_blank(self):
        """Every drawing of a character the font maps is blank on both sides."""
        return self.blank > 0 and self.drawings == 0

    def short(self):
        text = f"{self.identical}/{self.drawings}"
        if self.blank:
            text += f" (+{self.blank} blank)"
        return text + (f" (+{self.not_in_font} not in the font)" if self.not_in_font else "")



def tally_drawings(info, forms, heights, colours, native_dir, wine_dir, report, differing):
    """Compares every drawing of the two sides; returns the tallies in total and by height, form,
    colour pair and character group. Drawings of characters the font does not map, and drawings
    blank on both sides, are counted apart from the figures; the differing drawings of mapped
    ones are appended to `differing`."""
    tally, by_height, by_form, by_pair, by_group = Tally(), {}, {}, {}, {}
    for form, height, pair, cp, name in drawing_names(forms, heights, colours):
        identical, same, blank = drawings.compare_drawing(native_dir / name, wine_dir / name,
                                                          pair)
        in_font = info.maps(cp)
        for table, key in ((None, None), (by_height, height), (by_form, form), (by_pair, pair),
                           (by_group, GROUP_OF[cp])):
            (tally if table is None else table.setdefault(key, Tally())).add(identical, same,
                                                                             in_font, blank)
        report["drawings"].append({"font": info.title, "form": form, "height": height,
                                   "colours": pair, "code_point": f"U+{cp:04X}",
                                   "in_font": in_font, "identical": identical,
                                   "same_classes": same, "blank": blank})
        if in_font and not identical:
            differing.append((form, height, pair, cp, name))
    return tally, by_height, by_form, by_pair, by_group
