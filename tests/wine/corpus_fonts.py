"""The fonts of the fidelity runs over real fonts (corpus_fidelity.py, repertoire.py): the public
corpus (CORPUS, from Debian's packages) or font files named on the command line, each face read
with fontTools, described (outlines, instructions, gasp, VDMX, strikes, code pages, the
characters it maps) and copied under another family name, so that the copy differs from the
font in its names only.

A font that cannot be read or written raises winerun.Failed.
"""

from dataclasses import dataclass, field
from pathlib import Path

from fontTools.ttLib import TTCollection, TTFont

import fontfile
import sfnt
import winerun

PRIVATE_FAMILY = "Morv Corpus Face"
CHECK_FAMILY = "Morvanteline"

# The public corpus: Debian package, file, family name of the face measured.
CORPUS = [
    ("fonts-ipafont-gothic", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "IPAGothic"),
    ("fonts-noto-cjk", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
     "Noto Sans CJK JP"),
    ("fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans"),
    ("fonts-liberation2", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
     "Liberation Sans"),
    ("fonts-droid-fallback", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
     "Droid Sans Fallback"),
    ("fonts-vlgothic", "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", "VL Gothic"),
    ("fonts-wqy-zenhei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", "WenQuanYi Zen Hei"),
    ("fonts-arphic-ukai", "/usr/share/fonts/truetype/arphic/ukai.ttc", "AR PL UKai CN"),
]

CJK_CODE_PAGES = 0x003E0000  # ulCodePageRange1 bits 17-21: JIS, PRC, Big5, Wansung, Johab


@dataclass
class FontSource:
    path: Path
    index: int
    package: str = ""


def parse_font_argument(text):
    path = Path(text)
    if not path.exists() and ":" in text:
        head, _, tail = text.rpartition(":")
        if tail.isdigit():
            return FontSource(Path(head), int(tail))
    return FontSource(path, 0)


def corpus_sources():
    sources = []
    for package, path, family in CORPUS:
        if not Path(path).is_file():
            raise winerun.Failed(f"{path} (package {package}) is missing: install the corpus "
                                 "with tools/install-deps --corpus")
        sources.append(FontSource(Path(path), face_index_of(Path(path), family), package))
    return sources


def sources(font_arguments, corpus):
    """The fonts a run measures: those of the FILE[:INDEX] arguments, after the public corpus
    when `corpus` is set or no argument is given. Raises winerun.Failed for a file that is
    missing."""
    named = [parse_font_argument(text) for text in font_arguments]
    for source in named:
        if not source.path.is_file():
            raise winerun.Failed(f"{source.path} is missing")
    return corpus_sources() + named if corpus or not named else named


def face_index_of(path, family):
    if path.suffix.lower() not in (".ttc", ".otc"):
        return 0
    collection = TTCollection(str(path), lazy=True)
    for index, font in enumerate(collection.fonts):
        if font["name"].getDebugName(1) == family:
            return index
    raise winerun.Failed(f"{path} has no face named {family!r}")


def open_face(source):
    """(the face as a TTFont, whether the file is a collection)."""
    trouble = fontfile.problem(source.path, source.index)
    if trouble:
        raise winerun.Failed(f"{source.path} {trouble}")
    try:
        with open(source.path, "rb") as f:
            is_collection = sfnt.kind(f.read(4)) == "collection"
        if is_collection:
            collection = TTCollection(str(source.path), recalcBBoxes=False,
                                      recalcTimestamp=False)
            faces = collection.fonts
        elif source.index == 0:
            faces = [TTFont(str(source.path), recalcBBoxes=False, recalcTimestamp=False)]
    except OSError as error:
        raise winerun.Failed(f"cannot read {source.path}: {error}") from None
    except Exception as error:  # fontTools raises plain exceptions for files it cannot parse
        raise winerun.Failed(f"{source.path} is not a font fontTools can read: {error}") from None
    if not is_collection and source.index != 0:
        raise winerun.Failed(f"{source.path} is not a collection: it has only face 0")
    if not 0 <= source.index < len(faces):
        raise winerun.Failed(f"{source.path} holds {len(faces)} faces; there is no face "
                             f"{source.index}")
    return faces[source.index], is_collection


def rename(font, family):
    """Gives the font the family name `family` in every family, full, unique and PostScript name
    record, on every platform and in every language, and makes sure Windows' English family
    record exists."""
    name = font["name"]
    subfamily = (name.getName(2, 3, 1, 0x409) or name.getName(2, 1, 0, 0) or "Regular")
    subfamily = subfamily.toUnicode() if hasattr(subfamily, "toUnicode") else str(subfamily)
    full = family if subfamily.lower() in ("regular", "normal", "book", "roman") else (
        f"{family} {subfamily}")
    postscript = (family + "-" + subfamily).replace(" ", "")
    values = {1: family, 3: f"{family};{subfamily}", 4: full, 6: postscript, 16: family,
              18: full, 21: family}
    for record in name.names:
        if record.nameID in values:
            record.string = values[record.nameID]
    if not name.getName(1, 3, 1, 0x409):
        for name_id in (1, 2, 4, 6):
            name.setName(values.get(name_id, subfamily), name_id, 3, 1, 0x409)


@dataclass
class FontInfo:
    title: str
    outlines: str  # "TrueType", "CFF" or "" (none)
    cjk: bool
    notes: list = field(default_factory=list)
    family: str = ""
    mapped: frozenset = frozenset()  # the code points the font's cmap maps

    def maps(self, cp):
        return cp in self.mapped

    def is_test_font(self):
        return self.family == CHECK_FAMILY


def gasp_flags(flags):
    names = [name for bit, name in ((1, "grid-fit"), (2, "grey"), (4, "symmetric grid-fit"),
                                    (8, "symmetric smoothing")) if flags & bit]
    return "+".join(names) if names else "none"


