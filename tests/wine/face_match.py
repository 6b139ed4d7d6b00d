#!/usr/bin/python3
"""Which font answers to "Morvanteline": for every variant of face_variants.py, the check and the
fidelity tool run under Wine (a copy of one booted prefix with the variant's fonts installed) and
on the stand-in (a private fontconfig setup naming only those fonts); both must end with the same
status and report, write the same files, and draw the same (black/white class of every pixel
at least 1 pixel from an edge) wherever a font draws.

  face_match.py --base PREFIX --exe Morvanteline.exe --native Morvanteline
                --fidelity-exe fidelity.exe --fidelity fidelity --work DIR [--measure] [NAME...]

PREFIX is a booted prefix with no font installed (winerun.py setup PREFIX). With --measure the
table of what each side drew is printed and nothing fails.
"""

import argparse
import sys
from pathlib import Path

import drawings
import face_variants
import pairrun
import winerun
import workfolder

FILES = ["a1.bmp", "ka1.bmp", "a2.bmp", "ka2.bmp"]
# Variants where the two sides are known to draw differently; only the status must agree.
DEVIATIONS = {
    "glyf-short": "KA's outline lies past the table's end: Wine draws the missing-glyph box, the "
                  "stand-in nothing",
}
POINTS = ["0041", "304B"]
DRAWINGS = [f"{form}-{cp}.bmp" for form in ("h", "v") for cp in POINTS]


# The other face's family: the stand-in's fontconfig setup names it as its default face (as a
# system's configuration names its default face; the platform, asked for a name no font answers
# to, takes the family that sorts first, which the other face's is).
OTHER_FAMILY = "Abelline"


def install(prefix, fonts):
    for i, font in enumerate(fonts):
        prefix.install_font(font, f"Font {i} (TrueType)")


def outcome(run):
    return run.status, run.out, run.err, sorted(run.files())


def run_side(work, side, exe, fidelity):
    """The check, then the fidelity tool, on one side (pairrun.Reference or StandIn)."""
    check_dir = work / "check"
    check = outcome(pairrun.run_side(side, exe, [], check_dir, "the check", must_succeed=False))
    if check[0] not in (0, 3) and not check[3]:
        # The program did not start (a fresh prefix's first run now and then): once more, in a
        # folder of its own and within the same time limit.
        check_dir = work / "check-again"
        check = outcome(pairrun.run_side(side, exe, [], check_dir, "the check",
                                         must_succeed=False))
    draw_dir = work / "draw"
    draw = outcome(pairrun.run_side(side, fidelity, ["Morvanteline", *POINTS], draw_dir,
                                    "the fidelity tool", must_succeed=False))
    pictures = {name: drawings.load(draw_dir / name) for name in DRAWINGS
                if (draw_dir / name).exists()}
    return check, draw, pictures, check_dir


def summary(check):
    status, _, err, files = check
    line = err.decode(errors="replace").strip().splitlines()
    return f"{status} {line[0][len('Assertion failed: '):] if line else ''} [{len(files)}]"


def same(a, b):
    return a is not None and b is not None and not drawings.compare(a, b).interior_mismatch


def label(pictures, references):
    """Which known font each of the four drawings looks like."""
    marks = []
    for name in DRAWINGS:
        found = "?"
        for mark, ref in references.items():
            if same(pictures.get(name), ref.get(name)):
                found = mark
                break
        marks.append(found)
    return "".join(marks)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--base", "--exe", "--native", "--fidelity-exe", "--fidelity", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    base = Path(args.base).resolve()
    if not (base / "ready").exists():
        winerun.fail(f"no booted prefix at {base}")
    work = workfolder.claim_or_exit(args.work)

    all_variants = face_variants.variants()
    names = args.names or list(all_variants)
    # References for the table: the working font, its upright copy, and the other face alone.
    references = {}
    faults = []
    other = ("q.ttf", face_variants.other_face())
    for name in ["plain", "dup-ref-upright", "other"] + [n for n in names if n != "plain"]:
        if name == "dup-ref-upright":
            files = [("x.ttf", face_variants.upright())]
        elif name == "other":
            files = []
        else:
            files = all_variants[name]
        # Another family beside: the face drawn when nothing answers to the name.
        files = files + [other]
        here = workfolder.entry_or_exit(work, name)
        font_dir = here / "fonts"
        font_dir.mkdir(parents=True)
        fonts = []
        for file_name, data in files:
            (font_dir / file_name).write_bytes(data)
            fonts.append(font_dir / file_name)

        prefix = winerun.copy_prefix(base, here / "prefix")
        try:
            install(prefix, fonts)
            wine = run_side(here / "wine", pairrun.Reference(prefix), args.exe,
                            args.fidelity_exe)
        finally:
            prefix.remove()
        stand_in = pairrun.StandIn.with_font_dirs(here / "fontconfig", [font_dir], OTHER_FAMILY)
        native = run_side(here / "native", stand_in, args.native, args.fidelity)
        if name in ("plain", "dup-ref-upright", "other"):
            references[{"plain": "M", "dup-ref-upright": "U", "other": "S"}[name]] = wine[2]
            if name != "plain" or "plain" not in names:
                continue
        wine_marks, native_marks = label(wine[2], references), label(native[2], references)
        print(f"{name:28} Wine {summary(wine[0]):40} {wine_marks}   "
              f"stand-in {summary(native[0]):40} {native_marks}", flush=True)
        deviation = DEVIATIONS.get(name)
        if deviation:
            print(f"{'':28} known difference: {deviation}")
            if wine[0][0] != native[0][0]:
                faults.append(f"{name}: the check ends with status {wine[0][0]} under Wine, "
                              f"{native[0][0]} on the stand-in")
            continue
        if wine[0] != native[0]:
            faults.append(f"{name}: the check ends differently: Wine {summary(wine[0])}, "
                          f"stand-in {summary(native[0])}")
        for file_name in wine[0][3]:
            if file_name in native[0][3] and not same(drawings.load(wine[3] / file_name),
                                                      drawings.load(native[3] / file_name)):
                faults.append(f"{name}: the check's {file_name} differs")
        if wine[1][0] != native[1][0]:
            faults.append(f"{name}: the fidelity tool ends with {wine[1][0]} under Wine, "
                          f"{native[1][0]} on the stand-in")
        for picture in DRAWINGS:
            drawn = (wine[2].get(picture), native[2].get(picture))
            if drawn != (None, None) and not same(*drawn):
                faults.append(f"{name}: {picture} differs")
    if args.measure:
        return 0
    for fault in faults:
        print(f"FAIL: {fault}")
    if faults:
        winerun.fail(f"{len(faults)} disagreement(s) between Wine and the stand-in")
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(winerun.exit_on_failure(main))
