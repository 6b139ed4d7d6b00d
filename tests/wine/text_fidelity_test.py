#!/usr/bin/python3
"""The parts of the text-line run that decide its figures without Wine: which lines are drawn,
their classes, which lines are counted apart, how the two sides' hashes are tallied; and, given
the native text tool (--native PATH), that it reads the lines as the run does, refuses a file
that is not UTF-8 and hashes what it writes.

  text_fidelity_test.py [--native textlines] [unittest arguments]
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from PIL import Image

import repertoire
import text_fidelity as tf
import winerun

NATIVE = None
HERE = Path(__file__).resolve().parent
TEST_FONT = HERE.parent.parent / "fonts" / "Morvanteline.ttf"


def write(folder, name, data):
    path = Path(folder) / name
    path.write_bytes(data)
    return path


class Lines(unittest.TestCase):
    def test_lines_numbered_by_the_file_empty_ones_and_carriage_returns_left_out(self):
        with tempfile.TemporaryDirectory() as folder:
            path = write(folder, "l.txt", "abc\r\n\n日本\n\r\nשלום".encode())
            self.assertEqual(tf.read_lines(path), [(1, "abc"), (3, "日本"), (5, "שלום")])

    def test_refused_files(self):
        cases = [(b"ok\n\xff\xfe\n", "not UTF-8"), (b"\n\r\n", "no line"),
                 (b"a\0b\n", "NUL"), (("x" * 201).encode(), "more than 200")]
        with tempfile.TemporaryDirectory() as folder:
            for data, message in cases:
                with self.subTest(data=data[:20]):
                    path = write(folder, "bad.txt", data)
                    with self.assertRaisesRegex(winerun.Failed, message):
                        tf.read_lines(path)

    def test_default_lines_cover_every_class_the_run_is_for(self):
        classes = {tf.line_class(text) for _, text in tf.read_lines(tf.DEFAULT_LINES)}
        for wanted in ("Han+Hiragana", "Han", "Hangul", "Common", "Latin", "Han+Latin",
                       "Arabic", "Hebrew", "Devanagari", "Thai", "Hebrew+Latin",
                       "Arabic+Latin", "Katakana"):
            self.assertIn(wanted, classes)

    def test_classes_by_script_common_and_inherited_aside(self):
        table = [("Hello, world 42", "Latin"), ("２０２４年", "Han"), ("、。！", "Common"),
                 ("Hello שלום", "Hebrew+Latin"), ("東京Tokyo", "Han+Latin"),
                 ("नमस्ते", "Devanagari"), ("かな漢字カナ", "Han+Hiragana+Katakana"),
                 ("é́", "Latin")]
        for text, expected in table:
            with self.subTest(text=text):
                self.assertEqual(tf.line_class(text), expected)

    def test_not_mapped_leaves_the_space_aside(self):
        self.assertEqual(tf.not_mapped("a b", {ord("a"), ord("b")}), [])
        self.assertEqual(tf.not_mapped("a b\u05d0", {ord("a")}), [ord("b"), 0x5D0])


class Tally(unittest.TestCase):
    def test_identical_differing_missing_and_apart(self):
        keys = tf.drawing_keys([1, 2, 3], ["h", "v"], [12], ["000000:FFFFFF"])
        native = {k: 1 for k in keys}
        wine = dict(native)
        wine[("v", 12, "000000-FFFFFF", 1)] = 2  # differs
        wine[("h", 12, "000000-FFFFFF", 3)] = 9  # differs, but line 3 is apart
        del wine[("h", 12, "000000-FFFFFF", 2)]  # not drawn by the reference
        verdicts, counts = tf.tally(keys, native, wine, apart={3})
        self.assertEqual(verdicts[("v", 12, "000000-FFFFFF", 1)], "differing")
        self.assertEqual(verdicts[("h", 12, "000000-FFFFFF", 2)], "missing")
        h, v = counts[("h", 12)], counts[("v", 12)]
        self.assertEqual((h.drawings, h.identical, h.not_in_font, h.not_in_font_identical,
                          h.missing), (1, 1, 1, 0, 1))
        self.assertEqual((v.drawings, v.identical, v.not_in_font, v.not_in_font_identical),
                         (2, 1, 1, 1))

    def test_hash_lines_parsed_others_ignored(self):
        text = ("h 16 000000-FFFFFF 3 0123456789abcdef\nv -12 1E5AC8-FAF0BE 10 "
                "fedcba9876543210\nnoise\nh 16 000000-FFFFFF x 0123456789abcdef\n")
        self.assertEqual(tf.parse_hashes(text),
                         {("h", 16, "000000-FFFFFF", 3): 0x0123456789ABCDEF,
                          ("v", -12, "1E5AC8-FAF0BE", 10): 0xFEDCBA9876543210})

    def test_totals_by_class(self):
        result = {"counts": {"h 12": tf.Counts(2, 1).as_dict()},
                  "drawings": [{"key": ["h", 12, "P", 1], "class": "Latin", "verdict":
                                "identical", "not_in_font": False},
                               {"key": ["h", 12, "P", 2], "class": "Hebrew", "verdict":
                                "differing", "not_in_font": False}]}
        by_height, by_class = tf.totals([result, result])
        self.assertEqual(by_height["h 12"].drawings, 4)
        self.assertEqual((by_class["h Latin"].identical, by_class["h Hebrew"].identical,
                          by_class["h Hebrew"].drawings), (2, 0, 2))


class NativeTool(unittest.TestCase):
    """The native text tool on the stand-in with the test font alone."""

    def setUp(self):
        if NATIVE is None:
            self.skipTest("no native text tool given (--native)")

    def run_tool(self, folder, *args):
        conf = winerun.write_fonts_conf(Path(folder) / "fc", [TEST_FONT.parent])
        env = winerun.native_env(conf.resolve())
        env["HOME"] = env["XDG_CACHE_HOME"] = str(folder)
        return subprocess.run([NATIVE, *args], cwd=folder, env=env,
                              capture_output=True, timeout=120)

    def test_draws_each_line_once_per_form_and_height_and_hashes_the_file(self):
        with tempfile.TemporaryDirectory() as folder:
            lines = write(folder, "l.txt", "あア\n\n亜あ\r\n".encode())
            ran = self.run_tool(folder, "--height", "16", "--height", "-12", "--hash",
                                "Morvanteline", str(lines))
            self.assertEqual(ran.returncode, 0, ran.stderr)
            hashes = tf.parse_hashes(ran.stdout.decode())
            self.assertEqual(set(hashes), set(tf.drawing_keys([1, 3], ["h", "v"], [16, -12],
                                                              ["000000:FFFFFF"])))
            for key, value in hashes.items():
                with Image.open(Path(folder) / tf.file_name(key)) as image:
                    size = 16 if key[1] == 16 else 12
                    self.assertEqual(image.size, (3 * size, 2 * size))  # (2 + 1) x height
                    self.assertEqual(repertoire.image_hash(image), value)

    def test_refuses_a_file_that_is_not_utf8_before_drawing(self):
        with tempfile.TemporaryDirectory() as folder:
            for data in (b"ok\n\xc0\xaf\n", b"\xed\xa0\x80", b"\xe3\x81"):
                with self.subTest(data=data):
                    lines = write(folder, "bad.txt", data)
                    ran = self.run_tool(folder, "--hash", "Morvanteline", str(lines))
                    self.assertEqual(ran.returncode, 1)
                    self.assertIn(b"not UTF-8", ran.stderr)
                    self.assertEqual(ran.stdout, b"")
                    self.assertEqual(sorted(p.name for p in Path(folder).glob("*.bmp")), [])


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--native":
        NATIVE = str(Path(sys.argv[2]).resolve())
        del sys.argv[1:3]
    unittest.main()
