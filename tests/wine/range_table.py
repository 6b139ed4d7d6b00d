"""The measured tables of code points the stand-in is built from (turning.py writes
vertical_turns.txt, shaping.py lone_shaping.txt): comment lines (#), then one line per run of
consecutive code points of one value, "FIRST LAST VALUE", hexadecimal, inclusive, in order."""

from pathlib import Path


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
