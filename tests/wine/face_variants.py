"""Copies of the test font changed in one way each, to find which fonts answer to the face name
"Morvanteline" and which the platform refuses.

Each variant is a list of font files, (file name, bytes), installed together. The file names name
no family, so that no family can come from a file name. Name variants rewrite the name table;
damage variants rebuild the file from its tables and then break one directory entry or one
table, so that exactly one thing differs from the working font.

  face_variants.py OUTPUT_DIR [NAME...]   writes OUTPUT_DIR/NAME/*.ttf (.otf, .ttc) for every (or
                                          each named) variant, and OUTPUT_DIR/other-face/q.ttf
"""

import io
import struct
import sys
from pathlib import Path

from fontTools.ttLib import TTFont

HERE = Path(__file__).resolve().parent
FONTS = HERE.parent.parent / "fonts"
sys.path.insert(0, str(FONTS))
import build_font  # noqa: E402
import sfnt  # noqa: E402

FAMILY = "Morvanteline"
OTHER = "Pellowin"  # a family no test asks for

MAC = (1, 0, 0)
WIN = (3, 1, 0x409)


def regular():
    return build_font.build("regular")


def upright():
    return build_font.build("upright-vertical")


# ---- Names --------------------------------------------------------------------------------------


def names(family=FAMILY, full=None, ps=None, style="Regular", platforms=(MAC, WIN), extra=()):
    """Name records (nameID, platformID, encodingID, languageID, text) of a whole name table."""
    full = f"{family} {style}" if full is None else full
    ps = f"{family.replace(' ', '')}-{style}" if ps is None else ps
    records = []
    for platform in platforms:
        for name_id, text in ((1, family), (2, style), (4, full), (6, ps)):
            if text is not None:
                records.append((name_id, *platform, text))
    records.extend(extra)
    return records


def with_names(data, records):
    font = TTFont(io.BytesIO(data))
    table = font["name"]
    table.names = []
    for name_id, platform, encoding, language, text in records:
        table.setName(text, name_id, platform, encoding, language)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def other_face():
    """A face of another family that sorts before every variant's family, with a code page of
    Latin-1 and JIS so that it can stand in for both forms; its A differs from the test font's
    and it has no KA."""
    font = TTFont(io.BytesIO(build_font.build("substitute")))
    font["OS/2"].ulCodePageRange1 |= 1 << 17
    out = io.BytesIO()
    font.save(out)
    return with_names(out.getvalue(), names("Abelline"))


def with_style(data, weight, italic, style):
    """The font as another face of its family: weight class, italic bits and style name."""
    font = TTFont(io.BytesIO(data))
    os2, head = font["OS/2"], font["head"]
    os2.usWeightClass = weight
    os2.fsSelection = (0x20 if weight >= 700 else 0) | (0x01 if italic else 0) or 0x40
    head.macStyle = (0x01 if weight >= 700 else 0) | (0x02 if italic else 0)
    out = io.BytesIO()
    font.save(out)
    return with_names(out.getvalue(), names(style=style))


