#!/usr/bin/python3
"""Joins the --json files of runs of tools/run-fidelity over shards of one list of fonts
(--shard K/N, e.g. one a machine of a CI matrix) into one, and prints the total.

  merge_json.py --json OUT [--force] SHARD.json...

The files must be of one format and version, one mode and the same heights, colours, quality
and ranges; their fonts (and drawings, skipped faces) are joined in the order of the shards.
OUT ("-": standard output) is written under a temporary name and renamed; a file already there
is replaced only with --force, and never one of the inputs. Exit status 0, 2 when the files do
not belong together or cannot be read.
"""

import argparse
import json
import os
import sys
import tempfile
from pathlib import Path

import fidelity_outputs

SAME = ("format", "version", "mode", "heights", "colours", "mono", "ranges")
JOINED = ("fonts", "drawings", "skipped")


class Refused(Exception):
    pass


def merge(reports):
    """The reports joined; raises Refused when they differ in any of SAME."""
    if not reports:
        raise Refused("no file to join")
    first = reports[0]
    if first.get("format") != fidelity_outputs.JSON_FORMAT:
        raise Refused("not a file of tools/run-fidelity --json")
    merged = {key: first.get(key) for key in SAME if key in first}
    for report in reports[1:]:
        for key in SAME:
            if report.get(key) != first.get(key):
                raise Refused(f"the files differ in {key!r}: {first.get(key)!r} and "
                              f"{report.get(key)!r}")
    shards = [report.get("shard") for report in reports]
    merged["shards"] = shards
    for key in JOINED:
        if any(key in report for report in reports):
            merged[key] = [item for report in reports for item in report.get(key, [])]
    merged["complete"] = all(report.get("complete") for report in reports)
    return merged


def totals(report):
    """Per "FORM HEIGHT TEXT:BACK": the counts over every font."""
    total = {}
    for font in report.get("fonts", []):
        for name, counts in font.get("counts", {}).items():
            into = total.setdefault(name, {})
            for key, value in counts.items():
                into[key] = into.get(key, 0) + value
    return total


def write(path, text, force, inputs):
    if path == "-":
        sys.stdout.write(text)
        return
    target = Path(path)
    if any(target.exists() and os.path.samefile(target, i) for i in inputs):
        raise Refused(f"--json {path} is one of the files joined; name another file")
    if target.is_dir():
        raise Refused(f"--json {path}: a folder; name a file")
    if target.exists() and not force:
        raise Refused(f"--json {path}: the file exists; give --force to replace it")
    handle, temporary = tempfile.mkstemp(dir=target.parent or ".", prefix=f".{target.name}.")
    try:
        with os.fdopen(handle, "w") as file:
            file.write(text)
        os.replace(temporary, target)
    except BaseException:
        Path(temporary).unlink(missing_ok=True)
        raise


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--json", required=True)
    parser.add_argument("--force", action="store_true")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    try:
        reports = []
        for name in args.files:
            try:
                reports.append(json.loads(Path(name).read_text()))
            except (OSError, ValueError) as error:
                raise Refused(f"{name}: cannot be read as JSON ({error})") from None
        merged = merge(reports)
        write(args.json, json.dumps(merged, indent=1) + "\n", args.force, args.files)
    except Refused as refused:
        print(f"merge_json: {refused}", file=sys.stderr)
        return 2
    out = sys.stderr if args.json == "-" else sys.stdout
    print(f"== {len(merged.get('fonts', []))} font(s) from {len(reports)} file(s)"
          + ("" if merged["complete"] else " (some runs did not complete)"), file=out)
    for name, c in totals(merged).items():
        print(f"   {name}: identical {c.get('identical', 0)} of {c.get('drawings', 0)}, "
              f"differing {c.get('differing', 0)}, not compared {c.get('not_compared', 0)}, "
              f"blank on both sides {c.get('blank_on_both_sides', 0)}", file=out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
