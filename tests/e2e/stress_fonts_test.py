#!/usr/bin/python3
"""Strange files in a font folder: the check, run beside a good copy of the test font in a private
fontconfig setup whose cache already holds the folder, must end as it does without them (status
0), within a few seconds (a hang is killed) and under 100 MiB of peak memory. The same holds with
no fontconfig cache of the folder at all, where fontconfig reads the folder itself: a FIFO in it,
or folders linked to many times over, must not keep it reading.

  stress_fonts_test.py CHECK_BINARY TEST_FONT [--address-limit MIB]

With --address-limit the check's address space is capped, so that a run that would take the
machine's memory ends instead (sanitizer builds reserve far more address space than they use and
run without it).
"""

import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "wine"))
import face_variants  # noqa: E402
import sfnt  # noqa: E402

HANG_LIMIT = 10  # seconds: a run still going then is taken as hung and killed
PEAK_LIMIT_KIB = 100 * 1024
BINARY = TEST_FONT = None
ADDRESS_LIMIT = None  # bytes


def renamed(data, family):
    return face_variants.with_names(data, face_variants.names(family))


def refused_by_freetype(family):
    """A face the platform lists but FreeType cannot open (no loca table)."""
    return face_variants.damaged(renamed(face_variants.regular(), family), "loca", "missing")


def write_fifo(folder):
    os.mkfifo(folder / "Zpipe.ttf")


def write_sparse(folder, size=4 << 30):
    # Starts as an sfnt with the test font's table directory, then holes up to `size` bytes.
    with open(folder / "Zhuge.ttf", "wb") as out:
        out.write(Path(TEST_FONT).read_bytes()[:12])
        out.truncate(size)


def write_many_faces(folder, count=1_000_000):
    # A collection of `count` faces that all point to one face FreeType refuses.
    face = refused_by_freetype("Stressline")
    header = sfnt.collection_header([sfnt.HEADER_SIZE + 4 * count] * count)
    (folder / "Zmany.ttc").write_bytes(header + face)


def write_many_records(folder):
    # A name table claiming 65535 records; only the table's own bytes hold any.
    data = renamed(face_variants.regular(), "Stressline")
    name = sfnt.Face(data).entry("name")
    (folder / "Zrecords.ttf").write_bytes(sfnt.with_field(data, name.offset + 2, "H", 0xFFFF))


def write_rejected_copy(folder):
    # A copy of the test font that sorts before the good one and that the user's rules reject.
    shutil.copyfile(TEST_FONT, folder / "Amorv-rejected.ttf")


REJECT = "<selectfont><rejectfont><glob>*/Amorv-rejected.ttf</glob></rejectfont></selectfont>"


def write_odd_entries(folder):
    (folder / "adir.ttf").mkdir()
    (folder / "zero.ttf").symlink_to("/dev/zero")
    (folder / "dangling.ttf").symlink_to(folder / "nothing-here.ttf")


def write_link_chain(folder, depth=40):
    # Two links in each of `depth` nested folders to the next one: 2^depth paths to the last.
    chain = folder / ".chain"
    for level in range(depth + 1):
        (chain / str(level)).mkdir(parents=True)
    for level in range(depth):
        for link in ("a", "b"):
            (chain / str(level) / link).symlink_to(chain / str(level + 1))
    (folder / "linked").symlink_to(chain / "0")


# (name, what goes into the font folder besides the test font, extra fontconfig rules)
CASES = [
    ("nothing else", lambda folder: None, ""),
    ("a FIFO named like a font", write_fifo, ""),
    ("a 4 GiB sparse file that starts as a font", write_sparse, ""),
    ("a collection of 1,000,000 faces", write_many_faces, ""),
    ("a name table of 65535 records", write_many_records, ""),
    ("a rejected copy of the test font", write_rejected_copy, REJECT),
    ("a folder, a device and a dangling link named like fonts", write_odd_entries, ""),
]


def fonts_conf(directory, fonts, rules):
    conf = directory / "fonts.conf"
    conf.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                    f"<fontconfig><dir>{fonts}</dir><cachedir>{directory / 'cache'}</cachedir>"
                    f"{rules}</fontconfig>\n")
    return conf


def run(binary, cwd, env):
    """Runs the check; returns (status, seconds, peak KiB), killing it after HANG_LIMIT."""
    started = time.monotonic()
    def limit():
        if ADDRESS_LIMIT is not None:
            resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_LIMIT, ADDRESS_LIMIT))

    child = subprocess.Popen([binary], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=limit)
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid != 0:
            break
        if time.monotonic() - started > HANG_LIMIT:
            child.kill()
            pid, status, usage = os.wait4(child.pid, 0)
            child.returncode = -signal.SIGKILL
            return None, time.monotonic() - started, usage.ru_maxrss
        time.sleep(0.01)
    child.returncode = os.waitstatus_to_exitcode(status)
    return child.returncode, time.monotonic() - started, usage.ru_maxrss


