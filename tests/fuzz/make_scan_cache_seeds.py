#!/usr/bin/env python3
"""Writes the seeds of the scan cache's fuzz target (tests/fuzz/corpus/scan_cache/): files of
font-directory scans as the stand-in writes them (none, one scan, a scan kept as too large, two
directories, the names of faces kept beside a scan or alone), and copies that lie about their
counts and lengths, of an older format version, or whose hash does not match. Run with /usr/bin/python3 tests/fuzz/make_scan_cache_seeds.py"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
VERSION = 3
TOO_LARGE = 0xFFFFFFFF
NOT_SCANNED = 0xFFFFFFFE


def fnv1a(data):
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return value


def text(value):
    data = value.encode()
    return struct.pack("<I", len(data)) + data


def face(file, index, flags, names, count=None):
    """The names of one face: flags 1 usable, 2 has a family record; names as UTF-16."""
    out = text(file) + struct.pack("<IBI", index, flags, len(names) if count is None else count)
    for name in names:
        data = name.encode("utf-16-le")
        out += struct.pack("<I", len(data)) + data
    return out


def entry(directory, names, count=None, inode=7, faces=()):
    """One directory's scan; `names` None: kept as too large, NOT_SCANNED: names of faces only."""
    out = text(directory)
    out += struct.pack("<QQqqQQQI", 2049, inode, 1_600_000_000_000_000_000,
                       1_600_000_000_500_000_000, 4096, 2, 0x1234_5678_9ABC_DEF0, 3)
    if names is None or names == NOT_SCANNED:
        out += struct.pack("<I", TOO_LARGE if names is None else NOT_SCANNED)
    else:
        out += struct.pack("<I", len(names) if count is None else count)
        for name in names:
            out += text(name)
    return out + struct.pack("<I", len(faces)) + b"".join(faces)


def cache(entries, version=VERSION, count=None):
    body = b"MORVSCAN" + struct.pack("<II", version, len(entries) if count is None else count)
    body += b"".join(entries)
    return body + struct.pack("<Q", fnv1a(body))


def seeds():
    one = entry("/usr/share/fonts/truetype", ["hidden.ttc", "unopenable.ttf"])
    yield "empty-cache", cache([])
    yield "one-directory", cache([one])
    yield "two-directories", cache([one, entry("/home/someone/.fonts", [], inode=9)])
    yield "too-large-marker", cache([entry("/srv/fonts", None), one])
    yield "same-directory-twice", cache([one, one])
    yield "count-past-entries", cache([one], count=5)
    yield "name-count-past-names", cache([entry("/f", ["a.ttf"], count=0x10000)])
    yield "name-with-slash", cache([entry("/f", ["../a.ttf"])])
    gubbi = face("Gubbi.ttf", 0, 3, ["Gubbi", "\u00c9cole \u65e5\u672c"])
    yield "face-names", cache([entry("/usr/share/fonts/truetype/Gubbi", [], faces=[gubbi]), one])
    yield "face-names-only", cache([entry("/f", NOT_SCANNED, faces=[gubbi,
                                                                face("u.ttf", 2, 0, [])])])
    yield "face-name-odd-length", cache([entry("/f", [], faces=[
        text("a.ttf") + struct.pack("<IBI", 0, 1, 1) + text("x")])])
    yield "face-flags-unknown", cache([entry("/f", [], faces=[face("a.ttf", 0, 4, ["A"])])])
    yield "face-name-count-past-names", cache([entry("/f", [], faces=[
        face("a.ttf", 0, 1, ["A"], count=0x101)])])
    yield "face-twice", cache([entry("/f", [], faces=[gubbi, gubbi])])
    yield "older-version", cache([one], version=2)
    good = cache([one])
    yield "hash-wrong", good[:-1] + bytes([good[-1] ^ 1])
    yield "cut-short", good[:40]


def main():
    folder = os.path.join(HERE, "corpus", "scan_cache")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
