#!/usr/bin/python3
"""Measures which characters the vertical-writing form turns a quarter turn: the turning tool
(turning.cpp) draws every code point of the Basic Multilingual Plane (surrogates and U+0000 left
out) with the fonts of turning_fonts.py, in both forms, under the reference (Wine) and, with
--native, on the stand-in, and classifies each vertical drawing as turned or unturned.

  turning.py --exe turning.exe --work DIR [--native turning] [--variant NAME]...
             [--height H]... [--grey] [--range FIRST-LAST]... [--write FILE] [--check FILE]

  --variant NAME  a font of turning_fonts.py (repeatable; default every one); a font of code
                  points beyond the first plane is measured over those
  --height H      cell height (repeatable; default 24, where every edge of the glyph is on a
                  pixel's edge)
  --grey          draw with grey (the classes then allow a few pixels of difference)
  --range R       hexadecimal code points FIRST-LAST (repeatable; default the whole plane)
  --write FILE    write the reference's classes of the first variant and height as ranges
  --check FILE    compare the reference's classes of the first variant and height with FILE

Prints, per font and height, how many characters the reference turns and leaves unturned, the
ranges in which a font differs from the first one (a character a font substitutes through
'vert' or 'vrt2' is counted apart), and with --native the ranges in which the stand-in differs
from the reference; each run's classes are kept in DIR/classes. A drawing that is neither the
horizontal one nor that turned (the reference draws a character as two glyphs) is listed apart
and takes the class of its neighbours in the written file.

The file: comment lines (#), then one line per range, "FIRST LAST CLASS", hexadecimal,
inclusive, in order, CLASS "turned" or "unturned"; the build makes the stand-in's table from it
(src/platform/standin/generator/turning_table.cpp).

Exit status: 0 when everything compared agrees, 1 when the stand-in differs from the reference
or the reference from the file, 2 when a run could not be made.
"""

import sys
from pathlib import Path

import range_table
import turning_fonts
import winerun
import workfolder

CLASSES = ("turned", "unturned")
RESTARTS = 20  # runs that stop partway are restarted after the character they stopped at
RUN_TIMEOUT = 900


def parse(stdout):
    """The tool's lines as {code point: class}, the class with its details."""
    found = {}
    for line in stdout.decode(errors="replace").splitlines():
        parts = line.strip().split(None, 1)
        if len(parts) == 2:
            try:
                found[int(parts[0], 16)] = parts[1]
            except ValueError:
                continue
    return found


def measure(run, points, under_wine=False):
    """Runs the tool over the points with `run(arguments) -> (status, stdout, stderr)`; a run that
    stops partway is run again from the character after the one it stopped at, which is recorded
    as "failed" (winerun.run_with_restarts), and under Wine one that stops without a reason from
    that character. Returns {code point: class}."""
    def over(todo):
        ranges = range_table.runs(dict.fromkeys(todo))
        status, out, err = run([f"{a:04X}-{b:04X}" for a, b, _ in ranges])
        return status, parse(out), err

    def restarted(point, status):
        print(f"    the run stopped at U+{point:04X} (status {status}); going on after it",
              flush=True)

    return winerun.run_with_restarts(
        over, points, RESTARTS,
        ended=lambda status, err: (f"the turning tool ended with status {status}: "
                                   f"{err.decode(errors='replace')[:500]}"),
        stopped=lambda left: (f"the turning tool stopped {RESTARTS + 1} times; left: "
                              f"{range_table.spans(left)}"),
        on_restart=restarted, explained=winerun.said_why if under_wine else None)


def save(path, classes):
    """One line per code point, as the tool printed it."""
    path.parent.mkdir(exist_ok=True)
    path.write_text("".join(f"{c:04X} {cls}\n" for c, cls in sorted(classes.items())))


def simple(cls):
    """turned, unturned or the whole class text for anything else."""
    if cls in ("turned", "turned~"):
        return "turned"
    if cls in ("unturned", "unturned~"):
        return "unturned"
    return cls


def read_table(path):
    try:
        return range_table.read(path, what="CLASS", values=CLASSES)
    except range_table.Malformed as error:
        winerun.fail(str(error))


def write_table(path, classes, variant, heights, grey):
    """The classes as ranges; a drawing that is neither form takes its neighbours' class."""
    points = sorted(classes)
    filled = dict(classes)
    inferred = []
    for i, c in enumerate(points):
        if filled[c] in CLASSES:
            continue
        before = next((filled[p] for p in reversed(points[:i]) if filled[p] in CLASSES), None)
        after = next((classes[p] for p in points[i + 1:] if classes[p] in CLASSES), None)
        if before is None or before != after:
            winerun.fail(f"U+{c:04X} ({classes[c]}): its neighbours do not agree")
        filled[c] = before
        inferred.append(c)
    header = [
        "# Which characters the vertical-writing form turns a quarter turn, as the reference draws",
        "# them: measured by tests/wine/turning.py (fonts of tests/wine/turning_fonts.py, variant",
        f"# \"{variant}\", cell height {', '.join(map(str, heights))}"
        f"{', grey' if grey else ', black and white'}).",
        "# FIRST LAST CLASS: inclusive ranges of code points in hexadecimal, in order; U+0000 and",
        "# the surrogates are not drawn and not listed.",
    ]
    if inferred:
        header.append("# Drawn by the reference as two glyphs, given their neighbours' class: "
                      + range_table.spans(inferred, limit=50) + ".")
    return range_table.write(path, header, filled)


