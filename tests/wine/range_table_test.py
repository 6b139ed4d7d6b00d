#!/usr/bin/python3
"""The measured range tables (range_table.py): how code points are grouped into runs, what is
written (header, lines, the temporary file renamed into place), that a written table reads back
as it was, and which lines the reader refuses."""

import tempfile
import unittest
from pathlib import Path

import range_table


class RangeTableTest(unittest.TestCase):
    def test_runs_and_round_trip(self):
        # (what, {code point: value}, the runs, the lines written after the header)
        cases = [
            ("nothing", {}, [], []),
            ("one point", {0x41: "a"}, [[0x41, 0x41, "a"]], ["0041 0041 a"]),
            ("consecutive points of one value", {0x41: "a", 0x42: "a", 0x43: "a"},
             [[0x41, 0x43, "a"]], ["0041 0043 a"]),
            ("a gap splits a run", {0x41: "a", 0x43: "a"},
             [[0x41, 0x41, "a"], [0x43, 0x43, "a"]], ["0041 0041 a", "0043 0043 a"]),
            ("another value splits a run", {0x41: "a", 0x42: "b", 0x43: "a"},
             [[0x41, 0x41, "a"], [0x42, 0x42, "b"], [0x43, 0x43, "a"]],
             ["0041 0041 a", "0042 0042 b", "0043 0043 a"]),
            ("given out of order, five hex digits", {0x10000: "x", 0xFFFF: "x", 0x5: "y"},
             [[0x5, 0x5, "y"], [0xFFFF, 0x10000, "x"]], ["0005 0005 y", "FFFF 10000 x"]),
        ]
        header = ["# a table", "# of tests"]
        for what, table, runs, lines in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                self.assertEqual(range_table.runs(table), runs)
                path = Path(folder) / "table.txt"
                path.write_text("the old table\n")
                self.assertEqual(range_table.write(path, header, table), len(runs))
                self.assertEqual(path.read_text(), "\n".join(header + lines) + "\n")
                self.assertFalse(Path(folder, "table.txt.partial").exists())
                self.assertEqual(range_table.read(path), table)

    def test_refused_lines(self):
        # (what, the line, the values allowed)
        cases = [
            ("two fields", "0041 0042", None),
            ("four fields", "0041 0042 a b", None),
            ("a value not allowed", "0041 0042 c", ("a", "b")),
        ]
        for what, line, values in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = Path(folder) / "table.txt"
                path.write_text(f"# header\n\n0030 0030 a\n{line}\n")
                with self.assertRaises(range_table.Malformed) as raised:
                    range_table.read(path, what="CLASS", values=values)
                self.assertEqual(str(raised.exception), f"{path}:4: not FIRST LAST CLASS: {line}")

    def test_allowed_values_and_comments(self):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "table.txt"
            path.write_text("# 0041 0041 x\n  0041 0042 a  \n\n0044 0044 b\n")
            self.assertEqual(range_table.read(path, values=("a", "b")),
                             {0x41: "a", 0x42: "a", 0x44: "b"})

    def test_code_points_asked_for(self):
        self.assertEqual(range_table.code_points(["41-43", "7"]), [0x41, 0x42, 0x43, 0x7])
        # The surrogates are never asked for; the default is the whole plane without them.
        self.assertEqual(range_table.code_points(["D7FF-E000"]), [0xD7FF, 0xE000])
        self.assertEqual(len(range_table.code_points(None)), 0xFFFF - 0x800)
        for wrong in ["0-5", "43-41", "FFFF-10000", "x"]:
            with self.assertRaises(ValueError, msg=wrong):
                range_table.code_points([wrong])

    def test_spans(self):
        self.assertEqual(range_table.spans([0x45, 0x41, 0x43, 0x42, 0xFFFF]),
                         "0041-0043 0045 FFFF")
        self.assertEqual(range_table.spans([]), "")
        many = list(range(0, 40, 2))  # 20 single points
        self.assertEqual(range_table.spans(many, limit=2), "0000 0002 … (20 ranges)")
        self.assertEqual(range_table.spans(many, limit=None).count(" "), 19)
        self.assertEqual(range_table.spans(many[:12]).count("…"), 0)


if __name__ == "__main__":
    unittest.main()
