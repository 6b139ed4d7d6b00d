"""The measured tables of code points the stand-in is built from (turning.py writes
vertical_turns.txt, shaping.py lone_shaping.txt): comment lines (#), then one line per run of
consecutive code points of one value, "FIRST LAST VALUE", hexadecimal, inclusive, in order.
And what the two measurements that write them share: their command line, the code points asked
for, ranges of code points in brief, and the verdict."""

import argparse
from pathlib import Path

import winerun


class Malformed(ValueError):
    """A line of a table that is not FIRST LAST VALUE (or whose value is not one allowed)."""


def runs(table):
    """{code point: value} as [first, last, value] runs of consecutive code points of one value,
    in order."""
    grouped = []
    for c in sorted(table):
        if grouped and grouped[-1][2] == table[c] and grouped[-1][1] == c - 1:
            grouped[-1][1] = c
        else:
            grouped.append([c, c, table[c]])
    return grouped


def write(path, header, table):
    """Writes the header lines, then {code point: value} as runs; the file is written beside path
    as PATH.partial and renamed into place, so that an interrupted run leaves the old table.
    Returns the number of runs."""
    grouped = runs(table)
    lines = header + [f"{a:04X} {b:04X} {value}" for a, b, value in grouped]
    partial = Path(str(path) + ".partial")
    partial.write_text("\n".join(lines) + "\n")
    partial.replace(path)
    return len(grouped)


def read(path, what="VALUE", values=None):
    """{code point: value} of a table; raises Malformed ("PATH:LINE: not FIRST LAST WHAT: ...")
    for a line of other than three fields, or with a value not in `values` when it is given."""
    table = {}
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split()
        if len(parts) != 3 or (values is not None and parts[2] not in values):
            raise Malformed(f"{path}:{number}: not FIRST LAST {what}: {line}")
        for c in range(int(parts[0], 16), int(parts[1], 16) + 1):
            table[c] = parts[2]
    return table


def code_points(text_ranges):
    """The code points asked for, in order: hexadecimal FIRST-LAST or single ones, of the Basic
    Multilingual Plane without the surrogates (all of them when none are asked for). Raises
    ValueError for a range outside the plane or the wrong way round."""
    points = []
    for text in text_ranges or ["1-FFFF"]:
        first, _, last = text.partition("-")
        first, last = int(first, 16), int(last or first, 16)
        if not 1 <= first <= last <= 0xFFFF:
            raise ValueError(f"not a range of the Basic Multilingual Plane: {text}")
        points += [c for c in range(first, last + 1) if not 0xD800 <= c <= 0xDFFF]
    return points


def spans(points, limit=12):
    """Code points in brief: their runs in order, FIRST-LAST or single, the first `limit` of them
    (all of them for None) and then how many there are."""
    grouped = runs(dict.fromkeys(points))
    shown = grouped if limit is None else grouped[:limit]
    text = " ".join(f"{a:04X}" if a == b else f"{a:04X}-{b:04X}" for a, b, _ in shown)
    return text + (f" … ({len(grouped)} ranges)" if len(shown) < len(grouped) else "")


def measurement_arguments(doc):
    """The command line's parser, with the options every measurement takes: the reference's
    program, the stand-in's, the work folder, the ranges, and the table to write or check."""
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--native")
    parser.add_argument("--work", required=True)
    parser.add_argument("--range", action="append")
    parser.add_argument("--write")
    parser.add_argument("--check")
    return parser


def asked_points(args):
    """The code points of the parsed command line, once both programs are known to be built; a
    run that cannot be made ends with status 2."""
    winerun.FAIL_STATUS = 2
    winerun.require_built(args.exe, args.native)
    try:
        return code_points(args.range)
    except ValueError as error:
        winerun.fail(str(error))


def agreement(what, points, differ):
    """One line: how many of the points agree, and the ranges of those that differ."""
    return (f"{what}: {len(points) - len(differ)} of {len(points)} agree"
            + (f"; differing: {spans(differ)}" if differ else ""))


def verdict(failed):
    """Prints PASS or FAIL; the exit status."""
    print("FAIL" if failed else "PASS")
    return 1 if failed else 0
