#!/usr/bin/python3
"""The work-folder rule: the tools empty only folders they made, and refuse any other folder that
holds something, leaving it exactly as it was."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import workfolder

HERE = Path(__file__).resolve().parent


def snapshot(folder):
    """Every path under `folder` with its contents (files) or target (links)."""
    state = {}
    for path in sorted(Path(folder).rglob("*")):
        key = str(path.relative_to(folder))
        if path.is_symlink():
            state[key] = ("link", str(path.readlink()))
        elif path.is_file():
            state[key] = ("file", path.read_bytes())
        else:
            state[key] = ("folder", None)
    return state


class ClaimTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = Path(self.scratch.name)
        self.precious = self.root / "precious"
        self.precious.mkdir()
        (self.precious / "notes.txt").write_text("notes")
        (self.precious / "sub").mkdir()
        (self.precious / "sub" / "more.txt").write_text("more")

    def tearDown(self):
        self.scratch.cleanup()

    def test_claims(self):
        # (what the path holds before, what it must hold after a fresh claim)
        cases = [
            ("missing", lambda p: None, {}),
            ("empty", lambda p: p.mkdir(), {}),
            ("left by an earlier run",
             lambda p: (p.mkdir(), (p / workfolder.MARKER).write_text(""),
                        (p / "old.bmp").write_bytes(b"BM"), (p / "run").mkdir(),
                        (p / "run" / "x").write_text("x")), {}),
        ]
        for name, make, expected in cases:
            with self.subTest(name):
                path = self.root / name.replace(" ", "-") / "work"
                path.parent.mkdir(exist_ok=True)
                make(path)
                claimed = workfolder.claim(path)
                self.assertEqual(claimed, path.resolve())
                left = snapshot(path)
                self.assertIn(workfolder.MARKER, left)
                del left[workfolder.MARKER]
                self.assertEqual(left, expected)

    def test_keeps_what_it_did_not_make(self):
        for fresh in (True, False):
            with self.subTest(fresh=fresh):
                before = snapshot(self.precious)
                with self.assertRaises(workfolder.Refused):
                    workfolder.claim(self.precious, fresh)
                self.assertEqual(snapshot(self.precious), before)

    def test_refuses_a_file(self):
        with self.assertRaises(workfolder.Refused):
            workfolder.claim(self.precious / "notes.txt")
        self.assertEqual((self.precious / "notes.txt").read_text(), "notes")

    def test_emptying_does_not_follow_links(self):
        work = workfolder.claim(self.root / "work")
        (work / "to-precious").symlink_to(self.precious)
        (work / "to-notes").symlink_to(self.precious / "notes.txt")
        before = snapshot(self.precious)
        workfolder.claim(work)
        self.assertEqual(snapshot(self.precious), before)
        self.assertEqual(sorted(p.name for p in work.iterdir()), [workfolder.MARKER])

    def test_kept_without_fresh(self):
        work = workfolder.claim(self.root / "work")
        (work / "prefix").mkdir()
        workfolder.claim(work, fresh=False)
        self.assertTrue((work / "prefix").is_dir())

    def test_fidelity_tool_refuses_a_users_folder(self):
        # The fidelity tool with a folder holding a user's file: status 2, a message on standard
        # error, and the folder exactly as it was (the programs need not exist for this).
        before = snapshot(self.precious)
        fake = str(self.root / "precious" / "notes.txt")  # any existing file passes as a program
        result = subprocess.run(
            [sys.executable, str(HERE / "corpus_fidelity.py"), "--wine-fidelity", fake,
             "--wine-check", fake, "--native-fidelity", fake, "--native-check", fake,
             "--work", str(self.precious), "--font", fake],
            capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("not empty", result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(snapshot(self.precious), before)


if __name__ == "__main__":
    unittest.main()
