#!/usr/bin/python3
"""The parts of the repertoire run that decide its figures without Wine: which code points are
drawn, how a drawing process that stops partway is followed by a new one (with a fake runner),
how the hashes of the two sides are compared, and how the differing characters are grouped."""

import os
import tempfile
import unittest
from pathlib import Path
from unittest import mock

from PIL import Image

import repertoire as rep
import repertoire_table
import winerun

FORMS, HEIGHTS, COLOURS = ["h", "v"], [12, 16], ["000000:FFFFFF"]


def keys_of(cp):
    return rep.drawing_keys(cp, FORMS, HEIGHTS, COLOURS)


def line(key, value):
    form, height, pair, cp = key
    return f"{form} {height} {pair} {cp:04X} {value:016x}"


class FakeRunner:
    """Draws like the fidelity tool: lines in order, a hash per drawing. `crash` maps a code
    point to how many of its drawings are printed before the process dies (status 3, or None
    for a process that hangs and is ended); `fail` holds drawings that fail without ending the
    process (status 1 at the end)."""

    def __init__(self, crash=None, fail=()):
        self.crash, self.fail, self.calls = dict(crash or {}), set(fail), []

    def __call__(self, code_points):
        self.calls.append(list(code_points))
        lines = ["fixme:font some Wine chatter"]
        for cp in code_points:
            keys = keys_of(cp)
            if cp in self.crash:
                lines += [line(k, cp) for k in keys[: abs(self.crash[cp])]]
                return (None if self.crash[cp] < 0 else 3), lines, "crashed\n"
            lines += [line(k, cp) for k in keys if k not in self.fail]
        return (1 if self.fail else 0), lines, ""


class RestartTest(unittest.TestCase):
    POINTS = [0x41, 0x42, 0x43, 0x44, 0x45]

    def run_fake(self, runner, max_restarts=5):
        return rep.draw_with_restarts(runner, self.POINTS, keys_of, max_restarts)

    def drawn(self, result):
        return {cp for cp in self.POINTS if all(k in result.hashes for k in keys_of(cp))}

    def test_table(self):
        cases = [
            # name, runner, characters not drawn, processes, processes that failed, the code
            # point each process began with
            ("no failure", FakeRunner(), set(), 1, 0, [0x41]),
            ("dies between two characters", FakeRunner(crash={0x43: 0}), {0x43}, 2, 1,
             [0x41, 0x44]),
            ("dies inside a character", FakeRunner(crash={0x43: 2}), {0x43}, 2, 1, [0x41, 0x44]),
            ("dies at once", FakeRunner(crash={0x41: 0}), {0x41}, 2, 1, [0x41, 0x42]),
            ("dies on the last character", FakeRunner(crash={0x45: 1}), {0x45}, 1, 1, [0x41]),
            ("hangs and is ended", FakeRunner(crash={0x42: -1}), {0x42}, 2, 1, [0x41, 0x43]),
            ("dies twice", FakeRunner(crash={0x42: 0, 0x44: 3}), {0x42, 0x44}, 3, 2,
             [0x41, 0x43, 0x45]),
            ("one drawing fails, the process goes on", FakeRunner(fail={keys_of(0x43)[1]}),
             {0x43}, 1, 1, [0x41]),
        ]
        for name, runner, not_drawn, processes, failed, starts in cases:
            with self.subTest(name):
                result = self.run_fake(runner)
                self.assertEqual(set(result.not_drawn), not_drawn)
                self.assertEqual(self.drawn(result), set(self.POINTS) - not_drawn)
                self.assertEqual(result.processes, processes)
                self.assertEqual([call[0] for call in runner.calls], starts)
                self.assertEqual(len(result.failures), failed)
                for cp in set(self.POINTS) - not_drawn:
                    self.assertEqual({result.hashes[k] for k in keys_of(cp)}, {cp})

    def test_reasons_name_the_failure(self):
        result = self.run_fake(FakeRunner(crash={0x42: 1, 0x44: -1}))
        self.assertIn("status 3", result.not_drawn[0x42])
        self.assertIn("no output", result.not_drawn[0x44])
        self.assertIn("crashed", result.failures[0])

    def test_restarts_are_limited(self):
        runner = FakeRunner(crash={cp: 0 for cp in self.POINTS})
        result = self.run_fake(runner, max_restarts=1)
        self.assertEqual(result.processes, 2)
        self.assertEqual(set(result.not_drawn), set(self.POINTS))
        self.assertIn("more than 1 restarts", result.not_drawn[0x45])

    def test_the_budget_adapts_while_restarts_gain_drawings(self):
        twelve, sixteen = list(range(0x41, 0x4D)), list(range(0x41, 0x51))
        # (name, characters, those the process dies on, budget, ceiling, processes, not drawn)
        cases = [
            # Past the budget of 1, each process still draws a character before it dies.
            ("each restart gains", twelve, {0x42, 0x44, 0x46, 0x48}, 1, 10, 5,
             {0x42, 0x44, 0x46, 0x48}),
            # Dies at once every time: nothing gained, the budget holds.
            ("nothing gained", twelve, set(twelve), 1, 10, 2, set(twelve)),
            # Gains every time, but 5 times the budget (0 counts as 1) ends it: the sixth process
            # dies on U+004C and U+004D to U+0050 are left.
            ("the ceiling", sixteen, set(sixteen[1::2]), 0, 5, 6,
             {0x42, 0x44, 0x46, 0x48, 0x4A, 0x4C, 0x4D, 0x4E, 0x4F, 0x50}),
        ]
        for name, points, dies, budget, ceiling, processes, not_drawn in cases:
            with self.subTest(name):
                runner = FakeRunner(crash={cp: 0 for cp in dies})
                with mock.patch.object(rep, "RESTART_CEILING", ceiling):
                    result = rep.draw_with_restarts(runner, points, keys_of, budget)
                self.assertEqual((result.processes, set(result.not_drawn)),
                                 (processes, not_drawn))

    def test_lines_of_other_characters_or_garbled_are_ignored(self):
        def runner(code_points):
            return 0, [line(keys_of(0x99)[0], 1), "h 12 000000-FFFFFF 0041",
                       "h x 000000-FFFFFF 0041 0000000000000001",
                       *(line(k, 7) for cp in code_points for k in keys_of(cp))], ""

        result = rep.draw_with_restarts(runner, [0x41], keys_of, 0)
        self.assertEqual(set(result.hashes), set(keys_of(0x41)))
        self.assertEqual(result.not_drawn, {})


