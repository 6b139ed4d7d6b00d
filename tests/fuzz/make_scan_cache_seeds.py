#!/usr/bin/env python3
"""Writes the seeds of the scan cache's fuzz target (tests/fuzz/corpus/scan_cache/): files of
font-directory scans as the stand-in writes them (none, one scan, a scan kept as too large, two
directories), and copies that lie about their counts and lengths, of an older format version, or
whose hash does not match. Run with /usr/bin/python3 tests/fuzz/make_scan_cache_seeds.py"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
VERSION = 2
TOO_LARGE = 0xFFFFFFFF


def fnv1a(data):
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return value


def text(value):
    data = value.encode()
    return struct.pack("<I", len(data)) + data


def entry(directory, names, count=None, inode=7):
    """One directory's scan; `names` None: kept as too large."""
    out = text(directory)
    out += struct.pack("<QQqqQQQI", 2049, inode, 1_600_000_000_000_000_000,
                       1_600_000_000_500_000_000, 4096, 2, 0x1234_5678_9ABC_DEF0, 3)
    if names is None:
        return out + struct.pack("<I", TOO_LARGE)
    out += struct.pack("<I", len(names) if count is None else count)
    for name in names:
        out += text(name)
    return out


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
    yield "older-version", cache([one], version=1)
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
