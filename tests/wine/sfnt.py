#!/usr/bin/python3
"""The parts of sfnt font files (TrueType, OpenType, collections) that the tools and tests read
and write: the collection header, a face's table directory, a table's bytes, big-endian fields.

Reads work on any bytes-like object (bytes, bytearray, an mmap of the file) and check their
bounds: a field, directory or table that reaches past the end raises SfntError, whose text says
what is wrong in words that follow the file's name ("x.ttf: is cut short: ...").

  sfnt.py kind FILE...   prints a line a file: "font", "collection COUNT" (faces it claims),
                         "other" (no font's first bytes), or "unknown" (unreadable, or a
                         collection header cut before its count)
"""

import struct
import sys
from dataclasses import dataclass

SFNT_VERSIONS = (b"\0\1\0\0", b"OTTO", b"true")
COLLECTION = b"ttcf"
HEADER_SIZE = 12  # an sfnt header, and a collection header before its offsets
ENTRY_SIZE = 16  # one table directory entry: tag, checksum, offset, length


class SfntError(ValueError):
    """Bytes that do not hold what a reader asked for; the text follows the file's name."""


def field(data, offset, fmt):
    """The big-endian value(s) of struct format `fmt` at `offset`: one value, or a tuple."""
    size = struct.calcsize(">" + fmt)
    if offset < 0 or offset + size > len(data):
        raise SfntError(f"is cut short: a field (bytes {offset} to {offset + size}) runs past "
                        f"the end of the data ({len(data)} bytes)")
    values = struct.unpack_from(">" + fmt, data, offset)
    return values[0] if len(values) == 1 else values


def with_field(data, offset, fmt, *values):
    """A copy of the bytes with the big-endian value(s) of `fmt` written at `offset`."""
    out = bytearray(data)
    field(out, offset, fmt)
    struct.pack_into(">" + fmt, out, offset, *values)
    return bytes(out)


def kind(data):
    """"font", "collection" or "other", from the first four bytes."""
    magic = bytes(data[:4])
    if magic == COLLECTION:
        return "collection"
    return "font" if magic in SFNT_VERSIONS else "other"


@dataclass(frozen=True)
class Entry:
    """One table directory entry; `at` is where the entry itself lies in the file."""
    tag: str
    checksum: int
    offset: int
    length: int
    at: int

    @property
    def end(self):
        return self.offset + self.length


def face_offset(data, index=0):
    """Where face `index`'s sfnt header lies: 0 in a single font, from the offsets of a
    collection."""
    size = len(data)
    if size < HEADER_SIZE:
        raise SfntError(f"is {size} bytes long, too short for a font")
    found = kind(data)
    if found == "other":
        raise SfntError("is not a TrueType or OpenType font (its first bytes are no font's)")
    if found == "font":
        if index != 0:
            raise SfntError("is a single font, not a collection: face 0 only")
        return 0
    count = field(data, 8, "I")
    if count == 0:
        raise SfntError("is a collection of no faces")
    if index >= count:
        raise SfntError(f"holds {count} face(s), numbered from 0: there is no face {index}")
    if HEADER_SIZE + 4 * count > size:
        raise SfntError(f"is cut short: its list of {count} faces runs past the end of the file "
                        f"({size} bytes)")
    offset = field(data, HEADER_SIZE + 4 * index, "I")
    if offset + HEADER_SIZE > size:
        raise SfntError(f"is cut short: face {index} starts at byte {offset}, past the end of "
                        f"the file ({size} bytes)")
    return offset