class StreamingRunTest(unittest.TestCase):
    """run_streaming with real processes: the lines and status of one that dies partway, and one
    that stops printing is ended (status None) instead of waited for."""

    def run_script(self, script):
        with tempfile.TemporaryDirectory() as tmp:
            return rep.run_streaming(["/bin/sh", "-c", script], tmp, dict(os.environ),
                                     Path(tmp) / "run.out")

    def test_dies_partway(self):
        status, lines, error = self.run_script("echo one; echo two; echo broken >&2; exit 3")
        self.assertEqual((status, lines, error), (3, ["one", "two"], "broken\n"))

    def test_silent_process_is_ended(self):
        with mock.patch.object(rep, "STALL_SECONDS", 1):
            status, lines, _ = self.run_script("echo first; exec sleep 30")
        self.assertIsNone(status)
        self.assertEqual(lines, ["first"])

    def test_progress_while_it_runs(self):
        # Progress within a font: the lines printed so far, reported while the process runs.
        seen = []
        with tempfile.TemporaryDirectory() as tmp, mock.patch.object(rep, "PROGRESS_SECONDS", 0):
            status, lines, _ = rep.run_streaming(
                ["/bin/sh", "-c", "echo a; sleep 1.2; echo b; sleep 1.2; echo c"], tmp,
                dict(os.environ), Path(tmp) / "run.out", seen.append)
        self.assertEqual((status, lines), (0, ["a", "b", "c"]))
        self.assertTrue(seen and seen == sorted(seen) and {1, 2} <= set(seen), seen)


