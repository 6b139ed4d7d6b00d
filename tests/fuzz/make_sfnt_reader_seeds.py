#!/usr/bin/env python3
"""Writes the seeds of the sfnt reader's fuzz target (tests/fuzz/corpus/sfnt_reader/): the test
font as built, and copies of it whose table directory, collection header or name table lie about
their sizes. Run with the Python that has fontTools:
/usr/bin/python3 tests/fuzz/make_sfnt_reader_seeds.py"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
import face_variants  # noqa: E402
import sfnt  # noqa: E402


def seeds():
    font = open(os.path.join(ROOT, "fonts", "Morvanteline.ttf"), "rb").read()
    name = sfnt.Face(font).entry("name")
    renamed = face_variants.with_names(font, face_variants.names("Pellowin"))
    two = face_variants.collection(font, renamed)
    yield "font-as-built", font
    yield "name-count-ffff", sfnt.with_field(font, name.offset + 2, "H", 0xFFFF)
    yield "name-storage-before-records", sfnt.with_field(font, name.offset + 4, "H", 0)
    yield "name-past-end", sfnt.with_field(font, name.at + 12, "I",
                                           len(font) - name.offset + 100)
    yield "name-offset-wraps", sfnt.with_field(font, name.at + 8, "I", 0xFFFFFFF0)
    yield "directory-cut", font[:12 + 16 * 3 + 5]
    yield "table-count-ffff", sfnt.with_field(font, 4, "H", 0xFFFF)
    yield "collection-two-faces", two
    yield "collection-count-huge", sfnt.with_field(two, 8, "I", 0xFFFFFFFF)
    yield "collection-offset-past-end", sfnt.with_field(two, 12, "I", 0xFFFFFF00)


def main():
    out_dir = os.path.join(HERE, "corpus", "sfnt_reader")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out_dir, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
