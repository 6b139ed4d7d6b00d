#!/usr/bin/python3
"""The repertoire run end to end under Wine, on the test fonts:

- the test font on both sides: every drawing of every character it maps (A and KA here) is
  compared by its hash, and is identical, in both forms at each height;
- the reference with the test font and the stand-in with the second test font (also
  "Morvanteline", its vertical form drawing KA as the horizontal one) under one family name: the
  vertical KA, and only it, differs; the second, short run draws it again to files on both sides,
  and the files give the hashes the first run printed (the drawing program's hash and this
  tool's hash of the file agree, on the reference and on the stand-in), --show prints it side
  by side, a picture of each of its four drawings is made (difference_pictures.py) and the
  character is grouped as Hiragana. The font's folder is removed after it.

  repertoire_wine.py --wine-fidelity fidelity.exe --native-fidelity fidelity --work DIR
                     --font Morvanteline.ttf --second-font second/Morvanteline.ttf
"""

import argparse
import io
import sys
from pathlib import Path

import corpus_fonts
import difference_pictures
import repertoire as rep
import winerun
import workfolder


def check(condition, message):
    if not condition:
        print(f"FAIL: {message}", file=sys.stderr, flush=True)
        sys.exit(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--wine-fidelity", "--native-fidelity", "--work", "--font", "--second-font"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    work = workfolder.claim_or_exit(
        args.work, names=["font", "second", "template", "same", "other", "pictures"])
    options = argparse.Namespace(wine_fidelity=args.wine_fidelity,
                                 native_fidelity=args.native_fidelity, heights=[16, 30],
                                 colours=["000000:FFFFFF", "1E5AC8:FAF0BE"], mono=False,
                                 max_restarts=2, keep=False, show=0)
    pictures = difference_pictures.Pictures(work / "pictures")
    ranges = [(0x20, 0x7E), (0x3040, 0x309F)]
    font = rep.prepare(corpus_fonts.FontSource(Path(args.font), 0), work / "font" / "fonts",
                       ranges)
    second = rep.prepare(corpus_fonts.FontSource(Path(args.second_font), 0),
                         work / "second" / "fonts", ranges)
    check(font.draw == [0x41, 0x304B] and font.forms == ["h", "v"],
          f"the test font should map A and KA and have the vertical form: {font.draw}")
    template = winerun.Prefix.template(work / "template")

    same = rep.measure(options, template.path, work / "same", font, pictures=pictures)
    out = io.StringIO()
    rep.print_font(same, out, same.pop("shown"), show=1)
    print(out.getvalue(), end="")
    check("   no drawing differs" in out.getvalue().splitlines(), "--show without a difference")
    check(same["pictures"] == [], f"pictures without a difference: {same['pictures']}")
    for name, counts in same["counts"].items():
        check(counts == {"drawings": 2, "identical": 2, "differing": 0, "not_compared": 0,
                         "blank_on_both_sides": 0},
              f"the same font on both sides, {name}: {counts}")
    check(len(same["counts"]) == 2 * 2 * 2, f"forms x heights x colours: {same['counts']}")
    check(same["processes"] == {"native": 1, "wine": 1}, f"processes: {same['processes']}")

    options.show = 3
    other = rep.measure(options, template.path, work / "other", font,
                        stand_in_copy=second.private, pictures=pictures)
    check(not (work / "other").exists(), "the font's folder should be removed after it")
    out = io.StringIO()
    shown = other.pop("shown")
    rep.print_font(other, out, shown, show=3)
    print(out.getvalue(), end="")
    check(len(shown) == 3 and shown[0][0].startswith("U+304B \u304b vertical height 16")
          and "   -- " + shown[0][0] in out.getvalue() and "no drawing differs" not in
          out.getvalue(), f"--show 3 should print the first three differing drawings: {shown}")
    keys = sorted(tuple(d["key"]) for d in other["differing"])
    check(keys == [("v", h, p.replace(":", "-"), 0x304B) for h in (16, 30)
                   for p in ("000000:FFFFFF", "1E5AC8:FAF0BE")],
          f"only the vertical KA should differ: {keys}")
    for entry in other["differing"]:
        check(entry["redrawn"] and entry["same_hashes_as_first_run"],
              f"the second run's files should give the first run's hashes: {entry}")
        check(entry["pixels_differing"] > 0 and not entry["same_classes"],
              f"a turned and an upright KA differ in their pixels: {entry}")
    check(other["differing_groups"]["v"] == [{"block": "Hiragana", "script": "Hiragana",
                                              "characters": 1, "code_points": "304B"}]
          and other["differing_groups"]["h"] == [],
          f"groups: {other['differing_groups']}")
    check(len(other["pictures"]) == 4 and all(Path(p).is_file() for p in other["pictures"]),
          f"pictures: {other['pictures']}")
    page = pictures.write_page(["total"]).read_text()
    check(page.count("<img ") == 4 and "U+304B \u304b vertical height 30 colours "
          "1E5AC8:FAF0BE" in page and "No drawing differs." in page, "the pictures' page")
    template.kill()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(winerun.exit_on_failure(main))