# Without a fontconfig cache of the folder: what fontconfig reads itself.
UNCACHED_CASES = [
    ("nothing else, no cache", lambda folder: None),
    ("a FIFO named like a font, no cache", write_fifo),
    ("40 nested folders with two links each to the next, no cache", write_link_chain),
]


class StressTest(unittest.TestCase):
    def test_cases(self):
        for name, write, rules in CASES:
            self.check_case(name, write, rules, cached=True)

    def test_cases_without_a_fontconfig_cache(self):
        for name, write in UNCACHED_CASES:
            self.check_case(name, write, "", cached=False)

    def test_a_fifo_added_after_the_folders_were_kept_is_still_guarded_against(self):
        # A run that found nothing strange keeps what it found of the folders; a FIFO added
        # later, with the folder's modification time put back as it was and fontconfig's cache
        # of it gone (so that fontconfig reads the folder itself), must still not hang the run:
        # the folder's change time moved, and what was kept no longer holds.
        with tempfile.TemporaryDirectory() as scratch:
            scratch = Path(scratch)
            fonts = scratch / "fonts"
            fonts.mkdir()
            shutil.copyfile(TEST_FONT, fonts / "Morvanteline.ttf")
            env = {k: v for k, v in os.environ.items() if not k.startswith("FONTCONFIG_")}
            env["FONTCONFIG_FILE"] = str(fonts_conf(scratch, fonts, ""))
            env["HOME"] = str(scratch)
            env["XDG_CACHE_HOME"] = str(scratch / ".cache")
            (scratch / ".cache").mkdir()
            hour_ago = time.time_ns() - 3600 * 10**9
            os.utime(fonts, ns=(hour_ago, hour_ago))
            changed = fonts.stat().st_ctime_ns
            # Settled: the change time old enough to be kept (whole seconds need two).
            time.sleep(0.3 if changed % 10**9 else 2.2)
            for attempt in ("kept", "fifo"):
                cwd = scratch / f"run-{attempt}"
                cwd.mkdir()
                status, seconds, _ = run(BINARY, cwd, env)
                print(f"{attempt}: status {status}, {seconds:.2f} s", flush=True)
                self.assertEqual(status, 0, f"{attempt}: hung" if status is None else attempt)
                if attempt == "kept":
                    self.assertTrue((scratch / ".cache" / "morvanteline" / "font-folders")
                                    .is_file(), "nothing was kept of a settled folder")
                    before = fonts.stat()
                    write_fifo(fonts)
                    os.utime(fonts, ns=(before.st_atime_ns, before.st_mtime_ns))
                    shutil.rmtree(scratch / "cache")

    def check_case(self, name, write, rules, cached):
        with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
            scratch = Path(scratch)
            fonts = scratch / "fonts"
            fonts.mkdir()
            shutil.copyfile(TEST_FONT, fonts / "Morvanteline.ttf")
            conf = fonts_conf(scratch, fonts, rules)
            env = {k: v for k, v in os.environ.items() if not k.startswith("FONTCONFIG_")}
            env["FONTCONFIG_FILE"] = str(conf)
            env["HOME"] = str(scratch)
            env["XDG_CACHE_HOME"] = str(scratch / ".cache")
            if cached:
                # The folder as fontconfig's cache holds it, then the strange file added
                # without the folder looking changed (a cache made before the file came, or
                # one that fontconfig could not make itself).
                subprocess.run(["fc-cache", "-f"], env=env, check=True, timeout=120,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                before = fonts.stat()
                write(fonts)
                os.utime(fonts, ns=(before.st_atime_ns, before.st_mtime_ns))
            else:
                write(fonts)
            cwd = scratch / "run"
            cwd.mkdir()
            status, seconds, peak = run(BINARY, cwd, env)
            print(f"{name}: status {status}, {seconds:.2f} s, peak {peak / 1024:.1f} MiB",
                  flush=True)
            self.assertEqual(status, 0, f"{name}: hung" if status is None else name)
            self.assertLess(peak, PEAK_LIMIT_KIB, f"{name}: peak memory")
            self.assertEqual(sorted(p.name for p in cwd.iterdir()),
                             ["a1.bmp", "a2.bmp", "ka1.bmp", "ka2.bmp"])


if __name__ == "__main__":
    BINARY, TEST_FONT = sys.argv[1], sys.argv[2]
    if len(sys.argv) == 5 and sys.argv[3] == "--address-limit":
        ADDRESS_LIMIT = int(sys.argv[4]) << 20
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[5 if ADDRESS_LIMIT else 3:])
