#!/usr/bin/python3
"""Fidelity comparison: the fidelity tool draws every character of charset.py in the horizontal
and the vertical-writing form, once cross-built under Wine and once on the stand-in, with the
same font; this prints per character and form whether the two drawings agree (black/white class
of every pixel at least 1 pixel from an edge) and fails when any disagrees.

  fidelity.py --exe fidelity.exe --native fidelity --work DIR
              --run PREFIX FONT FACE [--run PREFIX FONT FACE ...]

Each run uses the Wine prefix PREFIX (where FONT is installed) and, for the stand-in, a private
fontconfig setup naming only FONT; FACE is the family name the tool asks for.

A character FONT does not map (no cmap entry) is drawn with the font's missing-glyph shape on
both sides; its drawings must agree too, but they are reported as "not in the font" and left out
of the shares, which then speak only of the font's own glyphs.
"""

import argparse
import sys
from pathlib import Path

from fontTools.ttLib import TTFont

import charset
import drawings
import pairrun
import winerun
import workfolder


def run_both(args, prefix_path, font, face, work):
    points = [f"{cp:04X}" for cp in charset.all_code_points()]
    wine, native = pairrun.run_pair(
        pairrun.Reference(prefix_path), pairrun.StandIn.with_font(work / "native-fonts", font),
        (args.exe, args.native), [face, *points], work, "the fidelity tool",
        folders=("wine-cwd", "native-cwd"))
    return wine.cwd, native.cwd


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--run", nargs=3, action="append", required=True,
                        metavar=("PREFIX", "FONT", "FACE"))
    args = parser.parse_args()
    winerun.require_built(args.exe, args.native)

    work = workfolder.claim_or_exit(args.work)
    disagreements = []
    for index, (prefix_path, font, face) in enumerate(args.run):
        title = f"{face} from {Path(font).parent.name}/{Path(font).name}"
        print(f"== {title}", flush=True)
        wine_dir, native_dir = run_both(args, prefix_path, font, face,
                                         workfolder.entry_or_exit(work, f"run{index}"))
        with TTFont(font, lazy=True) as parsed:
            mapped = set(parsed.getBestCmap() or {})
        total, not_in_font = drawings.Agreement(), drawings.Agreement()
        for cp in charset.all_code_points():
            verdicts = []
            for form, label in (("h", "horizontal"), ("v", "vertical")):
                name = f"{form}-{cp:04X}.bmp"
                native = drawings.load(native_dir / name)
                wine = drawings.load(wine_dir / name)
                agreement = drawings.compare(native, wine)
                (total if cp in mapped else not_in_font).add(agreement)
                if agreement.interior_mismatch:
                    verdicts.append(f"{label} DISAGREES ({agreement.interior_mismatch} px)")
                    disagreements.append((title, cp, label, native, wine))
                else:
                    verdicts.append(f"{label} agrees")
            apart = "" if cp in mapped else "  (not in the font: missing-glyph shape)"
            print(f"  U+{cp:04X} {chr(cp)}  {charset.group_of(cp):36} {', '.join(verdicts)}"
                  f"{apart}")
        print(f"  drawings of characters in the font: {total.summary()}", flush=True)
        if not_in_font.pixels:
            missing = sum(cp not in mapped for cp in charset.all_code_points())
            print(f"  not in the font: {missing} characters, left out of the shares above "
                  f"({not_in_font.summary()})", flush=True)

    for title, cp, label, native, wine in disagreements:
        print(f"\n{title}: U+{cp:04X}, {label} form")
        print(drawings.side_by_side(native, wine, "stand-in", "Wine"))
    if disagreements:
        winerun.fail(f"{len(disagreements)} drawing(s) differ between Wine and the stand-in")
    print("PASS")


if __name__ == "__main__":
    sys.exit(winerun.exit_on_failure(main))
