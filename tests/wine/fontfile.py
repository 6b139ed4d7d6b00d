#!/usr/bin/python3
"""Whether a font file is whole enough to be measured, said in words a user can act on.

  fontfile.py [--good] FILE[:INDEX]...

Reads the file's header and table directory (a collection's face INDEX, default 0): every table
must lie inside the file and the tables every font needs must be there; then, when fontTools is
there, its name table must be readable (the measuring run renames the font). Prints one line a
font that fails, "FILE: what is wrong", and exits 2 when any does, 0 otherwise; with --good it
also prints the arguments that pass, one a line, on standard output.
"""

import importlib.util
import mmap
import os
import sys
from pathlib import Path

import sfnt

# The tables every TrueType or OpenType font has, and without which no platform draws it.
REQUIRED = ("cmap", "head", "hhea", "hmtx", "maxp", "name")


def structure_problem(path, index=0):
    """What is wrong with the file's header and table directory, or None."""
    path = Path(path)
    try:
        with open(path, "rb") as file:
            size = os.fstat(file.fileno()).st_size
            data = mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) if size else b""
            try:
                face = sfnt.Face(data, index)
                for entry in face.entries:
                    face.check(entry)
            finally:
                if size:
                    data.close()
    except OSError as error:
        return f"cannot be read: {error.strerror or error}"
    except sfnt.SfntError as error:
        return str(error)
    missing = [tag for tag in REQUIRED if tag not in face]
    if missing:
        return f"has no {', '.join(repr(t) for t in missing)} table, which every font needs"
    return None


def problem(path, index=0):
    """structure_problem(), then whether fontTools reads the name table (when it is there)."""
    found = structure_problem(path, index)
    if found or not _has_fonttools():
        return found
    from fontTools.ttLib import TTFont
    try:
        with TTFont(str(path), fontNumber=index, lazy=True) as font:
            font["name"].getDebugName(1)
    except Exception as error:  # fontTools raises plain exceptions for tables it cannot parse
        return f"has a name table that cannot be read ({type(error).__name__}: {error})"
    return None


def _has_fonttools():
    return importlib.util.find_spec("fontTools") is not None


def split_argument(text):
    """FILE[:INDEX] -> (path, index); a path that exists is taken whole."""
    path = Path(text)
    if not path.exists() and ":" in text:
        head, _, tail = text.rpartition(":")
        if tail.isdigit():
            return Path(head), int(tail)
    return path, 0


def main(arguments):
    if not arguments:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    good = arguments[:1] == ["--good"]
    failed = 0
    for text in arguments[1:] if good else arguments:
        path, index = split_argument(text)
        found = problem(path, index)
        if found:
            print(f"{path}: {found}", file=sys.stderr)
            failed += 1
        elif good:
            print(text)
    return 2 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
