#!/usr/bin/python3
"""Font lists (--fonts-from, --fonts-root) as the fidelity tools read them, the fonts measured in
order with a bounded number started ahead (font_jobs.in_order), the JSON's rewrites between
fonts (fidelity_outputs), and the archive's
fetch and face list (archive_fonts.py), with stand-ins for apt-get and dpkg-deb."""

import json
import os
import struct
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import types
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import font_jobs  # noqa: E402
import fidelity_outputs  # noqa: E402
import font_lists  # noqa: E402
import winerun  # noqa: E402


def sfnt_bytes():
    return b"\0\1\0\0" + bytes(8)


def collection_bytes(count):
    return b"ttcf" + struct.pack(">HHI", 1, 0, count) + bytes(4 * count)


class FontListTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])

    def write(self, name, text):
        path = self.folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        return path

    def test_lines_comments_and_where_relative_paths_start(self):
        listed = self.write("lists/a.list", "# a comment\n\n  sub/x.ttf  # pkg\n/abs/y.ttc:2\n"
                            "z.otf")
        lists, root = self.folder / "lists", self.folder
        cases = [(None, [f"{lists}/sub/x.ttf", "/abs/y.ttc:2", f"{lists}/z.otf"]),
                 (root, [f"{root}/sub/x.ttf", "/abs/y.ttc:2", f"{root}/z.otf"])]
        for root, expected in cases:
            with self.subTest(root=root):
                self.assertEqual(font_lists.read_all([listed], root), expected)

    def test_lists_that_cannot_be_used(self):
        empty = self.write("empty.list", "# nothing\n\n")
        cases = [
            ([empty], None, "names no font"),
            ([self.folder / "absent.list"], None, "not a readable file"),
            ([self.folder], None, "not a readable file"),
            ([empty], self.folder / "absent", "not a folder"),
            ([], self.folder, "give --fonts-from"),
        ]
        for lists, root, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(font_lists.ListError, message):
                    font_lists.read_all(lists, root)

    def test_command_line_prints_the_fonts_or_exits_2(self):
        listed = self.write("b.list", "f.ttf\n")
        done = subprocess.run([sys.executable, str(HERE / "font_lists.py"), str(listed)],
                              capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout), (0, f"{self.folder}/f.ttf\n"))
        done = subprocess.run([sys.executable, str(HERE / "font_lists.py"),
                               str(self.folder / "none.list")], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("not a readable file", done.stderr)

    def test_a_run_measures_named_fonts_then_listed_ones_in_its_shard(self):
        for name in ("a.ttf", "b.ttf", "c.ttf"):
            (self.folder / name).write_bytes(sfnt_bytes())
        listed = self.write("c.list", "b.ttf\nc.ttf\n")
        args = types.SimpleNamespace(font=[str(self.folder / "a.ttf")], fonts_from=[listed],
                                     fonts_root=None, corpus=False, shard=None)
        self.assertEqual([s.path.name for s in font_jobs.sources(args)], ["a.ttf", "b.ttf",
                                                                          "c.ttf"])
        args.shard = "2/2"
        self.assertEqual([s.path.name for s in font_jobs.sources(args)], ["b.ttf"])
        args.shard, args.fonts_from = None, [self.write("d.list", "missing.ttf\n")]
        with self.assertRaisesRegex(winerun.Failed, "missing.ttf is missing"):
            font_jobs.sources(args)


class InOrderTest(unittest.TestCase):
    def test_results_in_order_and_no_more_started_than_the_window(self):
        started, taken = [], []
        lock = threading.Lock()

        def work(index, item):
            with lock:
                started.append(index)
            if index == 0:
                time.sleep(0.5)  # a slow font: the later ones must wait for their turn
            if item == "damaged":
                raise font_jobs.Skipped("damaged")
            return item * 2

        def take(index, item, outcome):
            with lock:
                taken.append((index, outcome if isinstance(outcome, int) else str(outcome),
                              len(started)))

        items = list(range(1, 40))
        items[5] = "damaged"
        jobs = 2
        font_jobs.in_order(items, work, take, jobs)
        self.assertEqual([(i, o) for i, o, _ in taken],
                         [(i, "damaged" if i == 5 else (i + 1) * 2) for i in range(39)])
        window = font_jobs.AHEAD * jobs
        self.assertTrue(all(count <= index + window for index, _, count in taken), taken)
        self.assertEqual(sorted(started), list(range(39)))


class JsonWritesTest(unittest.TestCase):
    """Between fonts the JSON is rewritten while that takes at most a tenth of the run; what is
    held back goes out with the next write, a flush or the final write."""

    def test_writes_held_back_and_flushed(self):
        folder = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(folder)])
        result = folder / "r.json"
        outputs = fidelity_outputs.RunOutputs(folder / "work", str(result), None, False, False,
                                              [])
        clock = []
        original = fidelity_outputs.time.monotonic
        fidelity_outputs.time.monotonic = lambda: clock.pop(0)
        self.addCleanup(setattr, fidelity_outputs.time, "monotonic", original)

        def fonts():
            data = json.loads(result.read_text())
            return data["fonts"], data["complete"]

        clock += [0.0, 1.0]  # the first write is made, and takes 1 s
        outputs.write_json({"fonts": [1]})
        self.assertEqual(fonts(), ([1], False))
        clock += [5.0]  # 4 s later: held back
        outputs.write_json({"fonts": [1, 2]})
        self.assertEqual(fonts(), ([1], False))
        clock += [10.5, 11.0]  # 9.5 s later: the newest report is written
        outputs.write_json({"fonts": [1, 2, 3]})
        self.assertEqual(fonts(), ([1, 2, 3], False))
        clock += [12.0]
        outputs.write_json({"fonts": [1, 2, 3, 4]})
        self.assertEqual(fonts(), ([1, 2, 3], False))
        clock += [12.5, 12.6]
        outputs.flush_json()
        self.assertEqual(fonts(), ([1, 2, 3, 4], False))
        clock += [13.0, 13.1]
        outputs.write_json({"fonts": [1, 2, 3, 4, 5]}, final=True)
        self.assertEqual(fonts(), ([1, 2, 3, 4, 5], True))
        self.assertEqual(clock, [])


