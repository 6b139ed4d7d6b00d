#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/) from readable
descriptions, so that the committed seeds can be rebuilt and read. Run with the Python that has
fontTools: /usr/bin/python3 tests/fuzz/make_seeds.py"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def bitmap(section, width, height, bpp, *, size_choice=0, bi_size=None, planes=None,
           compression=None, clr_used=None, table=b"", with_bits=True, pixels=b""):
    """A bitmap description as MakeBitmap (fuzz_support.cpp) reads it."""
    flags = (1 if section else 0) | (2 if planes is not None else 0) | \
        (4 if compression is not None else 0) | (8 if clr_used is not None else 0) | \
        (0 if with_bits else 16)
    out = struct.pack("<BiiB", flags, width, height, bpp)
    if section:
        out += struct.pack("<B", size_choice)
        if size_choice % 4 == 3:
            out += struct.pack("<I", bi_size)
        if planes is not None:
            out += struct.pack("<H", planes)
        if compression is not None:
            out += struct.pack("<I", compression)
        if clr_used is not None:
            out += struct.pack("<I", clr_used)
        out += struct.pack("<H", len(table)) + table
    elif planes is not None:
        out += struct.pack("<B", planes)
    return out + struct.pack("<H", len(pixels)) + pixels


# Pixel bytes with some structure: an asymmetric ramp.
RAMP = bytes((i * 37 + (i // 7) * 11) & 0xFF for i in range(257))
PALETTE = b"".join(struct.pack("<BBBB", (i * 53) & 0xFF, (i * 97) & 0xFF, (i * 29) & 0xFF, 0)
                   for i in range(256))
DEPTHS = [1, 4, 8, 16, 24, 32]


def save_bitmap_seeds():
    seeds = {}
    for bpp in DEPTHS:
        table = PALETTE[: 4 << bpp] if bpp <= 8 else b""
        seeds[f"section-{bpp}bpp-bottom-up"] = b"\0" + bitmap(True, 7, 5, bpp, table=table,
                                                             pixels=RAMP)
        seeds[f"section-{bpp}bpp-top-down"] = b"\0" + bitmap(True, 9, -3, bpp, table=table,
                                                            pixels=RAMP)
        seeds[f"ddb-{bpp}bpp-odd-width"] = b"\0" + bitmap(False, 5, 4, bpp, pixels=RAMP)
    seeds["canvas-30x30-24bpp"] = b"\0" + bitmap(True, 30, 30, 24, pixels=RAMP)
    seeds["section-8bpp-few-colours"] = b"\0" + bitmap(True, 6, 6, 8, clr_used=3,
                                                      table=PALETTE[:12], pixels=RAMP)
    seeds["section-108-header"] = b"\0" + bitmap(True, 3, 3, 24, size_choice=1, pixels=RAMP)
    seeds["still-selected"] = b"\1" + bitmap(True, 4, 4, 24, pixels=RAMP)
    seeds["deleted"] = b"\2" + bitmap(False, 4, 4, 8, pixels=RAMP)
    seeds["replaces-older-file"] = b"\4" + bitmap(True, 4, 2, 4, table=PALETTE[:64], pixels=RAMP)
    seeds["selected-older-file-kept"] = b"\5" + bitmap(True, 4, 2, 32, pixels=RAMP)
    seeds["zero-width"] = b"\0" + bitmap(True, 0, 5, 24)
    seeds["zero-height"] = b"\0" + bitmap(False, 5, 0, 24)
    seeds["negative-width"] = b"\0" + bitmap(True, -5, 5, 24)
    seeds["huge-section"] = b"\0" + bitmap(True, 0x7FFFFFFF, 0x7FFFFFFF, 32)
    seeds["huge-ddb"] = b"\0" + bitmap(False, 100000, 100000, 24)
    seeds["tall-folded"] = b"\0" + bitmap(True, 1, 3000000, 1, pixels=RAMP)
    seeds["min-height"] = b"\0" + bitmap(True, 3, -0x80000000, 24)
    for bpp in (0, 2, 9, 12, 15, 17, 31, 33):
        seeds[f"unsupported-{bpp}bpp"] = b"\0" + bitmap(bpp % 2 == 0, 4, 4, bpp)
    seeds["bad-planes"] = b"\0" + bitmap(True, 4, 4, 24, planes=2)
    seeds["compressed"] = b"\0" + bitmap(True, 4, 4, 8, compression=1)
    seeds["odd-header-size"] = b"\0" + bitmap(True, 4, 4, 24, size_choice=3, bi_size=64)
    seeds["too-many-colours"] = b"\0" + bitmap(True, 4, 4, 4, clr_used=17)
    return seeds


def read_back(source, *, context=0, flags=0, size_choice=0, bi_size=None, width=7, height=5,
              bpp=24, size_image=0, clr_used=0, planes=None, compression=None, usage=None,
              start=0, lines=1000):
    """A read-back request as read_back_fuzz.cpp reads it."""
    flags |= (8 if planes is not None else 0) | (16 if compression is not None else 0) | \
        (4 if usage is not None else 0)
    out = source + struct.pack("<BBB", context, flags, size_choice)
    if size_choice % 4 == 3:
        out += struct.pack("<I", bi_size)
    out += struct.pack("<iiHII", width, height, bpp, size_image, clr_used)
    if planes is not None:
        out += struct.pack("<H", planes)
    if compression is not None:
        out += struct.pack("<I", compression)
    if usage is not None:
        out += struct.pack("<I", usage)
    return out + struct.pack("<II", start, lines)


def read_back_seeds():
    seeds = {}
    sources = {
        "section24": bitmap(True, 7, 5, 24, pixels=RAMP[:40]),
        "ddb8": bitmap(False, 5, 4, 8, pixels=RAMP[:33]),
        "section4": bitmap(True, 6, -3, 4, table=PALETTE[:64], pixels=RAMP[:9]),
        "section16": bitmap(True, 3, 3, 16, pixels=RAMP[:50]),
        "ddb1": bitmap(False, 11, 2, 1, pixels=RAMP[:5]),
    }
    for name, source in sources.items():
        for bpp in DEPTHS:
            seeds[f"{name}-to-{bpp}bpp-bottom-up"] = read_back(source, bpp=bpp, width=7, height=5)
            seeds[f"{name}-to-{bpp}bpp-top-down"] = read_back(source, bpp=bpp, width=9, height=-4)
    src = sources["section24"]
    seeds["rows-from-the-middle"] = read_back(src, start=2, lines=2)
    seeds["start-beyond"] = read_back(src, start=9, lines=2)
    seeds["zero-lines"] = read_back(src, lines=0)
    seeds["image-size-too-small"] = read_back(src, size_image=20)
    seeds["image-size-larger"] = read_back(src, size_image=4096)
    seeds["no-buffer"] = read_back(src, flags=2, bpp=8)
    seeds["still-selected"] = read_back(src, flags=1)
    seeds["null-context"] = read_back(src, context=1)
    seeds["deleted-context"] = read_back(src, context=2)
    seeds["brush-as-context"] = read_back(src, context=3)
    seeds["bad-usage"] = read_back(src, usage=1)
    seeds["bad-planes"] = read_back(src, planes=0)
    seeds["compressed"] = read_back(src, compression=3)
    seeds["header-124"] = read_back(src, size_choice=2, bpp=8)
    seeds["header-odd-size"] = read_back(src, size_choice=3, bi_size=12)
    seeds["zero-width"] = read_back(src, width=0)
    seeds["min-height"] = read_back(src, height=-0x80000000)
    seeds["huge-width"] = read_back(src, width=0x7FFFFFFF, lines=1)
    seeds["bpp-12"] = read_back(src, bpp=12)
    seeds["no-bitmap"] = read_back(bitmap(True, 0, 0, 0))
    return seeds


def font_seeds():
    """The test font, its variant with a 'vert' substitution, truncations, and patched tables."""
    builder = os.path.join(ROOT, "fonts", "build_font.py")
    base = open(os.path.join(ROOT, "fonts", "Morvanteline.ttf"), "rb").read()
    with tempfile.TemporaryDirectory() as tmp:
        variant = os.path.join(tmp, "v.ttf")
        subprocess.run([sys.executable, builder, "--variant", "upright-vertical", variant],
                       check=True, stdout=subprocess.DEVNULL)
        upright = open(variant, "rb").read()
    seeds = {}
    # Whole files (form byte 0, then the drawing request, then the font).
    # Height 30, default quality, no flags, position 0; the text A and KA (UTF-16LE).
    request = bytes([30, 0, 0, 0]) + "A\u304b".encode("utf-16-le")
    seeds["font-as-built"] = b"\0" + request + base
    seeds["font-with-vert"] = b"\0" + request + upright
    seeds["font-cut-half"] = b"\0" + request + base[: len(base) // 2]
    seeds["font-cut-directory"] = b"\0" + request + base[:60]
    # Em height 30 without antialiasing, transparent, on the baseline, asking for SHIFTJIS.
    seeds["font-mono-em-height"] = b"\0" + bytes([0xE2, 3, 0x43, 4]) + \
        "\u304bA".encode("utf-16-le") + upright
    # Patches of the built font (form byte 1): table index, offset, bytes.
    for index, tag in enumerate(["OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp",
                                 "post", "vhea", "vmtx"]):
        patch = struct.pack("<BBHB", index, 0, 0, 4) + b"\xff\xff\x80\x00"
        seeds[f"patch-{tag.strip('/').replace('/', '')}"] = b"\1" + request + patch
    seeds["patch-truncate-glyf"] = b"\1" + request + struct.pack("<BBHB", 2, 1, 10, 0)
    seeds["patch-xor-hmtx-and-cut-loca"] = b"\1" + request + \
        struct.pack("<BBHB", 5, 2, 2, 3) + b"\x80\x01\x7f" + struct.pack("<BBHB", 6, 1, 3, 0)
    seeds.update(font_case_seeds(request))
    return seeds


# Form bits of the font target (font_fuzz.cpp).
PATCHES, GSUB_BASE, COLLECTION, FOLDER, BESIDE = 1, 2, 4, 8, 16
# Patch parts of the test font: the tables other than 'name' in directory order, 'name', then the
# directory; the GSUB base has GSUB first (it sorts before 'OS/2').
PLAIN_PARTS = ["OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "post", "vhea",
               "vmtx", "name", "directory"]
GSUB_PARTS = ["GSUB"] + PLAIN_PARTS
# Offsets inside the GSUB base's table (TestGsub in font_fuzz.cpp): lookup 0's subtable count,
# lookup 1's format-2 substitute and the end of its format-2 coverage range.
GSUB_LOOKUP0_SUBTABLES, GSUB_FORMAT2_SUBSTITUTE, GSUB_COVERAGE2_END = 112, 142, 150


def patch(parts, tag, operation, offset, data=b""):
    return struct.pack("<BBHB", parts.index(tag), operation, offset, len(data)) + data


def font_case_seeds(request):
    """Seeds for each kind of font the font path was found to mishandle or to need a rule for:
    GSUB substitutes to invalid glyphs, a name table with more records than it holds, a vhea
    whose long-metric count exceeds the glyphs, a collection whose face 1 FreeType refuses beside
    a good copy, the fonts that crash the reference, and each in a font folder of its own."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
    import face_variants
    import sfnt

    seeds = {}
    variants = face_variants.variants()
    for name in ("gsub-ka-to-ffff", "gsub-ka-to-a-delta", "gsub-ka-to-notdef",
                 "gsub-ka-to-a-extension", "vmetrics-65535", "ttc-both-faces"):
        seeds[f"variant-{name}"] = b"\0" + request + variants[name][0][1]
    # A collection that claims a million faces in a few bytes.
    seeds["ttc-million-faces"] = b"\0" + request + sfnt.collection_header([20] * 16,
                                                                          count=1_000_000)
    # The GSUB base, as it is and with its substitutions and lookups damaged.
    g = bytes([PATCHES | GSUB_BASE])
    seeds["gsub-base"] = g + request
    seeds["gsub-format2-to-ffff"] = g + request + patch(GSUB_PARTS, "GSUB", 0,
                                                        GSUB_FORMAT2_SUBSTITUTE, b"\xff\xff")
    seeds["gsub-coverage2-to-ffff"] = g + request + patch(GSUB_PARTS, "GSUB", 0,
                                                          GSUB_COVERAGE2_END, b"\xff\xff")
    seeds["gsub-subtables-ffff"] = g + request + patch(GSUB_PARTS, "GSUB", 0,
                                                       GSUB_LOOKUP0_SUBTABLES, b"\xff\xff")
    seeds["gsub-cut"] = g + request + patch(GSUB_PARTS, "GSUB", 1, 120)
    # The name table and the table directory.
    p = bytes([PATCHES])
    seeds["name-records-ffff"] = p + request + patch(PLAIN_PARTS, "name", 0, 2, b"\xff\xff")
    seeds["name-string-offset-ffff"] = p + request + patch(PLAIN_PARTS, "name", 0, 4, b"\xff\xff")
    seeds["directory-tables-ffff"] = p + request + patch(PLAIN_PARTS, "directory", 0, 4,
                                                         b"\xff\xff")
    # The first record's offset and length so that their sum wraps past 2^32.
    seeds["directory-entry-wraps"] = p + request + patch(PLAIN_PARTS, "directory", 0, 20,
                                                         b"\xff\xff\xff\x00\x00\x00\x02\x00")
    seeds["directory-cut"] = p + request + patch(PLAIN_PARTS, "directory", 1, 100)
    seeds["vhea-long-metrics-ffff"] = p + request + patch(PLAIN_PARTS, "vhea", 0, 34,
                                                          b"\xff\xff")
    seeds["os2-version-ffff"] = p + request + patch(PLAIN_PARTS, "OS/2", 0, 0, b"\xff\xff")
    # Face 1 of a collection beside a good copy: a later revision that FreeType cannot open.
    refused = patch(PLAIN_PARTS, "head", 0, 4, b"\x00\x02\x00\x00") + \
        patch(PLAIN_PARTS, "loca", 1, 0)
    seeds["ttc-face1-refused-beside"] = bytes([PATCHES | COLLECTION | BESIDE]) + request + refused
    # Font folders: the same cases where fontconfig's scan, and the stand-in's reading of what
    # the scan leaves out, see them.
    seeds["folder-as-built"] = bytes([PATCHES | FOLDER]) + request
    seeds["folder-name-records-ffff"] = bytes([PATCHES | FOLDER | BESIDE]) + request + \
        patch(PLAIN_PARTS, "name", 0, 2, b"\xff\xff")
    seeds["folder-ttc-face1-refused-beside"] = \
        bytes([PATCHES | COLLECTION | FOLDER | BESIDE]) + request + refused
    seeds["folder-directory-tables-ffff"] = bytes([PATCHES | FOLDER | BESIDE]) + request + \
        patch(PLAIN_PARTS, "directory", 0, 4, b"\xff\xff")
    # Fonts that fontconfig's scan leaves out, read by hand: loca cut to nothing, with a name
    # table of 0xFFFF records, and with a directory entry that wraps past 2^32.
    cut_loca = patch(PLAIN_PARTS, "loca", 1, 0)
    seeds["folder-loca-cut-beside"] = bytes([PATCHES | FOLDER | BESIDE]) + request + cut_loca
    seeds["folder-loca-cut-name-records-ffff"] = bytes([PATCHES | FOLDER]) + request + \
        cut_loca + patch(PLAIN_PARTS, "name", 0, 2, b"\xff\xff")
    seeds["folder-loca-cut-directory-entry-wraps"] = bytes([PATCHES | FOLDER]) + request + \
        cut_loca + patch(PLAIN_PARTS, "directory", 0, 20, b"\xff\xff\xff\x00\x00\x00\x02\x00")
    seeds["folder-gsub-format2-to-ffff"] = bytes([PATCHES | GSUB_BASE | FOLDER]) + request + \
        patch(GSUB_PARTS, "GSUB", 0, GSUB_FORMAT2_SUBSTITUTE, b"\xff\xff")
    return seeds


def gsub_seeds():
    """GSUB tables for the gsub target (gsub_fuzz.cpp): the crafted ones that ask for unbounded
    work (tests/wine/crafted_gsub.py), and the measurement fonts' one-feature tables, each with
    characters of the scripts the features are looked up in."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
    import crafted_gsub
    import sfnt

    def request(text, height=30, flags=0):
        return struct.pack("<bBB", height, flags, len(text)) + text.encode("utf-16-le")

    # Hebrew, Arabic, Kannada (decomposed), Sinhala (apart), Thai, Latin, kana, Devanagari.
    lone = "\u05d0\u0627\u0cc0\u0dda\u0e33A\u304b\u0915"
    seeds = {}
    for subtables in (1, 10):
        seeds[f"repeated-lookup-{subtables}"] = request("A\u304b") + \
            crafted_gsub.repeated_lookup_gsub(subtables)
    seeds["repeated-then-ka"] = request("\u304bA", flags=2) + \
        crafted_gsub.repeated_lookup_gsub(1, then_ka=(2, 1))
    fonts = {"many-glyphs-16000": crafted_gsub.many_glyphs(), **crafted_gsub.more_fonts()}
    for name, data in fonts.items():
        seeds[name] = request("\u05d0A") + sfnt.Face(data).table("GSUB")
    builder = os.path.join(ROOT, "tests", "wine", "shaping_fonts.py")
    with tempfile.TemporaryDirectory() as tmp:
        for feature in ("ccmp", "rlig", "half"):
            path = os.path.join(tmp, f"{feature}.ttf")
            subprocess.run([sys.executable, builder, feature, path], check=True,
                           stdout=subprocess.DEVNULL)
            table = sfnt.Face(open(path, "rb").read()).table("GSUB")
            seeds[f"shaping-{feature}"] = request(lone) + table
            seeds[f"shaping-{feature}-mono-shiftjis"] = request(lone, 16, 8 | 2) + table
    seeds["empty"] = request(lone)
    return seeds


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("save_bitmap", save_bitmap_seeds())
    write("read_back", read_back_seeds())
    if "--no-font" not in sys.argv:
        write("font", font_seeds())
        write("gsub", gsub_seeds())
