#!/usr/bin/python3
"""Peer run: the same program sources built for Windows and run under Wine, and built on the
stand-in and run natively, with the same font installed. Both runs start in a fresh working
directory.

  peer_run.py --prefix DIR --exe Morvanteline.exe --native Morvanteline --font F --work DIR
      [--same-outcome]

Without --same-outcome both runs must end with status 0 and write the four files; every probe
of the check table must read the same colour in both drawings; the shares of pixels of identical
colour and of identical black/white class over the four drawings are printed, and every pixel at
least 1 pixel from an edge must have the same class.

With --same-outcome (a font for which the check fails) both runs must end with the same status,
the same bytes on standard error and standard output and the same set of files; the drawings
that both wrote are compared as above.
"""

import argparse
import sys
from pathlib import Path

import drawings
import pairrun
import winerun
import workfolder

FILES = ["a1.bmp", "ka1.bmp", "a2.bmp", "ka2.bmp"]
# The probes of the check table: file, (x, y), expected colour.
PROBES = {
    "a1.bmp": [((7, 7), "white"), ((7, 20), "black"), ((20, 7), "white"), ((20, 20), "white")],
    "ka1.bmp": [((8, 14), "white"), ((14, 7), "white"), ((14, 25), "black"), ((24, 14), "white")],
    "a2.bmp": [((7, 7), "white"), ((7, 20), "black"), ((20, 7), "white"), ((20, 20), "white")],
    "ka2.bmp": [((8, 14), "white"), ((14, 7), "white"), ((14, 25), "white"), ((24, 14), "black")],
}
COLOURS = {(255, 255, 255): "white", (0, 0, 0): "black"}


def describe(status, out, err, files):
    return (
        f"status {status}, {len(out)} bytes on standard output, standard error {err!r}, "
        f"files {sorted(files)}"
    )


def compare_drawings(wine_dir, native_dir, names):
    """Prints the probes and the agreement figures; returns the number of faults found."""
    faults = 0
    total = drawings.Agreement()
    for name in names:
        wine_rows = drawings.load(Path(wine_dir) / name)
        native_rows = drawings.load(Path(native_dir) / name)
        for (x, y), expected in PROBES[name]:
            w, n = wine_rows[y][x], native_rows[y][x]
            verdict = "agree" if w == n else "DISAGREE"
            print(
                f"  {name:8} probe ({x:2}, {y:2}) expects {expected}: Wine "
                f"{COLOURS.get(w, w)}, stand-in {COLOURS.get(n, n)}: {verdict}"
            )
            faults += w != n
        agreement = drawings.compare(native_rows, wine_rows)
        total.add(agreement)
        print(f"  {name:8} {agreement.summary()}")
        if agreement.interior_mismatch:
            faults += 1
            print(drawings.side_by_side(native_rows, wine_rows, "stand-in", "Wine"))
    print(f"over {len(names)} drawings: {total.summary()}", flush=True)
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--font", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--same-outcome", action="store_true")
    args = parser.parse_args()

    winerun.require_built(args.exe, args.native, args.font)

    work = workfolder.claim_or_exit(args.work, names=("wine-cwd", "native-cwd", "native-fonts"))
    wine_run, native_run = pairrun.run_pair(
        pairrun.Reference(args.prefix), pairrun.StandIn.with_font(work / "native-fonts", args.font),
        (args.exe, args.native), [], work, "the check", must_succeed=False,
        folders=("wine-cwd", "native-cwd"))
    wine_dir, native_dir = wine_run.cwd, native_run.cwd
    wine, native = wine_run.ended(), native_run.ended()
    wine_files, native_files = wine_run.files(), native_run.files()
    print(f"Wine:     {describe(*wine, wine_files)}")
    print(f"stand-in: {describe(*native, native_files)}", flush=True)

    faults = 0
    if args.same_outcome:
        if wine != native:
            print("FAIL: the two runs end differently (status, standard output or error)")
            faults += 1
        if wine_files != native_files:
            print("FAIL: the two runs wrote different files")
            faults += 1
        common = [name for name in FILES if name in wine_files and name in native_files]
    else:
        for who, (status, out, err), files in (("Wine", wine, wine_files),
                                                ("stand-in", native, native_files)):
            if status != 0 or out or err or files != set(FILES):
                print(f"FAIL: the {who} run must end with status 0, print nothing and write "
                      f"exactly {FILES}")
                faults += 1
        common = [name for name in FILES if name in wine_files and name in native_files]
    faults += compare_drawings(wine_dir, native_dir, common)
    if faults:
        winerun.fail(f"{faults} disagreement(s) between Wine and the stand-in")
    print("PASS")


if __name__ == "__main__":
    sys.exit(winerun.exit_on_failure(main))
