#!/usr/bin/python3
"""The sfnt module against fontTools' reading of the test font and a collection of it, and its
bounds checks on damaged directories, collection headers, tables and fields."""

import io
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from fontTools.ttLib import TTFont

import face_variants
import sfnt

HERE = Path(__file__).resolve().parent
TEST_FONT = (HERE.parent.parent / "fonts" / "Morvanteline.ttf").read_bytes()


# Three small tables, "zzzz" placed last in the file.
SMALL = sfnt.assemble([("abcd", b"12345678"), ("head", bytes(54)), ("zzzz", b"last")],
                      last="zzzz")
ZZZZ_ENTRY = sfnt.Face(SMALL).entry("zzzz").at


class ReadTest(unittest.TestCase):
    def test_faces_read_as_fonttools_reads_them(self):
        ttc = face_variants.collection(TEST_FONT, face_variants.with_names(
            TEST_FONT, face_variants.names("Pellowin")))
        for name, data, index, renamed_face in [("single font", TEST_FONT, 0, False),
                                                ("collection face 0", ttc, 0, False),
                                                ("collection face 1", ttc, 1, True)]:
            with self.subTest(name):
                face = sfnt.Face(data, index)
                reader = TTFont(io.BytesIO(data), fontNumber=index, lazy=True).reader
                self.assertEqual([e.tag for e in face.entries], sorted(reader.keys()))
                for tag in reader.keys():
                    self.assertEqual(face.table(tag), reader[tag], tag)
                self.assertEqual("Pellowin".encode("utf-16-be") in face.table("name"),
                                 renamed_face)
                head = face.table("head")
                self.assertEqual(sfnt.field(head, 12, "I"), 0x5F0F3CF5)  # its magic number
                self.assertEqual(sfnt.field(head, 18, "H"), TTFont(io.BytesIO(TEST_FONT))
                                 ["head"].unitsPerEm)

    def test_damage_raises_what_is_wrong(self):
        font = TEST_FONT
        tables = sfnt.field(font, 4, "H")
        two = face_variants.collection(TEST_FONT, TEST_FONT)
        cases = [
            ("shorter than a header", font[:11], 0, "is 11 bytes long, too short for a font"),
            ("no font's first bytes", b"GIF89a" + bytes(20), 0,
             "is not a TrueType or OpenType font (its first bytes are no font's)"),
            ("face 1 of a single font", font, 1, "is a single font, not a collection: face 0 only"),
            ("truncated directory", font[:12 + 16 * 3 + 5], 0,
             f"is cut short: its directory of {tables} tables runs past the end of the file "
             "(65 bytes)"),
            ("no tables", sfnt.with_field(font, 4, "H", 0), 0, "has no tables"),
            ("collection of no faces", sfnt.collection_header([], count=0), 0,
             "is a collection of no faces"),
            ("face past the collection's count", two, 2,
             "holds 2 face(s), numbered from 0: there is no face 2"),
            ("offsets past the end", sfnt.collection_header([20], count=4), 3,
             "is cut short: its list of 4 faces runs past the end of the file (16 bytes)"),
            ("face past the end", sfnt.collection_header([256]), 0,
             "is cut short: face 0 starts at byte 256, past the end of the file (16 bytes)"),
            ("face not an sfnt", sfnt.collection_header([16]) + b"GIF89a" + bytes(10), 0,
             "face 0 is not a TrueType or OpenType font"),
        ]
        for name, data, index, message in cases:
            with self.subTest(name), self.assertRaises(sfnt.SfntError) as caught:
                sfnt.Face(data, index)
            self.assertEqual(str(caught.exception), message, name)

    def test_tables_outside_the_file_raise(self):
        size = len(SMALL)
        cases = [
            ("table past the end", sfnt.with_field(SMALL, ZZZZ_ENTRY + 8, "I", size + 64),
             f"its table 'zzzz' (bytes {size + 64} to {size + 68}) runs past the end"),
            ("length past the end", sfnt.with_field(SMALL, ZZZZ_ENTRY + 12, "I", 4096),
             f"its table 'zzzz' (bytes {size - 4} to {size + 4092}) runs past the end"),
            ("file cut inside the table", SMALL[:-2],
             f"its table 'zzzz' (bytes {size - 4} to {size}) runs past the end"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                face = sfnt.Face(data)  # the directory itself is whole
                self.assertEqual(face.table("abcd"), b"12345678")
                for read in (lambda: face.table("zzzz"), face.tables):
                    with self.assertRaises(sfnt.SfntError) as caught:
                        read()
                    self.assertIn(message, str(caught.exception))
                    self.assertTrue(str(caught.exception).startswith("is cut short or damaged"))
        with self.assertRaisesRegex(sfnt.SfntError, "has no 'name' table"):
            sfnt.Face(SMALL).table("name")

    def test_fields_are_bounds_checked(self):
        data = bytes(range(8))
        self.assertEqual(sfnt.field(data, 4, "I"), 0x04050607)
        self.assertEqual(sfnt.field(data, 0, "HH"), (0x0001, 0x0203))
        for offset, fmt in [(5, "I"), (8, "B"), (-1, "B")]:
            with self.subTest(offset=offset, fmt=fmt), self.assertRaises(sfnt.SfntError):
                sfnt.field(data, offset, fmt)
            with self.subTest(offset=offset, fmt=fmt), self.assertRaises(sfnt.SfntError):
                sfnt.with_field(data, offset, fmt, 0)
        self.assertEqual(sfnt.with_field(data, 6, "H", 0xABCD), bytes(range(6)) + b"\xab\xcd")


class WriteTest(unittest.TestCase):
    def test_assembled_font_reads_back_with_correct_checksums(self):
        tables = sfnt.Face(TEST_FONT).tables()
        font = sfnt.assemble(tables, last="OS/2")
        face = sfnt.Face(font)
        self.assertEqual([e.tag for e in face.entries], sorted(t for t, _ in tables))
        self.assertEqual(max(face.entries, key=lambda e: e.offset).tag, "OS/2")
        self.assertEqual(sfnt.checksum(font), 0xB1B0AFBA)  # with head's adjustment
        reader = TTFont(io.BytesIO(font), checkChecksums=2).reader  # raises on a wrong one
        for tag, data in tables:
            with self.subTest(tag):
                self.assertEqual(reader[tag][:8] if tag == "head" else reader[tag],
                                 data[:8] if tag == "head" else data)
                self.assertEqual(face.entry(tag).checksum,
                                 sfnt.checksum(reader[tag] if tag != "head" else
                                               reader[tag][:8] + bytes(4) + reader[tag][12:]))

    def test_collection_header_points_to_its_faces(self):
        header = sfnt.collection_header([20, 20])
        ttc = header + TEST_FONT[:12]
        self.assertEqual(sfnt.face_offset(ttc, 1), 20)
        self.assertEqual(sfnt.collection_header([20], count=3)[8:12], b"\0\0\0\3")


class KindTest(unittest.TestCase):
    def test_kind_lines(self):
        files = {"font.ttf": TEST_FONT, "cff.otf": b"OTTO" + bytes(8), "two.ttc":
                 sfnt.collection_header([], count=2), "cut.ttc": b"ttcf\0\1\0\0\0",
                 "text.txt": b"not a font"}
        with tempfile.TemporaryDirectory() as scratch:
            paths = []
            for name, data in files.items():
                paths.append(Path(scratch) / name)
                paths[-1].write_bytes(data)
            paths.append(Path(scratch) / "absent.ttf")
            done = subprocess.run([sys.executable, str(HERE / "sfnt.py"), "kind", *paths],
                                  capture_output=True, text=True, check=True)
        self.assertEqual(done.stdout.splitlines(),
                         ["font", "font", "collection 2", "unknown", "other", "unknown"])


if __name__ == "__main__":
    unittest.main()
