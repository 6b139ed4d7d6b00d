#!/usr/bin/python3
"""The work-folder rule: a tool removes from its work folder only the entries it recorded there
itself, leaves everything else (a user's notes, results, folders) as it was, never makes an entry
over one it did not record, and refuses any other folder that holds something, leaving it
exactly as it was."""

import contextlib
import io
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


def manifest(folder, *names):
    """A manifest recording `names`, as a tool's earlier run leaves it."""
    folder.mkdir(parents=True, exist_ok=True)
    (folder / workfolder.MARKER).write_text(workfolder.HEADER + "".join(f"{n}\n" for n in names))


def users_entries(folder):
    """What a user puts into a work folder between runs: notes, a result, a folder of theirs."""
    (folder / "notes.txt").write_text("notes")
    (folder / "results.json").write_text("{}")
    (folder / "mine").mkdir()
    (folder / "mine" / "kept.txt").write_text("kept")


def claim_quietly(path, **options):
    """claim() and what it said on standard error."""
    err = io.StringIO()
    with contextlib.redirect_stderr(err):
        return workfolder.claim(path, **options), err.getvalue()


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
        users = {"notes.txt": ("file", b"notes"), "results.json": ("file", b"{}"),
                 "mine": ("folder", None), "mine/kept.txt": ("file", b"kept")}

        def earlier_run(p):
            manifest(p, "old.bmp", "run", "gone")
            (p / "old.bmp").write_bytes(b"BM")
            (p / "run").mkdir()
            (p / "run" / "x").write_text("x")

        # (what the path holds before, what it must hold after a fresh claim, entries noted)
        cases = [
            ("missing", lambda p: None, {}, None),
            ("empty", lambda p: p.mkdir(), {}, None),
            ("left by an earlier run", earlier_run, {}, None),
            ("an earlier run's entries beside the user's",
             lambda p: (earlier_run(p), users_entries(p)), users,
             "mine/, notes.txt, results.json"),
            # The plain marker of earlier versions recorded nothing: nothing is removed.
            ("marked by an earlier version",
             lambda p: (p.mkdir(), (p / workfolder.MARKER).write_text(
                 "A work folder made by Morvanteline's tools; they may empty and reuse it.\n"),
                 users_entries(p)), users, "mine/, notes.txt, results.json"),
        ]
        for name, make, expected, noted in cases:
            with self.subTest(name):
                path = self.root / name.replace(" ", "-") / "work"
                path.parent.mkdir(exist_ok=True)
                make(path)
                claimed, said = claim_quietly(path)
                self.assertEqual(claimed, path.resolve())
                left = snapshot(path)
                self.assertIn(workfolder.MARKER, left)
                del left[workfolder.MARKER]
                self.assertEqual(left, expected)
                self.assertEqual(workfolder.recorded(path), [])
                if noted:
                    self.assertIn(f"not made by these tools: {noted}", said)
                else:
                    self.assertEqual(said, "")

    def test_two_runs_keep_the_users_entries(self):
        # A run records what it makes; the user adds files; the next run removes only the
        # recorded entries.
        work = workfolder.claim(self.root / "work", names=["template"])
        (work / "template").mkdir()
        (work / "template" / "big").write_bytes(b"x" * 100)
        scratch = workfolder.entry(work, "font0")
        scratch.mkdir()
        users_entries(work)
        self.assertEqual(workfolder.recorded(work), ["template", "font0"])
        before = {k: v for k, v in snapshot(work).items()
                  if k.split("/")[0] in ("notes.txt", "results.json", "mine")}
        _, said = claim_quietly(work)
        self.assertFalse((work / "template").exists())
        self.assertFalse((work / "font0").exists())
        left = snapshot(work)
        del left[workfolder.MARKER]
        self.assertEqual(left, before)
        self.assertIn("results.json", said)

    def test_never_makes_an_entry_over_the_users(self):
        work = workfolder.claim(self.root / "work")
        users_entries(work)
        before = snapshot(work)
        for name in ("notes.txt", "mine"):
            with self.subTest(name):
                with self.assertRaisesRegex(workfolder.Refused, "in the way"):
                    workfolder.entry(work, name)
                self.assertEqual(snapshot(work), before)
        # In a folder marked by an earlier version of the tools, the message says why.
        legacy = self.root / "legacy"
        legacy.mkdir()
        (legacy / workfolder.MARKER).write_text("A work folder made by Morvanteline's tools.\n")
        (legacy / "template").mkdir()
        claim_quietly(legacy)
        with self.assertRaisesRegex(workfolder.Refused, "template is in the way.*earlier version"):
            workfolder.entry(legacy, "template")
        self.assertTrue((legacy / "template").is_dir())
        # A name the tool recorded is its own to use again; a fresh one is recorded.
        self.assertEqual(workfolder.entry(work, "run"), work / "run")
        self.assertEqual(workfolder.entry(work, "run"), work / "run")
        self.assertEqual(workfolder.recorded(work), ["run"])

    def test_results_the_user_asked_for(self):
        work = self.root / "work"
        # Beside the tool's entries: allowed, and the next run keeps it.
        claimed = workfolder.claim(work, names=["font0"], results=[work / "results.json"])
        (claimed / "results.json").write_text("{}")
        claim_quietly(work, names=["font0"], results=[work / "results-b.json"])
        self.assertEqual((work / "results.json").read_text(), "{}")
        # Inside an entry the tool makes, or in place of its manifest: refused at once.
        for result in (work / "font0", work / "font0" / "r.json", work / workfolder.MARKER):
            with self.subTest(str(result)):
                with self.assertRaises(workfolder.Refused):
                    claim_quietly(work, names=["font0"], results=[result])
                self.assertEqual((work / "results.json").read_text(), "{}")

    def test_manifest_names_only_entries_of_the_folder(self):
        # A manifest that names paths outside the folder removes nothing there.
        outside = self.root / "outside.txt"
        outside.write_text("outside")
        work = self.root / "work"
        manifest(work, "../outside.txt", "..", ".", "sub/../../outside.txt", "/etc/passwd", "")
        claim_quietly(work)
        self.assertEqual(outside.read_text(), "outside")
        self.assertEqual(snapshot(self.precious)["notes.txt"], ("file", b"notes"))

    def test_a_hard_linked_copy_keeps_its_own_manifest(self):
        # A copied Wine prefix shares the template's files through hard links; recording an
        # entry in the copy leaves the template's manifest as it was.
        template = workfolder.claim(self.root / "template", names=["wine"])
        copy = self.root / "copy"
        subprocess.run(["cp", "-al", str(template), str(copy)], check=True)
        workfolder.entry(copy, "extra")
        self.assertEqual(workfolder.recorded(template), ["wine"])
        self.assertEqual(workfolder.recorded(copy), ["wine", "extra"])

    def test_for_shell_scripts(self):
        # `workfolder.py DIR NAME...`: claims DIR, records the names, prints the folder; a
        # user's folder gives status 2 and stays as it was.
        script = str(HERE / "workfolder.py")
        work = self.root / "campaign"
        result = subprocess.run([sys.executable, script, str(work), "corpus", "log"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout.strip()), (0, str(work.resolve())))
        self.assertEqual(workfolder.recorded(work), ["corpus", "log"])
        before = snapshot(self.precious)
        result = subprocess.run([sys.executable, script, str(self.precious), "corpus"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("not empty", result.stderr)
        self.assertEqual(snapshot(self.precious), before)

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
        work = workfolder.claim(self.root / "work", names=["to-precious", "to-notes"])
        (work / "to-precious").symlink_to(self.precious)
        (work / "to-notes").symlink_to(self.precious / "notes.txt")
        before = snapshot(self.precious)
        workfolder.claim(work)
        self.assertEqual(snapshot(self.precious), before)
        self.assertEqual(sorted(p.name for p in work.iterdir()), [workfolder.MARKER])

    def test_kept_without_fresh(self):
        work = workfolder.claim(self.root / "work", names=["prefix"])
        (work / "prefix").mkdir()
        workfolder.claim(work, fresh=False, names=["prefix", "runs"])
        self.assertTrue((work / "prefix").is_dir())
        self.assertEqual(workfolder.recorded(work), ["prefix", "runs"])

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
