#!/usr/bin/env python3
"""Writes the seeds of the sfnt reader's fuzz target (tests/fuzz/corpus/sfnt_reader/): the test
font as built, and copies of it whose table directory, collection header or name table lie about
their sizes. Run with the Python that has fontTools:
/usr/bin/python3 tests/fuzz/make_sfnt_reader_seeds.py"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
import face_variants  # noqa: E402


def table_entry(data, tag, start=0):
    """(index of the directory entry, offset, length) of the tag in the font at `start`."""
    count = struct.unpack_from(">H", data, start + 4)[0]
    for i in range(count):
        entry_tag, _, offset, length = struct.unpack_from(">4sIII", data, start + 12 + 16 * i)
        if entry_tag == tag:
            return start + 12 + 16 * i, offset, length
    raise KeyError(tag)


def patched(data, at, fmt, value):
    out = bytearray(data)
    struct.pack_into(fmt, out, at, value)
    return bytes(out)


def seeds():
    font = open(os.path.join(ROOT, "fonts", "Morvanteline.ttf"), "rb").read()
    entry, name, name_length = table_entry(font, b"name")
    renamed = face_variants.with_names(font, face_variants.names("Pellowin"))
    two = face_variants.collection(font, renamed)
    yield "font-as-built", font
    yield "name-count-ffff", patched(font, name + 2, ">H", 0xFFFF)
    yield "name-storage-before-records", patched(font, name + 4, ">H", 0)
    yield "name-past-end", patched(font, entry + 12, ">I", len(font) - name + 100)
    yield "name-offset-wraps", patched(font, entry + 8, ">I", 0xFFFFFFF0)
    yield "directory-cut", font[:12 + 16 * 3 + 5]
    yield "table-count-ffff", patched(font, 4, ">H", 0xFFFF)
    yield "collection-two-faces", two
    yield "collection-count-huge", patched(two, 8, ">I", 0xFFFFFFFF)
    yield "collection-offset-past-end", patched(two, 12, ">I", 0xFFFFFF00)


def main():
    out_dir = os.path.join(HERE, "corpus", "sfnt_reader")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out_dir, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
