#!/usr/bin/python3
"""Fonts crafted to ask for unbounded work or memory (tests/wine/crafted_gsub.py), each installed
as the only "Morvanteline": the check must end with the verdict given, within 10 seconds (a hang
is killed) and under 256 MiB of peak memory.

  crafted_fonts_test.py CHECK_BINARY [--address-limit MIB]
"""

import os
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "wine"))
sys.path.insert(0, str(HERE))
import crafted_gsub  # noqa: E402
import stress_fonts_test as stress  # noqa: E402

PEAK_LIMIT_KIB = 256 * 1024
BINARY = None

# (font, the check's status). Every font keeps the test font's A and KA: the crafted work finds
# nothing to substitute in A or KA, or, for repeated-then-ka, is cut off by the budget before the
# lookup that would substitute KA, which is then drawn as its own glyph.
EXPECTED = {
    "repeated-lookup-1": 0,
    "repeated-lookup-1000": 0,
    "repeated-then-ka": 0,
    "many-glyphs": 0,
    "sparse": 0,
}


class CraftedFontsTest(unittest.TestCase):
    def test_each_font_ends_in_bounds(self):
        fonts = crafted_gsub.fonts()
        self.assertEqual(sorted(fonts) + ["sparse"], sorted(EXPECTED))
        for name, status in EXPECTED.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                scratch = Path(scratch)
                folder = scratch / "fonts"
                folder.mkdir()
                if name == "sparse":
                    crafted_gsub.write_sparse(folder / "Morvanteline.ttf")
                    self.assertLess(os.stat(folder / "Morvanteline.ttf").st_blocks * 512, 1 << 20)
                else:
                    (folder / "Morvanteline.ttf").write_bytes(fonts[name])
                conf = stress.fonts_conf(scratch, folder, "")
                env = {k: v for k, v in os.environ.items() if not k.startswith("FONTCONFIG_")}
                env["FONTCONFIG_FILE"] = str(conf)
                env["HOME"] = str(scratch)
                env["XDG_CACHE_HOME"] = str(scratch / "cache")
                cwd = scratch / "run"
                cwd.mkdir()
                # fontconfig's FreeType maps a font file whole to read it: the sparse file's
                # 3.5 GB need room in the address space, and reading its tables whole (10.5 GB)
                # must still not fit.
                limit = stress.ADDRESS_LIMIT
                if name == "sparse" and limit is not None:
                    stress.ADDRESS_LIMIT = max(limit, 6 << 30)
                try:
                    got, seconds, peak = stress.run(BINARY, cwd, env)
                finally:
                    stress.ADDRESS_LIMIT = limit
                print(f"{name}: status {got}, {seconds:.2f} s, peak {peak / 1024:.1f} MiB",
                      flush=True)
                self.assertIsNotNone(got, f"{name}: hung")
                self.assertEqual(got, status, name)
                self.assertLess(peak, PEAK_LIMIT_KIB, f"{name}: peak memory")


if __name__ == "__main__":
    BINARY = sys.argv[1]
    if len(sys.argv) == 4 and sys.argv[2] == "--address-limit":
        stress.ADDRESS_LIMIT = int(sys.argv[3]) << 20
    unittest.main(argv=[sys.argv[0], "-v"])