class Face:
    """One face's table directory (a single font's, or face `index` of a collection)."""

    def __init__(self, data, index=0):
        self.data, self.index = data, index
        self.start = face_offset(data, index)
        if bytes(data[self.start:self.start + 4]) not in SFNT_VERSIONS:
            raise SfntError(f"face {index} is not a TrueType or OpenType font")
        count = field(data, self.start + 4, "H")
        if count == 0:
            raise SfntError("has no tables")
        first = self.start + HEADER_SIZE
        if first + ENTRY_SIZE * count > len(data):
            raise SfntError(f"is cut short: its directory of {count} tables runs past the end of "
                            f"the file ({len(data)} bytes)")
        self.entries = []
        for i in range(count):
            at = first + ENTRY_SIZE * i
            tag, checksum, offset, length = field(data, at, "4sIII")
            self.entries.append(Entry(tag.decode("latin-1"), checksum, offset, length, at))

    def __contains__(self, tag):
        return any(e.tag == tag for e in self.entries)

    def entry(self, tag):
        """The directory entry of `tag` (the first, if it stands twice)."""
        for e in self.entries:
            if e.tag == tag:
                return e
        raise SfntError(f"has no '{tag}' table")

    def check(self, entry):
        """Raises unless the entry's table lies inside the file."""
        if entry.end > len(self.data):
            raise SfntError(f"is cut short or damaged: its table '{entry.tag}' (bytes "
                            f"{entry.offset} to {entry.end}) runs past the end of the file "
                            f"({len(self.data)} bytes)")

    def table(self, tag):
        """The bytes of table `tag`."""
        found = self.entry(tag)
        self.check(found)
        return bytes(self.data[found.offset:found.end])

    def tables(self):
        """[(tag, bytes)] of every table, in directory order."""
        for e in self.entries:
            self.check(e)
        return [(e.tag, bytes(self.data[e.offset:e.end])) for e in self.entries]


# ---- Writing ------------------------------------------------------------------------------------


def checksum(data):
    """The sfnt checksum of the bytes (padded with zeros to a multiple of four)."""
    data = bytes(data) + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(f">{len(data) // 4}I", data)) & 0xFFFFFFFF


def assemble(tables, last=None):
    """An sfnt file (TrueType outlines) of the tables [(tag, bytes)]: its directory sorted by
    tag, the data in the given order with `last` placed last, correct checksums and head's
    checksum adjustment."""
    order = [t for t in tables if t[0] != last] + [t for t in tables if t[0] == last]
    count = len(tables)
    entry_selector = count.bit_length() - 1
    search_range = 16 << entry_selector
    header = struct.pack(">IHHHH", 0x00010000, count, search_range, entry_selector,
                         count * 16 - search_range)
    offset = HEADER_SIZE + ENTRY_SIZE * count
    placed = {}
    body = b""
    for tag, data in order:
        if tag == "head":
            data = data[:8] + b"\0\0\0\0" + data[12:]
        placed[tag] = (offset + len(body), data)
        body += data + b"\0" * (-len(data) % 4)
    directory = b""
    for tag, _ in sorted(tables):
        at, data = placed[tag]
        directory += struct.pack(">4sIII", tag.encode("latin-1"), checksum(data), at, len(data))
    font = bytearray(header + directory + body)
    if "head" in placed:
        adjust = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
        struct.pack_into(">I", font, placed["head"][0] + 8, adjust)
    return bytes(font)


def collection_header(offsets, count=None):
    """A version 1 collection header with the faces' offsets; `count` claims another number of
    faces than the offsets given."""
    count = len(offsets) if count is None else count
    return (COLLECTION + struct.pack(">II", 0x00010000, count) +
            struct.pack(f">{len(offsets)}I", *offsets))


# ---- Command line -------------------------------------------------------------------------------


def describe(path):
    """The `kind` line of one file."""
    try:
        with open(path, "rb") as file:
            head = file.read(HEADER_SIZE)
    except OSError:
        return "unknown"
    found = kind(head)
    if found != "collection":
        return found
    try:
        return f"collection {field(head, 8, 'I')}"
    except SfntError:
        return "unknown"


def main(arguments):
    if len(arguments) < 2 or arguments[0] != "kind":
        print("usage: sfnt.py kind FILE...", file=sys.stderr)
        return 2
    for path in arguments[1:]:
        print(describe(path))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