class HashTest(unittest.TestCase):
    def test_fnv1a_64(self):
        # Published test vectors of 64-bit FNV-1a.
        self.assertEqual(rep.pixel_hash(b""), 0xCBF29CE484222325)
        self.assertEqual(rep.pixel_hash(b"a"), 0xAF63DC4C8601EC8C)
        self.assertEqual(rep.pixel_hash(b"foobar"), 0x85944171F73967E8)

    def test_image_hash_is_of_rgb_rows_top_first(self):
        image = Image.new("RGB", (2, 2), (255, 255, 255))
        image.putpixel((1, 0), (1, 2, 3))
        self.assertEqual(rep.image_hash(image),
                         rep.pixel_hash(bytes([255] * 3 + [1, 2, 3] + [255] * 6)))
        self.assertNotEqual(rep.image_hash(image), rep.image_hash(image.transpose(
            Image.FLIP_TOP_BOTTOM)))

    def test_compare_hashes(self):
        keys = keys_of(0x41) + keys_of(0x42)
        native = {k: 1 for k in keys}
        wine = dict(native)
        wine[keys[1]] = 2  # differs
        del wine[keys[5]]  # not drawn by the reference
        counts, differing, not_compared = rep.compare_hashes(keys, native, wine)
        self.assertEqual(differing, [keys[1]])
        self.assertEqual(not_compared, [keys[5]])
        total = rep.Counts()
        for c in counts.values():
            total.add(c)
        self.assertEqual((total.drawings, total.identical, total.differing, total.not_compared),
                         (8, 6, 1, 1))
        self.assertEqual(counts[keys[1][:3]].differing, 1)
        self.assertEqual(set(counts), {("h", 12, "000000-FFFFFF"), ("h", 16, "000000-FFFFFF"),
                                       ("v", 12, "000000-FFFFFF"), ("v", 16, "000000-FFFFFF")})

    def test_drawings_blank_on_both_sides_are_counted_apart(self):
        # The hash of a canvas of the background colour alone, 2h square, as the tool makes it.
        blank = rep.blank_hash(12, "1E5AC8-FAF0BE")
        self.assertEqual(blank, rep.image_hash(Image.new("RGB", (24, 24), (0xFA, 0xF0, 0xBE))))
        keys = [("h", 12, "1E5AC8-FAF0BE", cp) for cp in (0x41, 0x42, 0x43)]
        # (stand-in's hashes, reference's, (drawings, identical, differing, blank))
        cases = [
            ("all blank", [blank] * 3, [blank] * 3, (0, 0, 0, 3)),
            ("one blank on both", [blank, 5, 6], [blank, 5, 7], (2, 1, 1, 1)),
            ("blank on one side only", [blank, 5, 6], [9, 5, 6], (3, 2, 1, 0)),
        ]
        for name, native, wine, figures in cases:
            with self.subTest(name):
                counts = rep.compare_hashes(keys, dict(zip(keys, native)),
                                            dict(zip(keys, wine)))[0]
                c = counts[keys[0][:3]]
                self.assertEqual((c.drawings, c.identical, c.differing, c.blank), figures)
                result = {"counts": {"h 12 1E5AC8-FAF0BE": c.as_dict()}}
                self.assertEqual(rep.all_blank(result), name == "all blank")
                line = rep.count_lines(result["counts"])[0]
                self.assertIn("1E5AC8:FAF0BE", line)  # colours as they are given
                self.assertEqual("blank on both sides (left out) " in line, figures[3] > 0)

    def test_parse_line(self):
        self.assertEqual(rep.parse_line("v 30 1E5AC8-FAF0BE 05D0 00000000000000ff"),
                         (("v", 30, "1E5AC8-FAF0BE", 0x5D0), 255))
        for bad in ("", "x 30 000000-FFFFFF 05D0 00000000000000ff",
                    "v 30 000000-FFFFFF 05D0 ff", "v 30 000000-FFFFFF zz 00000000000000ff"):
            self.assertIsNone(rep.parse_line(bad), bad)


class RepertoireTest(unittest.TestCase):
    def test_what_is_drawn(self):
        mapped = {0x0, 0x41, 0x5D0, 0xD800, 0xFFFF, 0x1F600}
        draw, missing, beyond = rep.repertoire(mapped, [])
        self.assertEqual(draw, [0x41, 0x5D0, 0xFFFF])  # never 0 or a surrogate
        self.assertEqual(missing, 0xFFFF - 2048 - 3)
        self.assertEqual(beyond, 1)
        draw, missing, _ = rep.repertoire(mapped, [(0x5D0, 0x5D2), (0x41, 0x41)])
        self.assertEqual((draw, missing), ([0x41, 0x5D0], 2))

    def test_ranges(self):
        self.assertEqual(rep.parse_range("0590-05ff"), (0x590, 0x5FF))
        self.assertEqual(rep.parse_range("3042"), (0x3042, 0x3042))
        for bad in ("05FF-0590", "x-y", "10000-10010"):
            with self.subTest(bad), self.assertRaises(winerun.Failed):
                rep.parse_range(bad)


