#!/usr/bin/python3
"""Sizes and placement, reference against stand-in: for every font, the fidelity tool prints the
text metrics (ascent, descent, height, internal and external leading) and draws characters at
every height, cell heights and em heights (negative), under Wine and on the stand-in; this prints
per font the heights whose metrics differ (reference, then stand-in) and the drawings that are
not identical.

  size_probe.py --exe fidelity.exe --native fidelity --work DIR [--heights 5-72]
                [--forms h|hv] [--show N] [--points HEX,...] FONT...

The fonts are installed together in one fresh Wine prefix under their own family names; the
stand-in sees one font at a time. Characters a font does not map are left out of the drawings'
figures and counted apart.
"""

import argparse
import sys
from pathlib import Path

from fontTools.ttLib import TTFont

import drawings
import pairrun
import winerun
import workfolder

DEFAULT_POINTS = ["E400", "E401"] + [f"{0xE000 + k:04X}" for k in range(16)]


def parse_heights(text):
    heights = []
    for part in text.split(","):
        if "-" in part[1:]:
            low, high = part.split("-", 1) if not part.startswith("-") else (part, None)
            heights += list(range(int(low), int(high) + 1))
        else:
            heights.append(int(part))
    return heights


def metrics_of(stdout):
    found = {}
    for line in stdout.decode(errors="replace").splitlines():
        fields = line.split()
        if len(fields) == 8 and fields[0] == "metrics":
            found[(fields[1], int(fields[2]))] = tuple(int(f) for f in fields[3:])
    return found


def ruler_em(rows):
    """The em the ruler (U+E400, one em wide) shows: the most black pixels in a row."""
    return max(sum(1 for p in row if p == (0, 0, 0)) for row in rows)


def mapped(font_path, points):
    with TTFont(font_path, lazy=True) as font:
        cmap = font.getBestCmap() or {}
    return [p for p in points if int(p, 16) in cmap]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--heights", default="5-72")
    parser.add_argument("--forms", default="h")
    parser.add_argument("--show", type=int, default=0)
    parser.add_argument("--points", default=",".join(DEFAULT_POINTS))
    parser.add_argument("--both-signs", action="store_true",
                        help="draw every height as a cell height and as an em height")
    parser.add_argument("--all-metrics", action="store_true")
    parser.add_argument("fonts", nargs="+")
    args = parser.parse_args()
    heights = parse_heights(args.heights)
    if args.both_signs:
        heights += [-h for h in heights if h > 0]
    work = workfolder.claim_or_exit(args.work)
    prefix = winerun.Prefix(workfolder.entry_or_exit(work, "prefix"))
    prefix.create(args.fonts)
    reference = pairrun.Reference(prefix)
    try:
        for index, font in enumerate(args.fonts):
            family = winerun.font_family(font)
            points = args.points.split(",")
            drawn = mapped(font, points)
            options = [o for h in heights for o in ("--height", str(h))] + ["--metrics"]
            if args.forms == "h":
                options.append("--horizontal-only")
            run = workfolder.entry_or_exit(work, f"font{index}")
            wine, native = pairrun.run_pair(
                reference, pairrun.StandIn.with_font(run / "native-fonts", font),
                (args.exe, args.native), [*options, family, *drawn], run, family)
            wine_dir, native_dir, wine_out, native_out = wine.cwd, native.cwd, wine.out, native.out
            wine_metrics, native_metrics = metrics_of(wine_out), metrics_of(native_out)
            print(f"== {family} ({Path(font).name}): {len(drawn)} of {len(points)} characters "
                  f"mapped ({len(points) - len(drawn)} left out)")
            for key in sorted(wine_metrics, key=lambda k: (k[0], abs(k[1]), k[1])):
                w, n = wine_metrics[key], native_metrics.get(key)
                ems = ""
                if "E400" in drawn:
                    name = f"{key[0]}-{key[1]}-000000-FFFFFF-E400.bmp"
                    em_w = ruler_em(drawings.load(wine_dir / name))
                    em_n = ruler_em(drawings.load(native_dir / name))
                    ems = f" em {em_w}" + ("" if em_w == em_n else f" (stand-in {em_n})")
                if w != n or args.all_metrics or "(" in ems:
                    print(f"   metrics {key[0]} {key[1]:4}: reference {w}  stand-in {n}{ems}")
            shown = 0
            identical = total = 0
            differing_by_height = {}
            for form in args.forms:
                for h in heights:
                    for p in drawn:
                        name = f"{form}-{h}-000000-FFFFFF-{p}.bmp"
                        w = drawings.load(wine_dir / name)
                        n = drawings.load(native_dir / name)
                        total += 1
                        if w == n:
                            identical += 1
                            continue
                        differing_by_height.setdefault((form, h), []).append(p)
                        if shown < args.show:
                            shown += 1
                            print(f"   -- {name}")
                            print(drawings.side_by_side(n, w, "stand-in", "Wine"))
            print(f"   drawings identical: {identical}/{total}")
            for (form, h), ps in sorted(differing_by_height.items(),
                                        key=lambda i: (i[0][0], abs(i[0][1]), i[0][1])):
                print(f"   differ {form} {h:4}: {len(ps)} ({' '.join(ps[:8])})")
            sys.stdout.flush()
    finally:
        prefix.kill()


if __name__ == "__main__":
    sys.exit(winerun.exit_on_failure(main))
