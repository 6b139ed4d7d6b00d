#!/usr/bin/python3
"""Measures which features of a font a character drawn alone in the horizontal form goes
through, and which characters are drawn as their canonical decomposition: the fidelity tool draws
every measured code point (shaping_fonts.py) with one font per feature under the reference (Wine)
and classifies each of the reference's drawings as the character's own glyph, the feature's
substitute, or "more" (neither: more than one glyph); with --native the stand-in draws the same
and its drawings are compared with the reference's, pixel for pixel (by their hashes).

  shaping.py --exe fidelity.exe --work DIR [--native fidelity] [--feature NAME]...
             [--range FIRST-LAST]... [--write FILE] [--check FILE]

  --feature NAME  a feature of shaping_fonts.FEATURES or a variant of shaping_fonts (NAME@TAG,
                  NAME+fina) (repeatable; default all of them); "none", the font without GSUB,
                  is always measured
  --range R       hexadecimal code points FIRST-LAST (repeatable; default every measured one)
  --write FILE    write the reference's classes as the table the stand-in is built from
  --check FILE    compare the reference's classes with FILE

The table: comment lines (#), then one line per range, "FIRST LAST WHAT", hexadecimal,
inclusive, in order; WHAT is the features, separated by commas, that substitute the character,
then "+decomposed" when the character is drawn as its canonical decomposition where one of them
is in the font, then "@latn" when they are looked up in the Latin script rather than the
character's own, then for the Arabic shaper's characters "|" and the features that substitute
them in a font that also has a 'fina'; or "apart" for characters drawn as more than one glyph
by a font without a GSUB table (the stand-in draws them as the first character of their
decomposition and their own glyph). Code points not listed go through no feature.
The table is made from every font measured.

Exit status: 0 when everything compared agrees, 1 when the stand-in differs from the reference
or the reference from the file, 2 when a run could not be made.
"""

import sys
from pathlib import Path

import range_table
import shaping_fonts
import winerun
import workfolder

HEIGHT = 24  # every edge of the F and the box on a pixel's edge
RESTARTS = 20
RUN_TIMEOUT = 900


def run_hashes(command, face, points, cwd, env, under_wine=False):
    """{code point: drawing hash} of the fidelity tool over `points` plus OWN and BOX; a run that
    stops partway is run again after the character it stopped at ("failed"), and under Wine one
    that stops without a reason from that character (winerun.run_with_restarts)."""
    def over(todo):
        listing = cwd / "points.txt"
        listing.write_text(" ".join(f"{c:04X}" for c in todo) + "\n")
        status, out, err = winerun.run_or_time_out([*command, "--code-points", listing.name, face],
                                                   cwd, env, RUN_TIMEOUT)
        hashes = {}
        for line in out.decode(errors="replace").splitlines():
            parts = line.split()
            if len(parts) == 5 and parts[0] == "h":
                hashes[int(parts[3], 16)] = parts[4]
        return status, hashes, err

    return winerun.run_with_restarts(
        over, [shaping_fonts.OWN, shaping_fonts.BOX] + list(points), RESTARTS,
        ended=lambda status, err: f"the fidelity tool ended with status {status}",
        stopped=lambda left: f"the fidelity tool stopped {RESTARTS + 1} times",
        explained=winerun.said_why if under_wine else None)


def classify(hashes):
    own, box = hashes[shaping_fonts.OWN], hashes[shaping_fonts.BOX]
    if own in ("failed", box):
        raise RuntimeError("the font's own glyph and its substitute do not draw apart")
    return {c: "own" if h == own else "substituted" if h == box else "more"
            for c, h in hashes.items() if c not in (shaping_fonts.OWN, shaping_fonts.BOX)}


