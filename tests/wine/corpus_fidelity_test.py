#!/usr/bin/python3
"""The parts of the corpus fidelity run that decide its figures without Wine: the renamed copies
(found by fontconfig under the new name only, the right face of a collection), which fonts get
the vertical form, and when two drawings count as identical or of identical classes; and the
Wine runs' parts that need no Wine: a prefix's command log, paired runs, runs made again."""

import contextlib
import io
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._g_l_y_f import Glyph
from PIL import Image

import drawings
import pairrun
from corpus_fonts import (CHECK_FAMILY, PRIVATE_FAMILY, FontInfo, FontSource,
                          parse_font_argument, prepare_fonts)
from corpus_report import verdict_line
from corpus_tally import CODE_POINTS, Tally, drawing_names, tally_drawings
import winerun


def make_font(path, family, code_pages=1, os2_version=4, glyph_count=1, style="Regular"):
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
    fb.setupNameTable({"familyName": family, "styleName": style,
                       "typographicFamily": family,
                       "psName": family.replace(" ", "") + "-" + style.replace(" ", "")},
                      mac=True)
    fb.font["name"].setName(family + " JA", 1, 3, 1, 0x411)
    fb.setupOS2(version=os2_version, ulCodePageRange1=code_pages, sTypoAscender=800,
                sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(str(path))


def fc_families(path):
    out = subprocess.run(["fc-query", "-f", "%{family}\n", str(path)], check=True,
                         capture_output=True, text=True).stdout
    return {f for line in out.splitlines() for f in line.split(",") if f}


class InTempDir(unittest.TestCase):
    """A test with a private folder, `self.tmp`, removed afterwards."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = Path(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()


class RenamedCopyTest(InTempDir):
    def test_every_family_record_renamed(self):
        make_font(self.tmp / "in.ttf", "Original Sans")
        private, check, info = prepare_fonts(FontSource(self.tmp / "in.ttf", 0),
                                                self.tmp / "out")
        for path, family in ((private, PRIVATE_FAMILY), (check, CHECK_FAMILY)):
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
                private, _, info = prepare_fonts(
                    parse_font_argument(f"{self.tmp / 'both.ttc'}:{index}"),
                    self.tmp / f"out{index}")
                self.assertIn("from a collection", info.notes)
                self.assertIn(f"face {index}", info.title)
                with TTFont(private) as font:
                    self.assertEqual(len(font.getGlyphOrder()), glyphs)
                self.assertEqual(fc_families(private), {PRIVATE_FAMILY})

    def test_bad_input_fails_clearly(self):
        make_font(self.tmp / "one.ttf", "One")
        (self.tmp / "junk.ttf").write_bytes(b"not a font at all")
        (self.tmp / "cut.ttf").write_bytes((self.tmp / "one.ttf").read_bytes()[:-40])
        for argument in (f"{self.tmp / 'one.ttf'}:1", str(self.tmp / "junk.ttf"),
                         str(self.tmp / "cut.ttf")):
            with self.subTest(argument), self.assertRaises(winerun.Failed):
                prepare_fonts(parse_font_argument(argument),
                                           self.tmp / "out")

    def test_title_names_the_style(self):
        # A face is told apart from the others of its family by its style.
        for style, title in (("Regular", "Original Sans ("),
                             ("Bold Oblique", "Original Sans Bold Oblique (")):
            with self.subTest(style):
                make_font(self.tmp / "styled.ttf", "Original Sans", style=style)
                info = prepare_fonts(FontSource(self.tmp / "styled.ttf", 0),
                                        self.tmp / "styled")[2]
                self.assertTrue(info.title.startswith(title), info.title)
                self.assertEqual(info.family, "Original Sans")

    def test_vertical_form_only_with_a_cjk_code_page(self):
        cases = [("Latin 1", 1, 4, False), ("JIS", 1 << 17, 4, True),
                 ("Johab", 1 << 21, 4, True), ("Latin 1 and Big5", 1 | 1 << 20, 1, True),
                 ("bit 22", 1 << 22, 4, False), ("OS/2 version 0", 1 << 17, 0, False)]
        for name, pages, version, cjk in cases:
            with self.subTest(name):
                path = self.tmp / "cp.ttf"
                make_font(path, "Code Pages", code_pages=pages, os2_version=version)
                self.assertEqual(prepare_fonts(FontSource(path, 0),
                                                  self.tmp / "cp")[2].cjk, cjk)


class CompareTest(InTempDir):
    PAIR = "1E5AC8:FAF0BE"
    TEXT, BACK = (0x1E, 0x5A, 0xC8), (0xFA, 0xF0, 0xBE)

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
                self.assertEqual(drawings.compare_files(first, other, self.PAIR), (identical, same))
                self.assertEqual(drawings.compare_files(other, first, self.PAIR), (identical, same))

    def test_missing_or_resized_drawing_agrees_with_nothing(self):
        first = self.drawing("base", {})
        Image.new("RGB", (6, 5), self.BACK).save(self.tmp / "taller.bmp")
        for other in (self.tmp / "absent.bmp", self.tmp / "taller.bmp"):
            with self.subTest(other.name):
                self.assertEqual(drawings.compare_files(first, other, self.PAIR), (False, False))


class MissingCharacterTest(InTempDir):
    """Characters the font does not map are drawn with its missing-glyph shape on both sides:
    they are counted apart and never enter the figures, the shares or --check."""

    def test_cmap_decides_what_is_in_the_font(self):
        make_font(self.tmp / "in.ttf", "Three Glyphs", glyph_count=3)  # maps A, B and C
        info = prepare_fonts(FontSource(self.tmp / "in.ttf", 0), self.tmp / "out")[2]
        self.assertEqual(info.mapped, {0x41, 0x42, 0x43})
        self.assertTrue(info.maps(0x41))
        self.assertFalse(info.maps(0x62))
        self.assertFalse(info.is_test_font())

    def test_the_kind_is_read_from_the_tables(self):
        # (name, glyphs with contours, tables added as raw bytes, the kind reported)
        cases = [
            ("outlines", True, [], "TrueType outlines"),
            ("colour bitmaps over empty glyphs", False, ["CBDT", "CBLC"],
             "colour glyphs only; colour: CBDT bitmaps"),
            ("bitmaps only", False, ["EBDT"], "bitmaps only (EBDT)"),
            ("colour layers over outlines", True, ["COLR"], "TrueType outlines; colour: COLR"),
            ("nothing", False, [], "no outlines or bitmaps"),
        ]
        for name, contours, tables, kind in cases:
            with self.subTest(name):
                path = self.tmp / "kind.ttf"
                make_font(path, "Kind", glyph_count=2)
                font = TTFont(str(path))
                if not contours:
                    for glyph_name in font.getGlyphOrder():
                        font["glyf"][glyph_name] = Glyph()  # empty: no data in glyf
                for tag in tables:
                    font[tag] = DefaultTable(tag)
                    font[tag].data = b"\0" * 8
                font.save(str(path))
                info = prepare_fonts(FontSource(path, 0), self.tmp / name.replace(" ", "-"))[2]
                self.assertTrue(info.notes[0].startswith(kind), info.notes)

    def test_drawings_of_missing_characters_are_counted_apart(self):
        pair, heights, forms = "000000:FFFFFF", [4], ["h", "v"]
        mapped = {0x41, 0x62, 0x3042}
        differs = {0x62, 0x67}  # one character in the font, one not
        native, wine = self.tmp / "native", self.tmp / "wine"
        native.mkdir()
        wine.mkdir()
        for form, height, colours, cp, name in drawing_names(forms, heights, [pair]):
            drawn = Image.new("RGB", (8, 8), (255, 255, 255))
            drawn.putpixel((1, 1), (0, 0, 0))
            drawn.save(native / name)
            if cp in differs:
                drawn.putpixel((3, 3), (0, 0, 0))
            drawn.save(wine / name)
        info = FontInfo("Some Face", "TrueType", True, [], "Some Face", frozenset(mapped))
        report = {"drawings": []}
        differing = []
        tally, by_height, by_form, by_pair, by_group = tally_drawings(
            info, forms, heights, [pair], native, wine, report, differing)

        characters = len(CODE_POINTS)
        self.assertEqual((tally.drawings, tally.identical, tally.same_classes), (6, 4, 4))
        self.assertEqual((tally.not_in_font, tally.not_in_font_identical),
                         (2 * (characters - 3), 2 * (characters - 4)))
        self.assertAlmostEqual(tally.identical_share(), 100.0 * 4 / 6)
        self.assertEqual(sorted({cp for _, _, _, cp, _ in differing}), [0x62])
        self.assertEqual((by_form["v"].drawings, by_form["v"].identical), (3, 2))
        self.assertEqual((by_group["Hangul"].drawings, by_group["Hangul"].not_in_font), (0, 4))
        self.assertIsNone(by_group["Hangul"].identical_share())
        self.assertIn("not in the font: 38 more drawings", tally.line())
        self.assertEqual(sum(not d["in_font"] for d in report["drawings"]), tally.not_in_font)

        total = Tally()
        total.merge(tally)
        total.merge(tally)
        self.assertEqual((total.drawings, total.identical, total.not_in_font), (12, 8, 76))

    def test_drawings_blank_on_both_sides_are_counted_apart(self):
        # A colour font drawn without its colour glyphs: both sides draw nothing, which says
        # nothing. Blank on one side only is a difference like any other.
        pair, heights, forms = "1E5AC8:FAF0BE", [4], ["h"]
        back = (0xFA, 0xF0, 0xBE)
        native, wine = self.tmp / "native", self.tmp / "wine"
        native.mkdir()
        wine.mkdir()

        def draw(blank_native, blank_wine):
            for _, _, _, cp, name in drawing_names(forms, heights, [pair]):
                for folder, blank in ((native, blank_native(cp)), (wine, blank_wine(cp))):
                    image = Image.new("RGB", (8, 8), back)
                    if not blank:
                        image.putpixel((2, 2), (0x1E, 0x5A, 0xC8))
                    image.save(folder / name)

        info = FontInfo("Emoji", "", True, [], "Emoji", frozenset(CODE_POINTS))
        # (blank on the stand-in, blank on the reference, (drawings, identical, blank), all blank)
        cases = [
            ("every drawing blank", lambda cp: True, lambda cp: True, (0, 0, 22), True),
            ("U+0041 blank on both", lambda cp: cp == 0x41, lambda cp: cp == 0x41, (21, 21, 1),
             False),
            ("U+0041 blank on one side", lambda cp: cp == 0x41, lambda cp: False, (22, 21, 0),
             False),
        ]
        for name, blank_native, blank_wine, figures, all_blank in cases:
            with self.subTest(name):
                draw(blank_native, blank_wine)
                tally = tally_drawings(info, forms, heights, [pair], native, wine,
                                       {"drawings": []}, [])[0]
                self.assertEqual((tally.drawings, tally.identical, tally.blank), figures)
                self.assertEqual(tally.all_blank(), all_blank)
                if all_blank:
                    self.assertIsNone(tally.identical_share())  # --check cannot pass on it
                    self.assertIn("blank on both sides (nothing drawn): 22 more", tally.line())

    def test_check_outcome_is_marked_as_expected(self):
        failed = "status 3, Assertion failed: GetPixel(hDC, 7, 7) == white, file x, line 1"
        passed = "status 0, every check passed"
        cases = [(failed, "status 3", "status 3 as expected; Assertion failed"),
                 (passed, "status 0", "status 0 as expected; every check passed"),
                 (passed, "status 3", "UNEXPECTED status 0"),
                 (failed, "status 0", "UNEXPECTED status 3")]
        for verdict, expected, starts in cases:
            with self.subTest(verdict=verdict, expected=expected):
                self.assertTrue(verdict_line(verdict, expected).startswith(starts))
        self.assertTrue(FontInfo("t", "TrueType", True, family="Morvanteline").is_test_font())


class CommandLogTest(InTempDir):
    """A Wine command that fails says why: its message ends with the end of the prefix's command
    log, and the log outlives the prefix (a failed copy is removed)."""

    def test_failure_shows_the_end_of_the_log_which_outlives_the_prefix(self):
        prefix = winerun.Prefix(self.tmp / "prefix")
        lines = "".join(f"echo line {i}; " for i in range(30))
        with self.assertRaises(winerun.Failed) as stop:
            prefix._quiet(["sh", "-c", lines + "echo server refused >&2; exit 3"])
        # The tool's entry point reports the failure in one message and exits with its status.
        stderr = io.StringIO()
        with contextlib.redirect_stderr(stderr):
            status = winerun.run_interruptible(lambda: prefix._quiet(["sh", "-c", "exit 3"]))
        self.assertEqual(status, winerun.FAIL_STATUS)
        self.assertIn("exited with 3", stderr.getvalue())
        message = str(stop.exception)
        self.assertIn("exited with 3", message)
        self.assertIn("    server refused", message)
        self.assertIn("    line 29", message)
        self.assertNotIn("    line 10\n", message)  # the last LOG_TAIL_LINES lines only
        prefix.remove()
        self.assertFalse(prefix.path.exists())
        kept = (self.tmp / "prefix-wine-commands.log").read_text()
        self.assertTrue(kept.startswith("$ sh -c") and "server refused" in kept)

    def test_a_command_given_attempts_is_tried_again_and_each_try_is_logged(self):
        prefix = winerun.Prefix(self.tmp / "prefix")
        marker = self.tmp / "tried-once"
        # Fails the first time, succeeds the second: as `wine reg add` sometimes does.
        flaky = f"if [ -e {marker} ]; then echo set; else touch {marker}; exit 1; fi"
        prefix._quiet(["sh", "-c", flaky], attempts=2)
        log = (prefix.path / "wine-commands.log").read_text()
        self.assertEqual(log.count("$ sh -c"), 2)
        self.assertIn("try 2 of 2", log)
        self.assertTrue(log.rstrip().endswith("set"))
        with self.assertRaises(winerun.Failed):
            prefix._quiet(["sh", "-c", "exit 1"], attempts=2)
        self.assertEqual((prefix.path / "wine-commands.log").read_text().count("$ sh -c"), 4)


class PairedRunTest(InTempDir):
    """One side of a paired run, here the stand-in's with a shell as its program: a status other
    than 0 fails the run with the status and standard error, unless the caller compares statuses
    itself; the outcome says what the program left in its fresh folder."""

    def test_a_failed_program_fails_the_run_unless_its_status_is_compared(self):
        side = pairrun.StandIn.with_font_dirs(self.tmp / "fontconfig", [])
        script = ["-c", "echo drawn > a.bmp; echo cannot draw >&2; exit 3"]
        with self.assertRaises(winerun.Failed) as stop:
            pairrun.run_side(side, "/bin/sh", script, self.tmp / "first", "the tool")
        self.assertIn("the tool on the stand-in: status 3, cannot draw", str(stop.exception))
        outcome = pairrun.run_side(side, "/bin/sh", script, self.tmp / "second", "the tool",
                                   must_succeed=False)
        self.assertEqual((outcome.status, outcome.out, outcome.err), (3, b"", b"cannot draw\n"))
        self.assertEqual(outcome.files(), {"a.bmp"})

    def test_the_stand_in_is_never_run_again(self):
        side = pairrun.StandIn.with_font_dirs(self.tmp / "fontconfig", [])
        counter = self.tmp / "runs"
        script = ["-c", f"echo run >> {counter}; exit 1"]
        with self.assertRaises(winerun.Failed) as stop:
            pairrun.run_side(side, "/bin/sh", script, self.tmp / "cwd", "the tool")
        self.assertIn("status 1, nothing on standard error", str(stop.exception))
        self.assertEqual(counter.read_text(), "run\n")


class UnexplainedFailureTest(InTempDir):
    """A run that fails without giving a reason is made again in its emptied folder, a bounded
    number of times, each time noted; a failure with a reason, and a success, are final."""

    def runs(self, *scripts):
        """run() for run_unexplained_again: the shell scripts in turn, in self.cwd, the last one
        for every run after; self.made counts the runs."""
        self.cwd = self.tmp / "cwd"
        self.cwd.mkdir()
        self.made = 0

        def run():
            script = scripts[min(self.made, len(scripts) - 1)]
            self.made += 1
            done = subprocess.run(["sh", "-c", script], cwd=self.cwd, capture_output=True)
            return done.returncode, done.stdout, done.stderr

        return run

    def again(self, run, attempts=3):
        notes = []
        with contextlib.redirect_stdout(io.StringIO()) as printed:
            result = winerun.run_unexplained_again(run, self.cwd, pairrun.tool_said_why,
                                                   notes.append, "tool.exe under Wine", attempts)
        return result, notes, printed.getvalue()

    def test_a_silent_failure_is_run_again_in_an_emptied_folder(self):
        run = self.runs("mkdir sub; echo half > sub/a.bmp; echo partial > b.bmp; exit 1",
                        "ls; echo drawn > c.bmp")
        (status, out, err), notes, printed = self.again(run)
        self.assertEqual((status, out, err), (0, b"", b""))  # `ls` found the folder empty
        self.assertEqual(sorted(p.name for p in self.cwd.iterdir()), ["c.bmp"])
        self.assertEqual(len(notes), 1)
        self.assertRegex(notes[0], r"^tool\.exe under Wine ended with status 1 after [0-9.]+ s "
                         r"without giving a reason \(0 bytes on standard output, 2 files "
                         r"left\): run again, try 2 of 3$")
        self.assertEqual(printed, f"note: {notes[0]}\n")

    def test_a_failure_with_a_reason_or_a_success_is_not_run_again(self):
        for script, status in (("echo no font >&2; exit 1", 1), ("exit 0", 0)):
            with self.subTest(script=script):
                shutil.rmtree(self.tmp / "cwd", ignore_errors=True)
                (got, _, _), notes, _ = self.again(self.runs(script))
                self.assertEqual((got, self.made, notes), (status, 1, []))

    def test_silent_failures_stop_after_the_attempts_with_the_last_result(self):
        (status, out, err), notes, _ = self.again(self.runs("echo partial; exit 1"))
        self.assertEqual((status, out, err, self.made), (1, b"partial\n", b"", 3))
        self.assertEqual([n[-10:] for n in notes], ["try 2 of 3", "try 3 of 3"])


if __name__ == "__main__":
    unittest.main()