class GroupTest(unittest.TestCase):
    def test_groups_by_block_and_script(self):
        cps = [0x5D0, 0x5D1, 0x5D2, 0x5BE, 0xE01, 0xE3F, 0xE5C, 0xFB2A, 0x4E00]
        groups = {(b, s): rep.spans(c) for b, s, c in rep.group_characters(cps)}
        self.assertEqual(groups, {
            ("Hebrew", "Hebrew"): "05BE 05D0-05D2",
            ("Thai", "Thai"): "0E01",
            ("Thai", "Common"): "0E3F",  # THAI CURRENCY SYMBOL BAHT
            ("Thai", "unassigned"): "0E5C",
            ("Alphabetic Presentation Forms", "Hebrew"): "FB2A",
            ("CJK Unified Ideographs", "Han"): "4E00",
        })

    def test_spans(self):
        self.assertEqual(rep.spans([0x43, 0x41, 0x42, 0x45, 0xFFFF]), "0041-0043 0045 FFFF")
        self.assertEqual(rep.spans([]), "")


class CaptionTest(unittest.TestCase):
    def test_caption_shows_visible_characters_only(self):
        # A bidirectional override printed as itself would turn the rest of the line.
        for key, expected in [
                (("h", 16, "000000-FFFFFF", 0x41),
                 "U+0041 A horizontal height 16 colours 000000:FFFFFF"),
                (("v", 30, "1E5AC8-FAF0BE", 0x304B),
                 "U+304B \u304b vertical height 30 colours 1E5AC8:FAF0BE"),
                (("h", 12, "000000-FFFFFF", 0x202E),
                 "U+202E horizontal height 12 colours 000000:FFFFFF"),
                (("h", 12, "000000-FFFFFF", 0x2028),
                 "U+2028 horizontal height 12 colours 000000:FFFFFF"),
                (("h", 12, "000000-FFFFFF", 0x09), "U+0009 horizontal height 12 colours "
                 "000000:FFFFFF")]:
            with self.subTest(key=key):
                self.assertEqual(rep.caption(key), expected)


class TableTest(unittest.TestCase):
    def test_runs_merge_by_font_height_and_quality(self):
        def report(mono, heights, identical, not_compared, differing):
            counts = {"drawings": 5, "identical": identical, "differing": 5 - identical -
                      not_compared, "not_compared": not_compared}
            return {"mono": mono, "fonts": [{
                "font": "Some Face (/x/some.ttf)", "characters_drawn": 5, "not_in_font": 9,
                "counts": {f"{form} {height} 000000-FFFFFF": counts
                           for height in heights for form in "hv"},
                "differing": [{"key": key} for key in differing]}]}

        # Two Hebrew letters, an unassigned Hebrew code point and the baht sign differ in the
        # vertical form at 16; at 30 (the same run) only the baht sign.
        differing = [["v", 16, "000000-FFFFFF", cp] for cp in (0x5D0, 0x5D1, 0x5C8, 0xE3F)]
        table = repertoire_table.rows([
            report(True, [16], 3, 1, []),
            report(False, [16, 30], 1, 0, differing + [["v", 30, "000000-FFFFFF", 0xE3F]]),
            report(False, [12], 5, 0, [])])
        face = "Some Face (some.ttf)"
        self.assertEqual(list(table), [(face, 12, False), (face, 16, False), (face, 30, False),
                                       (face, 16, True)])
        lines = repertoire_table.markdown(table).splitlines()
        self.assertEqual(len(lines), 6)
        self.assertEqual(repertoire_table.short_name("Noto (/x/y/Noto-Bold.ttc face 2)"),
                         "Noto (Noto-Bold.ttc, face 2)")
        self.assertTrue(lines[2].endswith("| 5 / 0 / 0 | 5 / 0 / 0 | none |"), lines[2])
        self.assertIn("| 1 / 4 / 0 | v: Hebrew 3, Thai 1 |", lines[3])
        self.assertIn("| 1 / 4 / 0 | v: Thai 1 |", lines[4])
        self.assertIn("| mono | 5 | 9 | 3 / 1 / **1** |", lines[5])
        collapsed = repertoire_table.collapse({
            **table, ("Other", 12, False): table[(face, 12, False)],
            ("Other", 16, False): table[(face, 12, False)]})
        self.assertEqual(list(collapsed)[-1], ("Other", "12, 16", False))
        self.assertEqual(len(collapsed), len(table) + 1)  # Some Face's rows differ: kept apart
        self.assertIn("| 5 / 0 / 0 each |",
                      repertoire_table.markdown(collapsed).splitlines()[-1])
        totals = repertoire_table.total_rows(table)
        self.assertEqual(list(totals), [("all fonts", 12, False), ("all fonts", 16, False),
                                        ("all fonts", 30, False), ("all fonts", 16, True)])
        self.assertEqual(totals[("all fonts", 16, True)]["forms"]["v"],
                         {"drawings": 5, "identical": 3, "differing": 1, "not_compared": 1})


if __name__ == "__main__":
    unittest.main()
