#!/usr/bin/python3
"""Whether a font file is whole enough to be measured, said in words a user can act on.

  fontfile.py FILE[:INDEX]...

Reads the file's header and table directory (a collection's face INDEX, default 0): every table
must lie inside the file and the tables every font needs must be there; then, when fontTools is
there, its name table must be readable (the measuring run renames the font). Prints one line a
font that fails, "FILE: what is wrong", and exits 2 when any does, 0 otherwise.
"""

import importlib.util
import struct
import sys
from pathlib import Path

# The tables every TrueType or OpenType font has, and without which no platform draws it.
REQUIRED = ("cmap", "head", "hhea", "hmtx", "maxp", "name")
SFNT_VERSIONS = {b"\0\1\0\0", b"OTTO", b"true"}


def _face_offset(file, size, index):
    """The offset of face `index`'s table directory, or a problem (str)."""
    head = file.read(12)
    if len(head) < 12:
        return f"is {size} bytes long, too short for a font"
    if head[:4] != b"ttcf":
        if head[:4] not in SFNT_VERSIONS:
            return "is not a TrueType or OpenType font (its first bytes are no font's)"
        return 0 if index == 0 else "is a single font, not a collection: face 0 only"
    count = struct.unpack(">I", head[8:12])[0]
    if count == 0:
        return "is a collection of no faces"
    if index >= count:
        return f"holds {count} face(s), numbered from 0: there is no face {index}"
    if 12 + 4 * count > size:
        return (f"is cut short: its list of {count} faces runs past the end of the file "
                f"({size} bytes)")
    file.seek(12 + 4 * index)
    offset = struct.unpack(">I", file.read(4))[0]
    if offset + 12 > size:
        return (f"is cut short: face {index} starts at byte {offset}, past the end of the file "
                f"({size} bytes)")
    return offset


def structure_problem(path, index=0):
    """What is wrong with the file's header and table directory, or None."""
    path = Path(path)
    try:
        size = path.stat().st_size
        with open(path, "rb") as file:
            offset = _face_offset(file, size, index)
            if isinstance(offset, str):
                return offset
            file.seek(offset)
            header = file.read(12)
            if header[:4] not in SFNT_VERSIONS:
                return f"face {index} is not a TrueType or OpenType font"
            count = struct.unpack(">H", header[4:6])[0]
            if count == 0:
                return "has no tables"
            directory = file.read(16 * count)
    except OSError as error:
        return f"cannot be read: {error.strerror or error}"
    if len(directory) < 16 * count:
        return (f"is cut short: its directory of {count} tables runs past the end of the file "
                f"({size} bytes)")
    tags = []
    for i in range(count):
        tag, _, start, length = struct.unpack(">4sIII", directory[16 * i:16 * i + 16])
        name = tag.decode("latin-1")
        tags.append(name)
        if start + length > size:
            return (f"is cut short or damaged: its table '{name}' (bytes {start} to "
                    f"{start + length}) runs past the end of the file ({size} bytes)")
    missing = [tag for tag in REQUIRED if tag not in tags]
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
    failed = 0
    for text in arguments:
        path, index = split_argument(text)
        found = problem(path, index)
        if found:
            print(f"{path}: {found}", file=sys.stderr)
            failed += 1
    return 2 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