def table_of(classes):
    """{code point: WHAT} from {feature: {code point: class}}."""
    table = {}
    points = set().union(*(set(c) for c in classes.values()))
    for c in sorted(points):
        if classes.get("none", {}).get(c, "own") != "own":
            table[c] = "apart"
            continue
        features = sorted(f for f, cls in classes.items()
                          if f in shaping_fonts.FEATURES and cls.get(c) in ("substituted", "more"))
        if not features:
            continue
        more = any(classes[f].get(c) == "more" for f in features)
        latin = any(classes[v].get(c) != "own" for v in classes if v.endswith("@latn"))
        # The Arabic shaper's characters (rlig) in a font with a 'fina': the features that
        # substitute them then.
        with_fina = sorted(v.split("+")[0] for v in classes if v.endswith("+fina")
                           and classes[v].get(c) != "own") if "rlig" in features else []
        table[c] = (",".join(features) + ("+decomposed" if more else "")
                    + ("@latn" if latin else "") + ("|" + ",".join(with_fina) if with_fina else ""))
    return table


def write_table(path, table):
    header = [
        "# Which features of a font a character drawn alone in the horizontal form goes through,",
        "# as the reference draws it: measured by tests/wine/shaping.py (fonts of",
        "# tests/wine/shaping_fonts.py, one feature each, cell height 24).",
        "# FIRST LAST FEATURES[+decomposed] | apart: inclusive ranges in hexadecimal, in order;",
        "# code points not listed go through none.",
    ]
    return range_table.write(path, header, table)


def main():
    parser = range_table.measurement_arguments(__doc__)
    variants = (list(shaping_fonts.FEATURES) + list(shaping_fonts.SCRIPT_VARIANTS)
                + list(shaping_fonts.ARABIC_VARIANTS))
    parser.add_argument("--feature", action="append", choices=variants + ["none"])
    args = parser.parse_args()
    measured = set(shaping_fonts.code_points())
    points = [c for c in range_table.asked_points(args) if c in measured]
    # The font without GSUB always: what it draws as more than one glyph is counted apart.
    features = ["none"] + [f for f in args.feature or variants if f != "none"]
    work = workfolder.claim_or_exit(args.work, names=("fonts", "cwd"))
    fonts = []
    for feature in features:
        font = work / "fonts" / (feature.replace("@", "-").replace("+", "-") + ".ttf")
        font.parent.mkdir(exist_ok=True)
        shaping_fonts.build(str(font), feature)
        fonts.append(font)
    prefix = winerun.Prefix(workfolder.entry_or_exit(work, "prefix"))
    prefix.create(fonts)
    conf = winerun.write_fonts_conf(workfolder.entry_or_exit(work, "fontconfig"),
                                    [work / "fonts"])
    cwd = work / "cwd"
    cwd.mkdir()
    options = ["--height", str(HEIGHT), "--horizontal-only", "--hash", "--no-files"]
    reference, drawn, standin = {}, {}, {}
    try:
        for feature in features:
            face = shaping_fonts.family(feature)
            drawn[feature] = run_hashes(["wine", str(Path(args.exe).resolve()), *options], face,
                                        points, cwd, prefix.env(), under_wine=True)
            reference[feature] = classify(drawn[feature])
            if args.native:
                standin[feature] = run_hashes([str(Path(args.native).resolve()), *options],
                                              face, points, cwd, winerun.native_env(conf))
    except RuntimeError as error:
        winerun.fail(str(error))
    finally:
        prefix.kill()

    failed = False
    for feature in features:
        changed = sorted(c for c, cls in reference[feature].items() if cls != "own")
        print(f"{feature}: the reference draws {len(changed)} of {len(points)} other than "
              f"their own glyph" + (f": {range_table.spans(changed)}" if changed else ""),
              flush=True)
        if feature in standin:
            # The drawings themselves are compared, not their classes.
            differ = sorted(c for c in points if standin[feature][c] != drawn[feature][c])
            print(f"    the stand-in: {len(points) - len(differ)} of {len(points)} agree"
                  + (f"; {len(differ)} differ: {range_table.spans(differ)}" if differ else ""))
            failed = failed or bool(differ)
    table = table_of(reference)
    if args.write:
        print(f"wrote {write_table(args.write, table)} ranges to {args.write}")
    if args.check:
        stored = range_table.read(args.check, what="WHAT")
        differ = [c for c in points if stored.get(c) != table.get(c)]
        print(range_table.agreement(f"the reference against {args.check}", points, differ))
        failed = failed or bool(differ)
    return range_table.verdict(failed)


if __name__ == "__main__":
    sys.exit(winerun.exit_on_failure(main))