def label(font):
    """The face's name as a user knows it: the family, with the style when it is not the
    regular one ("DejaVu Sans Mono Bold Oblique")."""
    name = font["name"]
    family = name.getDebugName(16) or name.getDebugName(1) or "?"
    style = name.getDebugName(17) or name.getDebugName(2) or ""
    if style.lower() in ("", "regular", "normal", "book", "roman"):
        return family
    return f"{family} {style}"


def _has_glyph_data(font):
    """Whether any glyph of the glyf table has data (contours or components): loca's offsets
    grow somewhere. A glyf table of empty glyphs only (a colour font's) draws nothing."""
    try:
        offsets = list(font["loca"].locations)
    except Exception:  # a loca table fontTools cannot read: the glyph data is taken as there
        return True
    return any(b > a for a, b in zip(offsets, offsets[1:]))


def font_kind(font):
    """What the font draws with, from its tables: (kind, outlines), outlines being "CFF",
    "TrueType" or "" (none). The kind names the outlines, bitmaps only, or colour glyphs (with
    what they lie over)."""
    if "CFF " in font or "CFF2" in font:
        outlines = "CFF"
    elif "glyf" in font and "loca" in font and _has_glyph_data(font):
        outlines = "TrueType"
    else:
        outlines = ""
    colour = [name for table, name in (("COLR", "COLR layers"), ("CBDT", "CBDT bitmaps"),
                                       ("sbix", "sbix images"), ("SVG ", "SVG glyphs"))
              if table in font]
    bitmaps = [table for table in ("EBDT", "bdat") if table in font]
    if outlines:
        kind = f"{outlines} outlines"
    elif bitmaps:
        kind = f"bitmaps only ({', '.join(bitmaps)})"
    elif colour:
        kind = "colour glyphs only"
    else:
        kind = "no outlines or bitmaps"
    if colour:
        kind += f"; colour: {', '.join(colour)}"
    return kind, outlines


def describe(font, source, is_collection):
    family = font["name"].getDebugName(1) or "?"
    where = f"{source.path}" + (f" face {source.index}" if is_collection else "")
    if source.package:
        where = f"{source.package}: {where}"
    kind, outlines = font_kind(font)
    # The OS/2 code pages from the table's bytes (version >= 1: ulCodePageRange1 at byte 78),
    # which fontTools cannot decompile when the table is shorter than its version says.
    os2 = font.reader["OS/2"] if "OS/2" in font.reader else b""
    cjk = (len(os2) >= 82 and sfnt.field(os2, 0, "H") >= 1
           and bool(sfnt.field(os2, 78, "I") & CJK_CODE_PAGES))
    notes = [kind]
    if outlines == "TrueType":
        notes.append("instructions" if ("fpgm" in font or "prep" in font) else
                     "no instructions")
    if "gasp" in font:
        try:
            ranges = sorted(font["gasp"].gaspRange.items())
            notes.append("gasp " + ", ".join(
                f"{'up to ' + str(ppem) if ppem != 0xFFFF else 'above'}: {gasp_flags(flags)}"
                for ppem, flags in ranges))
        except Exception:  # fontTools refuses a gasp table with bytes after its ranges
            notes.append("gasp (not readable by fontTools)")
    if "VDMX" in font:
        notes.append("VDMX")
    if "EBLC" in font:
        try:
            ppems = sorted({strike.bitmapSizeTable.ppemY for strike in font["EBLC"].strikes})
            notes.append("embedded bitmaps at ppem " + ",".join(map(str, ppems)))
        except Exception:  # fontTools refuses some index subtables
            notes.append("embedded bitmaps (EBLC not readable by fontTools)")
    if is_collection:
        notes.append("from a collection")
    notes.append("CJK code page" if cjk else "no CJK code page")
    try:
        mapped = frozenset(font.getBestCmap() or {})
    except Exception:  # a cmap fontTools cannot read maps nothing it can tell
        mapped = frozenset()
    return FontInfo(f"{label(font)} ({where})", outlines, cjk, notes, family, mapped)


def renamed_copies(source, out_dir, copies):
    """Writes a copy of the face into out_dir for each (family, file stem) of `copies`, renamed
    to that family; returns ([their paths], FontInfo)."""
    out_dir.mkdir(parents=True, exist_ok=True)
    # The font is described from a copy of its own: a table fontTools has read is compiled
    # anew when the font is saved, which can change its bytes (an EBLC table, a gasp table with
    # bytes after its ranges), and the copies must differ from the font in their names only.
    described, is_collection = open_face(source)
    try:
        info = describe(described, source, is_collection)
    except Exception as error:  # fontTools raises plain exceptions for tables it cannot parse
        raise winerun.Failed(f"{source.path}: fontTools cannot read it "
                             f"({type(error).__name__}: {error})") from None
    font, _ = open_face(source)
    suffix = ".otf" if info.outlines == "CFF" else ".ttf"
    paths = []
    for family, stem in copies:
        rename(font, family)
        path = out_dir / (stem + suffix)
        try:
            font.save(str(path))
        except Exception as error:  # fontTools raises plain exceptions for tables it cannot write
            raise winerun.Failed(f"cannot write the renamed copy of {source.path}: "
                                 f"{error}") from None
        paths.append(path)
    return paths, info


def prepare_fonts(source, out_dir):
    """Writes the private-family copy and the "Morvanteline" copy into out_dir; returns
    (private path, check path, FontInfo)."""
    (private, check), info = renamed_copies(
        source, out_dir, ((PRIVATE_FAMILY, "corpus-face"), (CHECK_FAMILY, "morvanteline")))
    return private, check, info