def with_tables(data, change):
    """The font with its tables changed by change(font) (a TTFont), saved again."""
    font = TTFont(io.BytesIO(data))
    change(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def with_bits(data, *, weight=None, fs_selection=None, mac_style=None):
    """The font with OS/2's weight class and fsSelection and head's macStyle set as given."""
    def change(font):
        if weight is not None:
            font["OS/2"].usWeightClass = weight
        if fs_selection is not None:
            font["OS/2"].fsSelection = fs_selection
        if mac_style is not None:
            font["head"].macStyle = mac_style
    return with_tables(data, change)


def os2_version_0(data):
    """The font with a version 0 OS/2 table (78 bytes: no code-page fields)."""
    def change(font):
        font["OS/2"].version = 0
    return with_tables(data, change)


def scaled(data, upem):
    from fontTools.ttLib.scaleUpem import scale_upem

    def change(font):
        scale_upem(font, upem)
    return with_tables(data, change)


def as_cff(data):
    """The font with CFF outlines (an .otf): the TrueType outlines drawn into Type 2
    charstrings."""
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen

    font = TTFont(io.BytesIO(data))
    glyph_set = font.getGlyphSet()
    char_strings = {}
    for name in font.getGlyphOrder():
        pen = T2CharStringPen(font["hmtx"][name][0], glyph_set)
        glyph_set[name].draw(pen)
        char_strings[name] = pen.getCharString()
    del font["glyf"], font["loca"]
    font.sfntVersion = "OTTO"
    builder = FontBuilder(font=font, isTTF=False)
    ps_name = str(font["name"].getDebugName(6) or "MorvantelineRegular").replace(" ", "")
    builder.setupCFF(ps_name, {"FullName": ps_name}, char_strings, {})
    builder.setupMaxp()
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def collection(*fonts):
    """A TrueType collection of the fonts, in order."""
    from fontTools.ttLib.ttCollection import TTCollection

    ttc = TTCollection()
    ttc.fonts = [TTFont(io.BytesIO(data)) for data in fonts]
    out = io.BytesIO()
    ttc.save(out)
    return out.getvalue()


def with_raw_family(data, family_utf16, platform=(3, 1, 0x409), full=f"{OTHER} Regular",
                    odd_byte=False):
    """The font whose family record holds the given UTF-16 text as it is (for code points and
    NULs that fontTools would not keep; with odd_byte, one byte more), with another full
    name."""
    records = [r for r in names(OTHER, full=full) if not (r[0] == 1 and r[1:4] == platform)]
    font = TTFont(io.BytesIO(with_names(data, records)))
    from fontTools.ttLib.tables._n_a_m_e import NameRecord

    record = NameRecord()
    record.nameID, (record.platformID, record.platEncID, record.langID) = 1, platform
    record.string = family_utf16.encode("utf-16-be") + (b"A" if odd_byte else b"")
    font["name"].names.append(record)
    font["name"].names.sort()
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


# ---- The table directory ------------------------------------------------------------------------


def set_entry(font, entry, *, checksum_xor=0, offset=None, length=None):
    """The font with one directory entry's checksum, offset or length changed."""
    return sfnt.with_field(font, entry.at + 4, "III", entry.checksum ^ checksum_xor,
                           entry.offset if offset is None else offset,
                           entry.length if length is None else length)


def damaged(data, tag, how):
    """The font with table `tag` damaged: missing, truncated (the file ends halfway through the
    table), past-end (its offset points past the end of the file), short (its length halved),
    long (its length reaching past the end of the file), empty (length 0), checksum (wrong)."""
    tables = sfnt.Face(data).tables()
    if how == "missing":
        return sfnt.assemble([t for t in tables if t[0] != tag])
    font = sfnt.assemble(tables, last=tag)
    entry = sfnt.Face(font).entry(tag)
    if how == "truncated":
        return font[:entry.offset + entry.length // 2]
    if how == "past-end":
        return set_entry(font, entry, offset=len(font) + 64)
    if how == "short":
        return set_entry(font, entry, length=entry.length // 2)
    if how == "long":
        return set_entry(font, entry, length=entry.length + 4096)
    if how == "empty":
        return set_entry(font, entry, length=0)
    if how == "checksum":
        return set_entry(font, entry, checksum_xor=0x01010101)
    raise ValueError(how)


def os2_cut(data, version, size, last=True):
    """The font with an OS/2 table of `version` cut to its first `size` bytes, placed last in the
    file (the file then ends within 3 bytes of its end) or in its usual place."""
    tables = [(t, sfnt.with_field(table[:size], 0, "H", version) if t == "OS/2" else table)
              for t, table in sfnt.Face(data).tables()]
    return sfnt.assemble(tables, last="OS/2" if last else None)


def patched(data, tag, at, fmt, value):
    """The font with one big-endian field of a table changed (checksums kept correct)."""
    return sfnt.assemble([(t, sfnt.with_field(table, at, fmt, value) if t == tag else table)
                          for t, table in sfnt.Face(data).tables()])


def gsub_table(subtable, *, lookup_type=1, extension=False,
               scripts=("DFLT", "hani", "kana", "latn")):
    """A GSUB table (bytes) with one 'vert' feature in the default language system of every
    script named, whose one lookup holds `subtable` (the bytes of one subtable of `lookup_type`),
    wrapped in an extension lookup (type 7) when asked."""
    def u16(*values):
        return struct.pack(f">{len(values)}H", *values)

    lang_sys = u16(0, 0xFFFF, 1, 0)  # no order, no required feature, feature 0
    script = u16(4, 0) + lang_sys  # default language system right after, no others
    script_list = u16(len(scripts))
    at = 2 + 6 * len(scripts)
    for tag in sorted(scripts):
        script_list += tag.encode("ascii") + u16(at)
        at += len(script)
    script_list += script * len(scripts)
    feature_list = b"vert" + u16(8)
    feature_list = u16(1) + feature_list + u16(0, 1, 0)
    if extension:
        subtable = u16(1, lookup_type) + struct.pack(">I", 8) + subtable
    lookup = u16(7 if extension else lookup_type, 0, 1, 8) + subtable
    lookup_list = u16(1, 4) + lookup
    header = 10
    return (struct.pack(">I", 0x00010000) +
            u16(header, header + len(script_list), header + len(script_list) + len(feature_list)) +
            script_list + feature_list + lookup_list)


def single_format1(glyphs, delta):
    """A single substitution, format 1: the glyphs (coverage format 1) plus delta."""
    coverage = struct.pack(f">HH{len(glyphs)}H", 1, len(glyphs), *glyphs)
    return struct.pack(">HHH", 1, 6, delta & 0xFFFF) + coverage


def single_format2(mapping, coverage_format=1):
    """A single substitution, format 2: {glyph: substitute}, its coverage in the given format
    (format 2: one range per glyph)."""
    glyphs = sorted(mapping)
    if coverage_format == 1:
        coverage = struct.pack(f">HH{len(glyphs)}H", 1, len(glyphs), *glyphs)
    else:
        coverage = struct.pack(">HH", 2, len(glyphs)) + b"".join(
            struct.pack(">HHH", g, g, i) for i, g in enumerate(glyphs))
    head = struct.pack(f">HHH{len(glyphs)}H", 2, 6 + 2 * len(glyphs), len(glyphs),
                       *(mapping[g] for g in glyphs))
    return head + coverage


def with_gsub(data, gsub):
    """The font with a GSUB table of the given bytes (any GSUB it had replaced)."""
    return sfnt.assemble([t for t in sfnt.Face(data).tables() if t[0] != "GSUB"] +
                         [("GSUB", gsub)])


DAMAGED_TABLES = ["head", "hhea", "maxp", "OS/2", "hmtx", "cmap", "loca", "glyf", "name", "post",
                  "vhea", "vmtx"]
DAMAGES = ["missing", "truncated", "past-end", "short", "long", "checksum"]


# ---- The variants -------------------------------------------------------------------------------


def variants():
    """{name: [(file name, bytes)]}, the working font first."""
    base = regular()
    glyphs = TTFont(io.BytesIO(base))["maxp"].numGlyphs
    one = {}

    def add(name, data):
        one[name] = [("x.ttf", data)]

    add("plain", base)
    add("rebuilt", sfnt.assemble(sfnt.Face(base).tables()))
    # Where the name stands.
    add("other-family", with_names(base, names(OTHER)))
    one["other-family-a"] = [("a.ttf", with_names(base, names(OTHER)))]
    one["other-family-z"] = [("z.ttf", with_names(base, names(OTHER)))]
    add("id1-only", with_names(base, names(full=f"{OTHER} Regular", ps=f"{OTHER}-Regular")))
    add("id4-only", with_names(base, names(OTHER, full=FAMILY)))
    add("id4-regular-only", with_names(base, names(OTHER, full=f"{FAMILY} Regular")))
    add("id6-only", with_names(base, names(OTHER, ps=FAMILY)))
    add("id16-only", with_names(base, names(OTHER, extra=[(16, *p, FAMILY) for p in (MAC, WIN)])))
    add("id21-only", with_names(base, names(OTHER, extra=[(21, *p, FAMILY) for p in (MAC, WIN)])))
    add("id1-other-id16", with_names(base, names(extra=[(16, *p, OTHER) for p in (MAC, WIN)])))
    add("no-id1", with_names(base, names(family=None, full=f"{FAMILY} Regular",
                                         ps=f"{FAMILY}-Regular")))
    add("no-id1-ps-only", with_names(base, names(family=None, full=f"{OTHER} Regular",
                                                 ps=f"{FAMILY}-Regular")))
    add("no-id1-full-exact", with_names(base, names(family=None, full=FAMILY,
                                                    ps=f"{OTHER}-Regular")))
    add("no-id1-full-only", with_names(base, names(family=None, full=f"{FAMILY} Regular",
                                                   ps=f"{OTHER}-Regular")))
    add("no-id1-full-other-style", with_names(base, names(family=None, full=f"{FAMILY} Book",
                                                          ps=f"{OTHER}-Regular")))
    add("no-id1-id16", with_names(base, names(family=None, full=f"{OTHER} Regular",
                                              ps=f"{OTHER}-Regular",
                                              extra=[(16, *WIN, FAMILY)])))
    add("no-id1-no-id4", with_names(base, names(family=None, full=None,
                                                ps=f"{FAMILY}-Regular")))
    add("only-id2", with_names(base, [(2, *WIN, "Regular")]))
    add("only-id6", with_names(base, [(6, *WIN, f"{OTHER}-Regular")]))
    add("only-id0", with_names(base, [(0, *WIN, "Copyright")]))
    add("only-id16", with_names(base, [(16, *WIN, FAMILY)]))
    # A family made up from the file name does not count.
    one["file-named-no-name-table"] = [("Morvanteline.ttf", damaged(base, "name", "missing"))]
    one["file-named-no-records"] = [("Morvanteline.ttf", with_names(base, []))]
    one["file-named-other-family"] = [("Morvanteline.ttf", with_names(base, names(OTHER)))]
    # Platforms, encodings, languages.
    add("mac-only", with_names(base, names(platforms=(MAC,))))
    add("win-only", with_names(base, names(platforms=(WIN,))))
    add("unicode-platform-only", with_names(base, names(platforms=((0, 3, 0),))))
    add("win-symbol-only", with_names(base, names(platforms=((3, 0, 0x409),))))
    add("win-ucs4-only", with_names(base, names(platforms=((3, 10, 0x409),))))
    add("win-japanese-only", with_names(base, names(platforms=((3, 1, 0x411),))))
    add("win-german-only", with_names(base, names(platforms=((3, 1, 0x407),))))
    add("win-english-uk-only", with_names(base, names(platforms=((3, 1, 0x809),))))
    add("japanese-name-english-other",
        with_names(base, names(OTHER, platforms=(MAC, WIN),
                               extra=[(1, 3, 1, 0x411, FAMILY)])))
    add("english-name-japanese-other",
        with_names(base, names(platforms=(MAC, WIN), extra=[(1, 3, 1, 0x411, OTHER)])))
    add("mac-name-win-other",
        with_names(base, names(OTHER, platforms=(WIN,)) + names(platforms=(MAC,))))
    # Spelling.
    add("upper-case", with_names(base, names("MORVANTELINE")))
    add("lower-case", with_names(base, names("morvanteline")))
    add("trailing-space", with_names(base, names(FAMILY + " ")))
    add("leading-space", with_names(base, names(" " + FAMILY)))
    add("inner-space", with_names(base, names("Morvan teline")))
    add("style-word", with_names(base, names(FAMILY + " Regular")))
    add("bold-word", with_names(base, names(FAMILY + " Bold")))
    # The name table's own structure.
    add("name-no-records", with_names(base, []))
    # Damage to each table.
    for tag in DAMAGED_TABLES:
        for how in DAMAGES:
            add(f"{tag.replace('/', '')}-{how}", damaged(base, tag, how))
    for tag in ("head", "hhea", "OS/2", "name", "vmtx"):
        add(f"{tag.replace('/', '')}-empty", damaged(base, tag, "empty"))
    for value in (0, 1, glyphs - 1, glyphs + 1, 0xFFFF):
        add(f"numglyphs-{value}", patched(base, "maxp", 4, "H", value))
    for value in (0, glyphs + 1):
        add(f"hmetrics-{value}", patched(base, "hhea", 34, "H", value))
    # vhea's count of long vertical metrics: none, one more than the glyphs, 0xFFFF (more than
    # vmtx holds).
    for value in (0, glyphs + 1, 0xFFFF):
        add(f"vmetrics-{value}", patched(base, "vhea", 34, "H", value))
    # OS/2 cut to a version's structure (78 bytes: version 0, 86: version 1, 96: versions 2-4)
    # with the file ending there, and cut inside the code-page fields with the file going on.
    add("OS2-v0-78-last", os2_cut(base, 0, 78))
    add("OS2-v1-86-last", os2_cut(base, 1, 86))
    add("OS2-v4-96-last", os2_cut(base, 4, 96))
    add("OS2-v1-82-inner", os2_cut(base, 1, 82, last=False))
    # Version 1 cut inside (82 bytes) and before (78) its code-page fields at the end of the file,
    # on a face FreeType opens and on one it cannot.
    add("OS2-v1-82-last", os2_cut(base, 1, 82))
    add("OS2-v1-78-last", os2_cut(base, 1, 78))
    add("loca-missing-OS2-v1-82-last", os2_cut(damaged(base, "loca", "missing"), 1, 82))
    add("head-bad-magic", patched(base, "head", 12, "I", 0x12345678))
    add("head-upem-0", patched(base, "head", 18, "H", 0))


    # Long names (LF_FACESIZE is 32: 31 characters and the NUL).
    long_other = (OTHER * 6)[:40]
    add("long-family-full-exact", with_names(base, names(long_other, full=FAMILY)))
    add("family-31-full-exact", with_names(base, names(long_other[:31], full=FAMILY)))
    add("family-32-full-exact", with_names(base, names(long_other[:32], full=FAMILY)))
    add("family-nul-tail", with_raw_family(base, FAMILY + "\0Extra"))
    add("family-nul-tail-mac", with_names(base, names(FAMILY + "\0Extra", full=f"{OTHER} Regular",
                                                      platforms=(MAC,))))
    # Records fontconfig cannot read (it lists these under the other family only): an empty
    # family (the record starts with NUL) makes the font the first substitute, and an odd-length
    # record loses its last byte and answers.
    add("family-nul-first", with_raw_family(base, "\0" + FAMILY))
    add("family-odd-length", with_raw_family(base, FAMILY, odd_byte=True))
    # Letters outside ASCII whose lower case is an ASCII letter, and look-alikes.
    add("dotted-capital-i", with_raw_family(base, "MORVANTEL\u0130NE"))
    add("dotless-i", with_raw_family(base, "morvantel\u0131ne"))
    add("full-width", with_raw_family(base, "".join(chr(ord(c) + 0xFEE0) for c in FAMILY)))
    # Other platforms, encodings and languages.
    add("mac-japanese-only", with_names(base, names(platforms=((1, 1, 11),))))
    add("mac-french-only", with_names(base, names(platforms=((1, 0, 2),))))
    add("unicode-full-only", with_names(base, names(platforms=((0, 4, 0),))))
    add("unicode-1-0-only", with_names(base, names(platforms=((0, 0, 0),))))
    add("german-name-english-other",
        with_names(base, names(OTHER, platforms=(MAC, WIN), extra=[(1, 3, 1, 0x407, FAMILY)])))
    add("win-unknown-language-only", with_names(base, names(platforms=((3, 1, 0x7FFF),))))
    # Outline format and file format.
    one["cff"] = [("x.otf", as_cff(base))]
    one["ttc-face-1"] = [("x.ttc", collection(with_names(base, names(OTHER)), base))]
    one["ttc-face-1-named-0"] = [("x.ttc", collection(base, with_names(base, names(OTHER))))]
    # OS/2 fields.
    add("OS2-version-0", os2_version_0(base))
    add("fstype-restricted", with_tables(base, lambda f: setattr(f["OS/2"], "fsType", 0x0002)))
    add("fstype-bitmap-only", with_tables(base, lambda f: setattr(f["OS/2"], "fsType", 0x0202)))
    for weight in (100, 900):
        add(f"weight-{weight}-only", with_bits(base, weight=weight))
    add("fsselection-bold-only-face", with_bits(base, fs_selection=0x20))
    add("macstyle-italic-only-face", with_bits(base, mac_style=0x02))
    # Units per em.
    add("upem-1000", scaled(base, 1000))
    add("upem-2048", scaled(base, 2048))

    # A 'vert' single substitution of KA (glyph 2) to another glyph: A (1), .notdef (0), one past
    # the last glyph, 0xFFFF; in format 2 (the glyph) and format 1 (a 16-bit delta: to A and to
    # .notdef it is 0xFFFF and 0xFFFE, which reach them only when the sum wraps at 16 bits), and
    # to A inside an extension lookup.
    ka = TTFont(io.BytesIO(base)).getGlyphID("uni304B")
    for name, target in (("a", 1), ("notdef", 0), ("past-end", glyphs), ("ffff", 0xFFFF)):
        add(f"gsub-ka-to-{name}", with_gsub(base, gsub_table(single_format2({ka: target}))))
        add(f"gsub-ka-to-{name}-delta",
            with_gsub(base, gsub_table(single_format1([ka], target - ka))))
    add("gsub-ka-to-a-extension",
        with_gsub(base, gsub_table(single_format2({ka: 1}), extension=True)))

    several = {}
    # Two files of one family; which one draws shows in the vertical form.
    several["duplicate-upright-first"] = [("a.ttf", upright()), ("b.ttf", base)]
    several["duplicate-upright-second"] = [("a.ttf", base), ("b.ttf", upright())]
    several["duplicate-upright-installed-first"] = [("z.ttf", upright()), ("a.ttf", base)]
    several["duplicate-other-name"] = [("a.ttf", with_names(upright(), names(OTHER))),
                                       ("b.ttf", base)]
    # Faces of one family: the regular one must be chosen for weight 0.
    several["faces-bold-first"] = [("a.ttf", with_style(upright(), 700, False, "Bold")),
                                   ("b.ttf", base)]
    several["faces-italic-first"] = [("a.ttf", with_style(upright(), 400, True, "Italic")),
                                     ("b.ttf", base)]
    several["faces-bold-only"] = [("a.ttf", with_style(base, 700, False, "Bold"))]
    several["faces-light-first"] = [("a.ttf", with_style(upright(), 300, False, "Light")),
                                    ("b.ttf", base)]
    # A broken copy next to a working one.
    several["duplicate-broken-first"] = [("a.ttf", damaged(base, "hhea", "missing")),
                                         ("b.ttf", upright())]
    # Which bit makes a face bold or italic: one set at a time on the first file.
    up = upright()
    several["faces-fsselection-bold-first"] = [
        ("a.ttf", with_bits(up, fs_selection=0x20)), ("b.ttf", base)]
    several["faces-macstyle-bold-first"] = [("a.ttf", with_bits(up, mac_style=0x01)),
                                            ("b.ttf", base)]
    several["faces-fsselection-italic-first"] = [
        ("a.ttf", with_bits(up, fs_selection=0x01)), ("b.ttf", base)]
    several["faces-macstyle-italic-first"] = [("a.ttf", with_bits(up, mac_style=0x02)),
                                              ("b.ttf", base)]
    several["faces-oblique-first"] = [("a.ttf", with_bits(up, fs_selection=0x200)),
                                      ("b.ttf", base)]
    for weight in (100, 500, 550, 600, 700, 900):
        several[f"faces-weight-{weight}-first"] = [("a.ttf", with_bits(up, weight=weight)),
                                                   ("b.ttf", base)]
    several["faces-bold-second"] = [("a.ttf", base),
                                    ("b.ttf", with_style(up, 700, False, "Bold"))]
    several["faces-regular-bold-style-first"] = [("a.ttf", with_names(up, names(style="Bold"))),
                                                 ("b.ttf", base)]
    # Faces whose names differ from the regular face's, with one bit or the weight at a time.
    bold_names = names(style="Bold")
    several["faces-bold-bits-same-names-first"] = [
        ("a.ttf", with_bits(up, weight=700, fs_selection=0x20, mac_style=0x01)), ("b.ttf", base)]
    several["faces-bold-style-name-first"] = [
        ("a.ttf", with_names(with_bits(up, weight=700, fs_selection=0x20, mac_style=0x01),
                             names(style="Bold", full=f"{FAMILY} Regular"))), ("b.ttf", base)]
    several["faces-bold-full-name-first"] = [
        ("a.ttf", with_names(with_bits(up, weight=700, fs_selection=0x20, mac_style=0x01),
                             names(full=f"{FAMILY} Bold"))), ("b.ttf", base)]
    several["faces-named-fsselection-bold-first"] = [
        ("a.ttf", with_names(with_bits(up, fs_selection=0x20), bold_names)), ("b.ttf", base)]
    several["faces-named-macstyle-bold-first"] = [
        ("a.ttf", with_names(with_bits(up, mac_style=0x01), bold_names)), ("b.ttf", base)]
    for weight in (500, 550, 600, 700):
        several[f"faces-named-weight-{weight}-first"] = [
            ("a.ttf", with_names(with_bits(up, weight=weight), bold_names)), ("b.ttf", base)]
    italic_names = names(style="Italic")
    several["faces-named-fsselection-italic-first"] = [
        ("a.ttf", with_names(with_bits(up, fs_selection=0x01), italic_names)), ("b.ttf", base)]
    several["faces-named-macstyle-italic-first"] = [
        ("a.ttf", with_names(with_bits(up, mac_style=0x02), italic_names)), ("b.ttf", base)]
    several["faces-named-oblique-first"] = [
        ("a.ttf", with_names(with_bits(up, fs_selection=0x200), italic_names)), ("b.ttf", base)]
    # Faces without a full name all share the empty one, so they are one face: the first file's
    # (the bold copy here) is kept and the other is never offered, whatever the bits say.
    bold = with_bits(up, weight=700, fs_selection=0x20, mac_style=0x01)
    several["faces-no-full-name-bold-first"] = [
        ("a.ttf", with_names(bold, [r for r in names(style="Bold") if r[0] != 4])),
        ("b.ttf", with_names(base, [r for r in names() if r[0] != 4]))]
    # Two files with the same full name: the later revision wins over the file name.
    several["duplicate-newer-second"] = [
        ("a.ttf", up), ("b.ttf", with_tables(base, lambda f: setattr(f["head"], "fontRevision",
                                                                     2.0)))]
    several["duplicate-full-name-case"] = [
        ("a.ttf", with_names(with_bits(up, weight=700, fs_selection=0x20, mac_style=0x01),
                             names(style="Bold", full=f"{FAMILY.upper()} REGULAR"))),
        ("b.ttf", base)]
    # A copy FreeType cannot open before a working one.
    several["unopenable-before-working"] = [("a.ttf", damaged(base, "loca", "missing")),
                                            ("b.ttf", base)]
    unopenable = damaged(base, "loca", "missing")
    several["unopenable-older-first"] = [
        ("a.ttf", unopenable),
        ("b.ttf", with_tables(base, lambda f: setattr(f["head"], "fontRevision", 2.0)))]
    several["unopenable-bold-first"] = [
        ("a.ttf", damaged(with_names(with_bits(base, fs_selection=0x20), bold_names), "loca",
                          "missing")), ("b.ttf", base)]
    several["duplicate-unopenable-first"] = [("a.ttf", damaged(base, "loca", "missing")),
                                             ("b.ttf", upright())]
    several["duplicate-unopenable-second"] = [("a.ttf", upright()),
                                              ("b.ttf", damaged(base, "loca", "missing"))]
    several["vmetrics-65535-beside-working"] = [
        ("a.ttf", patched(base, "vhea", 34, "H", 0xFFFF)), ("b.ttf", base)]
    several["ttc-both-faces"] = [("x.ttc", collection(up, base))]
    # A collection whose face 1 FreeType cannot open, with face 0's full name and a later
    # revision: alone, face 0 draws (a face does not replace one of its own file); beside a copy
    # whose file name sorts first, face 1 replaces that copy and draws nothing.
    newer_unopenable = damaged(with_tables(base, lambda f: setattr(f["head"], "fontRevision",
                                                                   2.0)), "loca", "missing")
    several["ttc-unopenable-newer-face-1"] = [("x.ttc", collection(base, newer_unopenable))]
    several["ttc-unopenable-newer-face-1-beside-copy"] = [
        ("a.ttf", base), ("x.ttc", collection(base, newer_unopenable))]
    # A name table whose record count is 0xFFFF, its records running past the table: the records
    # that fit are read (FreeType reads none). Beside an upright copy whose file name sorts
    # after it, which of the two draws shows in the vertical form.
    count_ffff = patched(base, "name", 2, "H", 0xFFFF)
    several["name-count-ffff"] = [("x.ttf", count_ffff)]
    several["name-count-ffff-beside-upright"] = [("a.ttf", count_ffff), ("b.ttf", up)]
    return {**one, **several}


def main():
    out = Path(sys.argv[1])
    wanted = set(sys.argv[2:])
    (out / "other-face").mkdir(parents=True, exist_ok=True)
    (out / "other-face" / "q.ttf").write_bytes(other_face())
    for name, files in variants().items():
        if wanted and name not in wanted:
            continue
        (out / name).mkdir(parents=True, exist_ok=True)
        for file_name, data in files:
            (out / name / file_name).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
