#!/usr/bin/python3
"""The parts of the corpus fidelity run that decide its figures without Wine: the renamed copies
(found by fontconfig under the new name only, the right face of a collection), which fonts get
the vertical form, and when two drawings count as identical or of identical classes."""

import subprocess
import tempfile
import unittest
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from PIL import Image

import corpus_fidelity as cf


def make_font(path, family, code_pages=1, os2_version=4, glyph_count=1):
    """A small TrueType font with Macintosh and Windows names, a Japanese family name too."""
    names = [".notdef"] + [f"g{i}" for i in range(glyph_count)]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41 + i: f"g{i}" for i in range(glyph_count)})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.closePath()
    fb.setupGlyf({name: pen.glyph() for name in names})
    fb.setupHorizontalMetrics({name: (600, 100) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular",
                       "typographicFamily": family,
                       "psName": family.replace(" ", "") + "-Regular"}, mac=True)
    fb.font["name"].setName(family + " JA", 1, 3, 1, 0x411)
    fb.setupOS2(version=os2_version, ulCodePageRange1=code_pages, sTypoAscender=800,
                sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(str(path))


def fc_families(path):
    out = subprocess.run(["fc-query", "-f", "%{family}\n", str(path)], check=True,
                         capture_output=True, text=True).stdout
    return {f for line in out.splitlines() for f in line.split(",") if f}


class RenamedCopyTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = Path(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()

    def test_every_family_record_renamed(self):
        make_font(self.tmp / "in.ttf", "Original Sans")
        private, check, info = cf.prepare_fonts(cf.FontSource(self.tmp / "in.ttf", 0),
                                                self.tmp / "out")
        for path, family in ((private, cf.PRIVATE_FAMILY), (check, cf.CHECK_FAMILY)):
            with self.subTest(family):
                self.assertEqual(fc_families(path), {family})
                with TTFont(path) as font:
                    records = [r for r in font["name"].names if r.nameID in (1, 16)]
                    self.assertGreaterEqual(len(records), 4)  # Mac, Windows, Japanese, ID 16
                    self.assertEqual({r.toUnicode() for r in records}, {family})
                    self.assertEqual(font["name"].getName(1, 3, 1, 0x409).toUnicode(), family)
                    self.assertNotIn(" ", font["name"].getName(6, 3, 1, 0x409).toUnicode())

    def test_face_of_a_collection(self):
        for index, count in enumerate((1, 3)):
            make_font(self.tmp / f"f{index}.ttf", f"Face {index}", glyph_count=count)
        collection = TTCollection()
        collection.fonts = [TTFont(self.tmp / f"f{i}.ttf") for i in range(2)]
        collection.save(str(self.tmp / "both.ttc"))
        for index, glyphs in ((0, 2), (1, 4)):
            with self.subTest(index=index):
                private, _, info = cf.prepare_fonts(
                    cf.parse_font_argument(f"{self.tmp / 'both.ttc'}:{index}"),
                    self.tmp / f"out{index}")
                self.assertIn("from a collection", info.notes)
                self.assertIn(f"face {index}", info.title)
                with TTFont(private) as font:
                    self.assertEqual(len(font.getGlyphOrder()), glyphs)
                self.assertEqual(fc_families(private), {cf.PRIVATE_FAMILY})

    def test_bad_input_fails_clearly(self):
        make_font(self.tmp / "one.ttf", "One")
        (self.tmp / "junk.ttf").write_bytes(b"not a font at all")
        for argument in (f"{self.tmp / 'one.ttf'}:1", str(self.tmp / "junk.ttf")):
            with self.subTest(argument), self.assertRaises(SystemExit):
                cf.prepare_fonts(cf.parse_font_argument(argument), self.tmp / "out")

    def test_vertical_form_only_with_a_cjk_code_page(self):
        cases = [("Latin 1", 1, 4, False), ("JIS", 1 << 17, 4, True),
                 ("Johab", 1 << 21, 4, True), ("Latin 1 and Big5", 1 | 1 << 20, 1, True),
                 ("bit 22", 1 << 22, 4, False), ("OS/2 version 0", 1 << 17, 0, False)]
        for name, pages, version, cjk in cases:
            with self.subTest(name):
                path = self.tmp / "cp.ttf"
                make_font(path, "Code Pages", code_pages=pages, os2_version=version)
                self.assertEqual(cf.prepare_fonts(cf.FontSource(path, 0),
                                                  self.tmp / "cp")[2].cjk, cjk)


class CompareTest(unittest.TestCase):
    PAIR = "1E5AC8:FAF0BE"
    TEXT, BACK = (0x1E, 0x5A, 0xC8), (0xFA, 0xF0, 0xBE)

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = Path(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()

    def drawing(self, name, pixels):
        image = Image.new("RGB", (6, 4), self.BACK)
        for xy, colour in pixels.items():
            image.putpixel(xy, colour)
        path = self.tmp / f"{name}.bmp"
        image.save(path)
        return path

    def test_table(self):
        grey, other_grey = (0x80, 0x90, 0xC0), (0x81, 0x90, 0xC0)
        base = {(1, 1): self.TEXT, (2, 1): grey}
        cases = [
            # name, other drawing's pixels, identical, same classes
            ("same", base, True, True),
            ("another grey level", {(1, 1): self.TEXT, (2, 1): other_grey}, False, True),
            ("grey where the text colour is", {(1, 1): grey, (2, 1): grey}, False, False),
            ("background where grey is", {(1, 1): self.TEXT}, False, False),
            ("moved a pixel", {(2, 1): self.TEXT, (3, 1): grey}, False, False),
        ]
        first = self.drawing("base", base)
        for name, pixels, identical, same in cases:
            with self.subTest(name):
                other = self.drawing("other", pixels)
                self.assertEqual(cf.compare_drawing(first, other, self.PAIR), (identical, same))
                self.assertEqual(cf.compare_drawing(other, first, self.PAIR), (identical, same))

    def test_missing_or_resized_drawing_agrees_with_nothing(self):
        first = self.drawing("base", {})
        Image.new("RGB", (6, 5), self.BACK).save(self.tmp / "taller.bmp")
        for other in (self.tmp / "absent.bmp", self.tmp / "taller.bmp"):
            with self.subTest(other.name):
                self.assertEqual(cf.compare_drawing(first, other, self.PAIR), (False, False))


if __name__ == "__main__":
    unittest.main()
