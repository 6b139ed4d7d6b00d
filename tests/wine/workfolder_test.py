#!/usr/bin/python3
"""The work-folder rule: a tool removes from its work folder only the entries it recorded there
itself, leaves everything else (a user's notes, results, folders) as it was, never makes an entry
over one it did not record, and refuses any other folder that holds something, leaving it
exactly as it was."""

import contextlib
import io
import os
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


class SealedEntriesTest(unittest.TestCase):
    """What a run leaves (--keep) is sealed; the next run removes of it only what it sealed."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = Path(self.scratch.name)

    def tearDown(self):
        self.scratch.cleanup()

    def test_users_files_inside_a_kept_entry_stay(self):
        work = workfolder.claim(self.root / "work")
        font = workfolder.fresh_entry(work, "font0")
        (font / "wine").mkdir()
        (font / "wine" / "A.bmp").write_bytes(b"BM")
        (font / "copy.ttf").write_bytes(b"font")
        workfolder.seal(work)
        # The user adds a file deep inside, another beside, and changes one of the run's.
        (font / "wine" / "mine.txt").write_text("mine")
        (font / "notes.txt").write_text("notes")
        (font / "copy.ttf").write_bytes(b"edited by the user")
        _, said = claim_quietly(work)
        self.assertEqual(snapshot(font), {"wine": ("folder", None),
                                          "wine/mine.txt": ("file", b"mine"),
                                          "notes.txt": ("file", b"notes"),
                                          "copy.ttf": ("file", b"edited by the user")})
        self.assertIn("font0/wine/mine.txt", said)
        # The folder is the user's now; the run's new folder takes another name.
        self.assertEqual(workfolder.recorded(work), [])
        self.assertEqual(workfolder.fresh_entry(work, "font0"), work / "font0-2")
        # An entry sealed with nothing added goes whole.
        workfolder.seal(work)
        claim_quietly(work)
        self.assertFalse((work / "font0-2").exists())

    def test_an_unsealed_entry_goes_whole(self):
        # A run stopped before sealing made the entry new: all of it is the run's.
        work = workfolder.claim(self.root / "work")
        font = workfolder.fresh_entry(work, "font0")
        (font / "a").write_text("a")
        workfolder.claim(work)
        self.assertFalse(font.exists())

    def test_roles(self):
        # A folder of pictures is not a work folder, nor the reverse; nothing in it is touched.
        pictures = workfolder.claim(self.root / "P", role="pictures")
        (pictures / "index.html").write_text("page")
        work = workfolder.claim(self.root / "W")
        for folder, role in ((pictures, "work"), (work, "pictures")):
            with self.subTest(role=role):
                before = snapshot(folder)
                with self.assertRaisesRegex(workfolder.Refused, "name another folder"):
                    workfolder.claim(folder, role=role)
                self.assertEqual(snapshot(folder), before)

    def test_a_second_run_is_refused_while_the_first_holds_the_folder(self):
        work = workfolder.claim(self.root / "work")
        holder = subprocess.Popen(
            [sys.executable, "-c", "import sys, time, workfolder; workfolder.claim(sys.argv[1]);"
             " print('held', flush=True); time.sleep(60)", str(self.root / "other")],
            cwd=HERE, stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(holder.stdout.readline().strip(), "held")
            (self.root / "other" / "mine.txt").write_text("mine")
            with self.assertRaisesRegex(workfolder.Refused, r"in use by another run \(process"):
                workfolder.claim(self.root / "other")
            self.assertEqual((self.root / "other" / "mine.txt").read_text(), "mine")
        finally:
            holder.kill()
            holder.wait()
        workfolder.claim(self.root / "other", fresh=False)  # free again
        self.assertTrue(work.is_dir())


class OutputTest(unittest.TestCase):
    """Results the user names: refused before any work unless they are the tools' own."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = Path(self.scratch.name)
        self.work = workfolder.claim(self.root / "work")

    def tearDown(self):
        self.scratch.cleanup()

    def test_refused_places(self):
        font = self.root / "font.ttf"
        font.write_bytes(b"font")
        mine = self.root / "mine.json"
        mine.write_text("mine")
        (self.root / "folder").mkdir()
        read_only = self.root / "read-only"
        read_only.mkdir(mode=0o500)
        # (path, force, what the refusal says); root ignores permissions, so the read-only
        # case is left out there.
        cases = [(font, True, "an input of the run"), (mine, False, "not written by these tools"),
                 (self.root / "folder", True, "a folder"),
                 (self.root / "absent" / "r.json", True, "does not exist")]
        if os.geteuid() != 0:
            cases.append((read_only / "r.json", True, "cannot be written"))
        for path, force, message in cases:
            with self.subTest(str(path)):
                with self.assertRaisesRegex(workfolder.Refused, message):
                    workfolder.check_output(path, self.work, force, inputs=[font])
        self.assertEqual(font.read_bytes(), b"font")
        self.assertEqual(mine.read_text(), "mine")
        # The user's file with force; a file in the work folder the run is about to make.
        self.assertEqual(workfolder.check_output(mine, self.work, True), mine)
        workfolder.check_output(self.root / "new" / "r.json", self.work, made=[self.root / "new"])

    def test_written_whole_and_replaced_only_while_unchanged(self):
        result = self.root / "r.json"
        workfolder.check_output(result, self.work)
        workfolder.write_output(result, "one", self.work)
        self.assertEqual(result.read_text(), "one")
        self.assertEqual(sorted(p.name for p in self.root.iterdir()), ["r.json", "work"])
        workfolder.check_output(result, self.work)  # the tools' own: replaced
        workfolder.write_output(result, "two", self.work)
        result.write_text("the user's edit")
        with self.assertRaisesRegex(workfolder.Refused, "or was changed since"):
            workfolder.check_output(result, self.work)

    def test_a_failed_write_leaves_the_old_file(self):
        result = self.root / "r.json"
        workfolder.write_output(result, "old", self.work)

        class Broken(str):
            def encode(self):
                raise KeyboardInterrupt  # stopped while writing

        with self.assertRaises(KeyboardInterrupt):
            workfolder.write_output(result, Broken("new"), self.work)
        self.assertEqual(result.read_text(), "old")
        self.assertEqual(sorted(p.name for p in self.root.iterdir()), ["r.json", "work"])

    def test_publish(self):
        # The check's pictures: moved in over the tools' own only; the tools' old ones that the
        # run did not draw go; the user's stay.
        out = workfolder.claim(self.root / "out", fresh=False, role="check")
        drawn = self.root / "drawn"
        drawn.mkdir()
        (drawn / "a1.bmp").write_text("new a1")
        workfolder.write_output(out / "ka1.bmp", "old ka1", out)
        (out / "a2.bmp").write_text("the user's")
        self.assertEqual(workfolder.publish(out, drawn, ["a1.bmp", "ka1.bmp", "a2.bmp"]),
                         ["a1.bmp"])
        self.assertEqual(sorted(p.name for p in out.iterdir()),
                         [workfolder.MARKER, "a1.bmp", "a2.bmp"])
        self.assertEqual((out / "a2.bmp").read_text(), "the user's")
        (drawn / "a2.bmp").write_text("new a2")
        with self.assertRaises(workfolder.Refused):
            workfolder.publish(out, drawn, ["a2.bmp"])
        self.assertEqual((out / "a2.bmp").read_text(), "the user's")


if __name__ == "__main__":
    unittest.main()