def main():
    parser = range_table.measurement_arguments(__doc__)
    parser.add_argument("--variant", action="append", choices=list(turning_fonts.VARIANTS))
    parser.add_argument("--height", action="append", type=int)
    parser.add_argument("--grey", action="store_true")
    args = parser.parse_args()
    plane = range_table.asked_points(args)
    variants = args.variant or list(turning_fonts.VARIANTS)
    heights = args.height or [24]
    # Everything made here is recorded, so that the next run removes it and nothing else.
    work = workfolder.claim_or_exit(args.work, names=("fonts", "cwd", "classes"))

    # The fonts with a CJK code page share one prefix and one font folder; a font without one
    # is installed alone, since another font with one would stand in for its vertical form.
    fonts = {}
    groups = {}
    for variant in variants:
        font = work / "fonts" / variant / f"{variant}.ttf"
        font.parent.mkdir(parents=True)
        turning_fonts.build(str(font), variant)
        fonts[variant] = font
        group = "cjk" if turning_fonts.VARIANTS[variant][1] & ~turning_fonts.LATIN1 else variant
        groups.setdefault(group, []).append(variant)
    prefixes = {}
    confs = {}
    for group, members in groups.items():
        prefix = winerun.Prefix(workfolder.entry_or_exit(work, f"prefix-{group}"))
        prefix.create([fonts[v] for v in members])
        prefixes[group] = prefix
        conf_dir = workfolder.entry_or_exit(work, f"fontconfig-{group}")
        confs[group] = winerun.write_fonts_conf(conf_dir,
                                                [fonts[v].parent for v in members])
    group_of = {v: g for g, members in groups.items() for v in members}

    options = ["--grey"] if args.grey else []
    cwd = work / "cwd"
    cwd.mkdir()
    reference = {}
    standin = {}
    try:
        for variant in variants:
            face = turning_fonts.family(variant)
            prefix = prefixes[group_of[variant]]
            # A font beyond the first plane is measured over its own code points.
            points = turning_fonts.code_points(variant) if variant in turning_fonts.BEYOND \
                else plane
            for height in heights:
                tool_options = [*options, "--height", str(height), face]

                def wine_run(ranges):
                    return winerun.run_or_time_out(["wine", str(Path(args.exe).resolve()),
                                                    *tool_options, *ranges], cwd, prefix.env(),
                                                   RUN_TIMEOUT)

                reference[variant, height] = measure(wine_run, points, under_wine=True)
                save(work / "classes" / f"{variant}-{height}-reference.txt",
                     reference[variant, height])
                if args.native:
                    env = winerun.native_env(confs[group_of[variant]])

                    def native_run(ranges):
                        return winerun.run_or_time_out([str(Path(args.native).resolve()),
                                                        *tool_options, *ranges], cwd, env,
                                                       RUN_TIMEOUT)

                    standin[variant, height] = measure(native_run, points)
                    save(work / "classes" / f"{variant}-{height}-stand-in.txt",
                         standin[variant, height])
    finally:
        for prefix in prefixes.values():
            prefix.kill()

    failed = report(reference, standin, variants, heights)
    base = reference[variants[0], heights[0]]
    if args.write:
        count = write_table(args.write, {c: simple(v) for c, v in base.items()}, variants[0],
                            heights[:1], args.grey)
        print(f"wrote {count} ranges to {args.write}")
    if args.check:
        table = read_table(args.check)
        differing = [c for c in plane if simple(base[c]) in CLASSES and
                     table.get(c) != simple(base[c])]
        print(range_table.agreement(f"the reference against {args.check}", plane, differing))
        failed = failed or bool(differing)
    return range_table.verdict(failed)


def report(reference, standin, variants, heights):
    base_key = (variants[0], heights[0])
    base = reference[base_key]
    failed = False
    for key, classes in reference.items():
        variant, height = key
        counts = {}
        for cls in classes.values():
            counts[simple(cls)] = counts.get(simple(cls), 0) + 1
        print(f"{variant}, height {height}: the reference "
              + ", ".join(f"{n} {cls}" for cls, n in sorted(counts.items())), flush=True)
        odd = sorted(c for c, cls in classes.items() if simple(cls) not in CLASSES)
        for c in odd if len(odd) <= 8 else []:
            print(f"    U+{c:04X}: {classes[c]}")
        if len(odd) > 8:
            print(f"    … {len(odd)} neither turned nor unturned: {range_table.spans(odd)}")
        if key != base_key:
            substituted = set(turning_fonts.SUBSTITUTED) if turning_fonts.VARIANTS[variant][4] \
                else set()
            differ = [c for c in classes if c not in substituted and
                      simple(classes[c]) in CLASSES and simple(base.get(c, "")) in CLASSES and
                      simple(classes[c]) != simple(base[c])]
            print(f"    against {base_key[0]}, height {base_key[1]}: "
                  + (f"{len(differ)} differ: {range_table.spans(differ)}" if differ
                     else "the same"))
            if substituted:
                turned = sorted(c for c in substituted if c in classes and
                                simple(classes[c]) == "turned")
                print(f"    substituted through the vertical feature: {len(turned)} of "
                      f"{len([c for c in substituted if c in classes])} turned")
        if key in standin:
            mine = standin[key]
            # A drawing of two glyphs ("other") is not compared; a blank one is.
            apart = [c for c in odd if classes[c].startswith("other")]
            differ = [c for c in classes if not classes[c].startswith("other") and
                      simple(mine.get(c, "")) != simple(classes[c])]
            print(f"    the stand-in: {len(classes) - len(differ) - len(apart)} of {len(classes)} "
                  "agree" + (f", {len(apart)} drawn as two glyphs not compared" if apart else "")
                  + (f"; {len(differ)} differ: {range_table.spans(differ)}" if differ else ""))
            for c in differ[:3]:
                print(f"    U+{c:04X}: reference {classes[c]}, stand-in {mine.get(c)}")
            failed = failed or bool(differ)
    return failed


if __name__ == "__main__":
    sys.exit(winerun.exit_on_failure(main))
