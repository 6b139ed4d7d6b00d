#!/usr/bin/python3
"""Copies of the test font with GSUB (and table lengths) crafted to ask for unbounded work or
memory at little cost in bytes, for the end-to-end budget test and the fuzz seeds.

  crafted_gsub.py OUTPUT_DIR [NAME...]   writes OUTPUT_DIR/NAME.ttf for every font of fonts()
                                        (or each named one, of those and of more_fonts())

The fonts:
  repeated-lookup-S   a 'vrt2' feature that lists lookup 0 65,520 times, lookup 0 holding S
                      single-substitution subtables at one offset, whose coverage of 65,535
                      entries never holds A or KA (65,520 x S x 65,535 comparisons a character
                      without a budget). The feature's lookup indices are the coverage's own
                      zeros, so the whole table stays near 131 KB. HarfBuzz checks a table with
                      work in proportion to its size, so for S = 1000 the table is padded with
                      zeros to 16,000,000 bytes, or HarfBuzz refuses it.
  repeated-then-ka    the same with S = 1 and 65,535 entries, the last naming lookup 1, which
                      substitutes KA by A: KA is substituted only when every earlier lookup is
                      applied.
  many-glyphs         U+05D0 mapped to A, and a 'ccmp' multiple substitution (under 'hebr') of
                      A into 16,000 copies of itself.
  many-glyphs-N       the same with N copies (more_fonts(): 64 and 65, the budget's edge).
The sparse font (write_sparse) is written by the test itself: its size on disk is small, but it
claims gigabytes.
"""

import io
import struct
import sys
from pathlib import Path

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.ttLib import TTFont

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import face_variants  # noqa: E402
import sfnt  # noqa: E402

SCRIPTS = ("DFLT", "hani", "kana", "latn")
REPEATS = 65520
COVERAGE = 65535


def u16(*values):
    return struct.pack(f">{len(values)}H", *values)


def script_list(scripts, feature_index=0):
    """A script list whose every script's default language system has one feature."""
    lang_sys = u16(0, 0xFFFF, 1, feature_index)
    script = u16(4, 0) + lang_sys
    out = u16(len(scripts))
    at = 2 + 6 * len(scripts)
    for tag in sorted(scripts):
        out += tag.encode("ascii") + u16(at)
        at += len(script)
    return out + script * len(scripts)


def repeated_lookup_gsub(subtables, *, then_ka=None, size=0):
    """The 'vrt2' GSUB described above, padded with zeros to `size` bytes; with then_ka =
    (KA, A) a second lookup substituting KA by A, named by the feature's last entry."""
    scripts = script_list(SCRIPTS)
    # Layout: header, script list, feature list, lookup list (lookup 0, its subtable, lookup 1),
    # then the coverage, whose array of zeros also holds the feature's lookup indices.
    header_size = 10
    feature_list_at = header_size + len(scripts)
    feature_list_size = 2 + 6
    lookup_list_at = feature_list_at + feature_list_size
    lookups = 2 if then_ka else 1
    lookup0_at = 2 + 2 * lookups  # from the lookup list
    lookup0_size = 6 + 2 * subtables
    subtable_at = lookup0_at + lookup0_size  # from the lookup list
    subtable_size = 6
    lookup1_at = subtable_at + subtable_size
    lookup1 = b""
    if then_ka:
        ka, a = then_ka
        lookup1 = u16(1, 0, 1, 8) + u16(2, 8, 1, a) + u16(1, 1, ka)
    coverage_at = lookup_list_at + lookup1_at + len(lookup1)  # from the table
    # The feature table sits at the coverage's first entry: its FeatureParams (0) and count
    # are the coverage's glyphs 0 and 1, its indices the coverage's zeros after them.
    feature_at = coverage_at + 4
    # With then_ka the indices run two entries past the coverage's array, where the last one
    # (1) is no glyph of the coverage.
    count = COVERAGE if then_ka else REPEATS
    feature_list = u16(1) + b"vrt2" + u16(feature_at - feature_list_at)
    lookup_list = u16(lookups, lookup0_at) + (u16(lookup1_at) if then_ka else b"")
    lookup0 = u16(1, 0, subtables) + u16(*([lookup0_size] * subtables))
    subtable = u16(1, coverage_at - (lookup_list_at + subtable_at), 1)
    coverage = bytearray(u16(1, COVERAGE) + bytes(2 * COVERAGE))
    struct.pack_into(">HH", coverage, 4, 0, count)
    if then_ka:
        coverage += bytes(8 + 2 * count - len(coverage))
        struct.pack_into(">H", coverage, 8 + 2 * (count - 1), 1)
    table = (struct.pack(">I", 0x00010000) + u16(header_size, feature_list_at, lookup_list_at) +
             scripts + feature_list + lookup_list + lookup0 + subtable + lookup1 + bytes(coverage))
    assert len(table) == coverage_at + len(coverage)
    return table + bytes(max(0, size - len(table)))


def glyph_ids(data):
    """The glyph indices of A and KA."""
    font = TTFont(io.BytesIO(data))
    cmap = font.getBestCmap()
    return font.getGlyphID(cmap[0x41]), font.getGlyphID(cmap[0x304B])


def many_glyphs(count=16000):
    """The test font with U+05D0 drawn as A and a 'ccmp' that makes A `count` glyphs."""
    font = TTFont(io.BytesIO(face_variants.regular()))
    a = font.getBestCmap()[0x41]
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[0x05D0] = a
    addOpenTypeFeaturesFromString(
        font, f"languagesystem hebr dflt;\nfeature ccmp {{ sub {a} by {' '.join([a] * count)}; }}"
              " ccmp;\n")
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def fonts():
    """{name: bytes}."""
    base = face_variants.regular()
    a, ka = glyph_ids(base)
    out = {}
    for subtables, size in ((1, 0), (1000, 16_000_000)):
        out[f"repeated-lookup-{subtables}"] = face_variants.with_gsub(
            base, repeated_lookup_gsub(subtables, size=size))
    out["repeated-then-ka"] = face_variants.with_gsub(
        base, repeated_lookup_gsub(1, then_ka=(ka, a)))
    out["many-glyphs"] = many_glyphs()
    return out


def more_fonts():
    """{name: bytes} of the fonts that only the text tests draw."""
    return {f"many-glyphs-{n}": many_glyphs(n) for n in (64, 65)}


def write_sparse(path, claimed=3_500_000_000, tags=("GSUB", "vhea", "vmtx")):
    """The test font (with a small GSUB) whose `tags` entries each claim `claimed` bytes from
    where they start, the file extended by a hole to hold them: a few KiB on disk."""
    data = face_variants.with_gsub(face_variants.regular(), repeated_lookup_gsub(1))
    face = sfnt.Face(data)
    end = len(data)
    for tag in tags:
        entry = face.entry(tag)
        data = face_variants.set_entry(data, entry, length=claimed)
        end = max(end, entry.offset + claimed)
    with open(path, "wb") as out:
        out.write(data)
        out.truncate(end)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    names = sys.argv[2:]
    made = fonts()
    if names:
        made = {name: data for name, data in {**made, **more_fonts()}.items() if name in names}
        if sorted(made) != sorted(names):
            sys.exit(f"unknown fonts: {sorted(set(names) - set(made))}")
    for name, data in made.items():
        (out / f"{name}.ttf").write_bytes(data)


if __name__ == "__main__":
    main()