STAND_IN_APT = """#!/bin/sh
# apt-get download PKG...: copies PKG_1_all.deb from $DEBS; fails for a package it lacks.
[ "$1" = download ] || exit 1
shift
for a; do case $a in -*) continue ;; esac
  cp "$DEBS/${a}_1_all.deb" . || exit 100
done
"""
# A .deb stand-in is a plain tar of the package's files.
STAND_IN_DPKG = """#!/bin/sh
case $1 in
  --fsys-tarfile) cat "$2" ;;
  -x) tar -xf "$2" -C "$3" ;;
  *) exit 2 ;;
esac
"""


class ArchiveTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])
        bin_dir = self.folder / "bin"
        bin_dir.mkdir()
        for name, text in (("apt-get", STAND_IN_APT), ("dpkg-deb", STAND_IN_DPKG)):
            (bin_dir / name).write_text(text)
            (bin_dir / name).chmod(0o755)
        self.debs = self.folder / "pool"
        self.debs.mkdir()
        self.package("fonts-one", {"usr/share/fonts/truetype/one/One.ttf": sfnt_bytes(),
                                   "usr/share/fonts/truetype/one/Two.TTC": collection_bytes(3),
                                   "usr/share/fonts/truetype/one/notes.txt": b"text",
                                   "usr/share/fonts/truetype/one/fake.otf": b"not a font"})
        self.package("fonts-none", {"usr/share/fonts/X11/misc/a.pcf": b"bitmap"})
        self.environment = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}",
                                DEBS=str(self.debs))

    def package(self, name, files):
        staging = self.folder / "staging" / name
        for path, data in files.items():
            (staging / path).parent.mkdir(parents=True, exist_ok=True)
            (staging / path).write_bytes(data)
        with tarfile.open(self.debs / f"{name}_1_all.deb", "w") as deb:
            deb.add(staging / "usr", arcname="./usr")

    def tool(self, *arguments):
        return subprocess.run([sys.executable, str(HERE / "archive_fonts.py"), *arguments],
                              capture_output=True, text=True, env=self.environment)

    def test_fetch_keeps_the_packages_with_fonts_and_lists_every_face(self):
        root = self.folder / "archive"
        done = self.tool("fetch", str(root), "fonts-one", "fonts-none", "fonts-absent")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("cannot download fonts-absent", done.stderr)
        self.assertIn("1 of 3 packages hold 3 font files", done.stderr)
        self.assertFalse((root / "tree/usr/share/fonts/X11").exists())
        faces = self.tool("faces", str(root))
        self.assertEqual(faces.returncode, 0, faces.stderr)
        lines = [line for line in faces.stdout.splitlines() if not line.startswith("#")]
        # The collection's three faces; the file that only has a font's name is left out.
        self.assertEqual(lines, [
            "usr/share/fonts/truetype/one/One.ttf # fonts-one",
            "usr/share/fonts/truetype/one/Two.TTC:0 # fonts-one",
            "usr/share/fonts/truetype/one/Two.TTC:1 # fonts-one",
            "usr/share/fonts/truetype/one/Two.TTC:2 # fonts-one"])
        listed = self.folder / "archive.list"
        listed.write_text(faces.stdout)
        self.assertEqual(font_lists.read_all([listed], root / "tree")[0],
                         f"{root}/tree/usr/share/fonts/truetype/one/One.ttf")
        sample = self.tool("faces", str(root), "--sample", "2", "--seed", "5")
        again = self.tool("faces", str(root), "--sample", "2", "--seed", "5")
        self.assertEqual(sample.stdout, again.stdout)
        self.assertEqual(len(sample.stdout.splitlines()), 3)

    def test_fetch_writes_only_its_own_folder(self):
        foreign = self.folder / "mine"
        foreign.mkdir()
        (foreign / "letter.txt").write_text("mine")
        done = self.tool("fetch", str(foreign), "fonts-one")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(sorted(p.name for p in foreign.iterdir()), ["letter.txt"])
        root = self.folder / "archive"
        self.assertEqual(self.tool("fetch", str(root), "fonts-one").returncode, 0)
        (root / "letter.txt").write_text("mine")
        (root / "tree" / "letter.txt").write_text("mine too")
        done = self.tool("fetch", str(root), "fonts-one")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((root / "letter.txt").read_text(), "mine")
        self.assertEqual((root / "tree" / "letter.txt").read_text(), "mine too")


if __name__ == "__main__":
    unittest.main()
