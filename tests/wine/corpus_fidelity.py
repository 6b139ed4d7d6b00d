#!/usr/bin/python3
"""Fidelity on real fonts: how many drawings of the stand-in are those of the reference (the
cross-built programs under Wine), font by font.

  corpus_fidelity.py --wine-fidelity fidelity.exe --wine-check Morvanteline.exe
                     --native-fidelity fidelity --native-check Morvanteline --work DIR
                     [--font FILE[:INDEX]]... [--corpus] [--heights 12,16,20,30,48]
                     [--colours TEXT:BACK]... [--check [--min-identical PERCENT]]
                     [--show N] [--json FILE] [--pictures DIR] [--keep] [--mono]

Without --font the public corpus (CORPUS below, from Debian's packages) is measured; --font
measures any font file instead (INDEX: the face of a collection, default 0), --corpus as well.
For every font:

- a copy under the private family name PRIVATE_FAMILY and one under "Morvanteline" are made with
  fontTools (every family, full and PostScript name record rewritten; a face of a collection is
  taken out into a file of its own);
- the Wine side runs in a copy of one booted template prefix with both copies installed as a
  Windows user installs a font, the stand-in with a private fontconfig setup naming only them;
- the fidelity tool draws the character set (CHARSET) with the private family in both forms at
  every height and in every colour pair, each on a canvas twice the height, from the point (h/2,
  h/2), OPAQUE, one process per side doing all drawings;
- the check (Morvanteline.exe / the native program) runs once per side with the "Morvanteline"
  copy, and its status and first failed check are compared.

The vertical form is drawn only for fonts with a CJK code page (OS/2 ulCodePageRange1 bits 17 to
21): for other fonts the reference draws "@" requests with faces of its own, which no other
implementation has, so those drawings are left out of the figures (the output says so).

A negative height is an em height (the font request's negative lfHeight), drawn on a canvas
twice its size.

A character the font does not map (no cmap entry) is drawn too, but both sides then draw the
font's missing-glyph shape, which says nothing about how the font is drawn: such drawings are
counted apart ("not in the font") and left out of every figure and share.

Per font and in total it prints the drawings identical pixel for pixel, the drawings whose every
pixel has the same class (text colour, background colour or in between) and the check's verdict,
stand-in beside reference; the check is expected to fail (status 3) with any font but the test
font. Figures go to standard output, progress and errors to standard error. Exit status: 0; 1
with --check when fewer than --min-identical per cent of the drawings of mapped characters are
identical or any verdict differs; 2 when the run cannot be made (a bad argument, a file that is
not a font, Wine failing). --show N prints the first N differing drawings side by side; --json
writes every drawing's result; --pictures DIR writes pictures of the differing drawings and a
page that shows them (difference_pictures.py); --keep leaves the prefixes and drawings in the
work folder; --mono asks for
black and white glyphs (NONANTIALIASED_QUALITY), so that strikes are drawn whatever the font's
gasp table says.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import threading
import time
import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

from fontTools.ttLib import TTCollection, TTFont
from PIL import Image, ImageChops

import difference_pictures
import fontfile
import winerun
import workfolder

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

# The 22 characters, by group (and the group's short label for the figures).
CHARSET = [
    ("Latin letters and a digit", "Latin", [0x41, 0x62, 0x67, 0x37]),
    ("hiragana with small kana", "kana", [0x3042, 0x304B, 0x3063, 0x3083]),
    ("CJK punctuation with vertical alternates", "punctuation",
     [0x3001, 0x3002, 0x300C, 0x300D, 0x30FC]),
    ("kanji", "kanji", [0x4E00, 0x5B57, 0x6C38]),
    ("full-width forms", "full-width", [0xFF21, 0xFF08]),
    ("half-width forms", "half-width", [0xFF71, 0xFF76]),
    ("Hangul", "Hangul", [0xAC00, 0xD55C]),
]
CODE_POINTS = [cp for _, _, cps in CHARSET for cp in cps]
GROUP_OF = {cp: label for _, label, cps in CHARSET for cp in cps}

DEFAULT_HEIGHTS = [12, 16, 20, 30, 48]
# Text colour and background colour, RRGGBB: black on white and one colour pair.
DEFAULT_COLOURS = ["000000:FFFFFF", "1E5AC8:FAF0BE"]

CJK_CODE_PAGES = 0x003E0000  # ulCodePageRange1 bits 17-21: JIS, PRC, Big5, Wansung, Johab

# A run that cannot be made (a bad argument, a font that cannot be read, Wine failing): status
# 2; a measurement that misses --check: status 1.
winerun.FAIL_STATUS = 2
CHECK_FAILED = 1

# The folders whose recorded entries an interrupted run removes (the work folder unless --keep,
# the --pictures folder), and the --pictures folder's pictures.
SCRATCH = []
PICTURES = None


def fail(message):
    print(f"error: {message}", file=sys.stderr, flush=True)
    sys.exit(winerun.FAIL_STATUS)


def progress(message):
    print(f"corpus fidelity: {message}", file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# Fonts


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
            fail(f"{path} (package {package}) is missing: install the corpus with "
                 "tools/install-deps --corpus")
        sources.append(FontSource(Path(path), face_index_of(Path(path), family), package))
    return sources


def face_index_of(path, family):
    if path.suffix.lower() not in (".ttc", ".otc"):
        return 0
    collection = TTCollection(str(path), lazy=True)
    for index, font in enumerate(collection.fonts):
        if font["name"].getDebugName(1) == family:
            return index
    fail(f"{path} has no face named {family!r}")


def open_face(source):
    trouble = fontfile.problem(source.path, source.index)
    if trouble:
        fail(f"{source.path} {trouble}")
    try:
        with open(source.path, "rb") as f:
            is_collection = f.read(4) == b"ttcf"
        if is_collection:
            collection = TTCollection(str(source.path), recalcBBoxes=False,
                                      recalcTimestamp=False)
            if not 0 <= source.index < len(collection.fonts):
                fail(f"{source.path} holds {len(collection.fonts)} faces; there is no face "
                     f"{source.index}")
            return collection.fonts[source.index], True
        if source.index != 0:
            fail(f"{source.path} is not a collection: it has only face 0")
        return TTFont(str(source.path), recalcBBoxes=False, recalcTimestamp=False), False
    except OSError as error:
        fail(f"cannot read {source.path}: {error}")
    except Exception as error:  # fontTools raises plain exceptions for files it cannot parse
        fail(f"{source.path} is not a font fontTools can read: {error}")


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
    outlines: str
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


def describe(font, source, is_collection):
    family = font["name"].getDebugName(1) or "?"
    where = f"{source.path}" + (f" face {source.index}" if is_collection else "")
    if source.package:
        where = f"{source.package}: {where}"
    outlines = "CFF" if ("CFF " in font or "CFF2" in font) else "TrueType"
    # The OS/2 code pages from the table's bytes (version >= 1: ulCodePageRange1 at byte 78),
    # which fontTools cannot decompile when the table is shorter than its version says.
    os2 = font.reader["OS/2"] if "OS/2" in font.reader else b""
    cjk = (len(os2) >= 82 and int.from_bytes(os2[0:2], "big") >= 1
           and bool(int.from_bytes(os2[78:82], "big") & CJK_CODE_PAGES))
    notes = [f"{outlines} outlines"]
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


def prepare_fonts(source, out_dir):
    """Writes the private-family copy and the "Morvanteline" copy into out_dir; returns
    (private path, check path, FontInfo)."""
    out_dir.mkdir(parents=True, exist_ok=True)
    # The font is described from a copy of its own: a table fontTools has read is compiled
    # anew when the font is saved, which can change its bytes (an EBLC table, a gasp table with
    # bytes after its ranges), and the copies must differ from the font in their names only.
    described, is_collection = open_face(source)
    try:
        info = describe(described, source, is_collection)
    except Exception as error:  # fontTools raises plain exceptions for tables it cannot parse
        fail(f"{source.path}: fontTools cannot read it ({type(error).__name__}: {error})")
    font, _ = open_face(source)
    suffix = ".otf" if info.outlines == "CFF" else ".ttf"
    paths = []
    for family, stem in ((PRIVATE_FAMILY, "corpus-face"), (CHECK_FAMILY, "morvanteline")):
        rename(font, family)
        path = out_dir / (stem + suffix)
        try:
            font.save(str(path))
        except Exception as error:
            fail(f"cannot write the renamed copy of {source.path}: {error}")
        paths.append(path)
    return paths[0], paths[1], info


# ---------------------------------------------------------------------------------------------
# Wine prefixes


def make_template(path):
    prefix = winerun.Prefix(path)
    prefix.create([])
    prefix.kill()
    return prefix


def install_fonts(prefix, fonts):
    for font, family in fonts:
        prefix.install_font(font, f"{family} (TrueType)")


# ---------------------------------------------------------------------------------------------
# Drawings


def drawing_names(forms, heights, colours):
    names = []
    for form in forms:
        for height in heights:
            for pair in colours:
                pair_name = pair.replace(":", "-").upper()
                for cp in CODE_POINTS:
                    name = f"{form}-{height}-{pair_name}-{cp:04X}.bmp"
                    names.append((form, height, pair, cp, name))
    return names


NONZERO = [0] + [255] * 255  # a channel's lookup table: 0 where 0, 255 elsewhere


def classes(image, text, back):
    """Two masks: pixels that are not the text colour, pixels that are not the background colour
    (a pixel in neither is in between)."""

    def not_colour(colour):
        difference = ImageChops.difference(image, Image.new("RGB", image.size, colour))
        r, g, b = (channel.point(NONZERO) for channel in difference.split())
        return ImageChops.lighter(ImageChops.lighter(r, g), b).tobytes()

    return not_colour(text), not_colour(back)


def rgb(hex_text):
    value = int(hex_text, 16)
    return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


def load(path):
    if not path.is_file():
        return None
    with Image.open(path) as image:
        return image.convert("RGB")


def compare_drawing(native_path, wine_path, pair):
    """(identical, same classes) for one drawing; a missing file agrees with nothing."""
    native, wine = load(native_path), load(wine_path)
    if native is None or wine is None or native.size != wine.size:
        return False, False
    if native.tobytes() == wine.tobytes():
        return True, True
    text, back = (rgb(c) for c in pair.split(":"))
    return False, classes(native, text, back) == classes(wine, text, back)


def picture(image, pair):
    text, back = (rgb(c) for c in pair.split(":"))
    width, height = image.size
    pixels = image.load()
    rows = []
    for y in range(height):
        rows.append("".join("#" if pixels[x, y] == text else "." if pixels[x, y] == back else "+"
                            for x in range(width)))
    return rows


def side_by_side(native_path, wine_path, pair):
    native, wine = load(native_path), load(wine_path)
    if native is None or wine is None:
        return "  (a drawing is missing)"
    a, b = picture(native, pair), picture(wine, pair)
    width = len(a[0])
    lines = [f"  {'stand-in':<{width}}   {'reference':<{width}}   pixels that differ"]
    na, wa = native.load(), wine.load()
    for y, (ra, rb) in enumerate(zip(a, b)):
        diff = "".join("X" if na[x, y] != wa[x, y] else " " for x in range(width))
        lines.append(f"  {ra}   {rb}   {diff}")
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# Runs


def first_failure(status, err):
    if status == 0:
        return "status 0, every check passed"
    for line in err.decode(errors="replace").splitlines():
        if line.strip().startswith("Assertion failed"):
            return f"status {status}, {line.strip()}"
    return f"status {status}, no failed check reported ({err[:80]!r})"


def run_program(run, what):
    """run() -> (status, stdout, stderr); a program that hangs is a clear failure."""
    try:
        return run()
    except subprocess.TimeoutExpired:
        fail(f"{what} did not end within {winerun.RUN_TIMEOUT} s")


def run_native(args, fonts, work, fidelity_args):
    conf = winerun.write_fonts_conf(work / "native-fontconfig", [fonts])
    env = winerun.native_env(conf.resolve())
    # Both names must lead to the copies: a setup that fontconfig cannot read would leave the
    # stand-in drawing with whatever the machine has.
    for family in (PRIVATE_FAMILY, CHECK_FAMILY):
        matched = subprocess.run(["fc-match", "-f", "%{file}", family], env=env,
                                 capture_output=True, text=True, timeout=60).stdout
        if Path(matched).resolve().parent != Path(fonts).resolve():
            fail(f"fontconfig matches {family!r} with {matched!r}, not a file of {fonts}")
    draw_dir, check_dir = work / "native", work / "native-check"
    draw_dir.mkdir()
    check_dir.mkdir()
    status, _, err = run_program(lambda: winerun.run_captured(
        [str(Path(args.native_fidelity).resolve()), *fidelity_args], draw_dir, env),
        "the fidelity tool on the stand-in")
    if status != 0:
        fail(f"the fidelity tool on the stand-in: status {status}, "
             f"{err.decode(errors='replace')}")
    status, _, err = run_program(lambda: winerun.run_captured(
        [str(Path(args.native_check).resolve())], check_dir, env), "the check on the stand-in")
    return draw_dir, first_failure(status, err)


def run_wine(args, template, font_files, work, fidelity_args):
    prefix = winerun.copy_prefix(template, work / "prefix")
    try:
        install_fonts(prefix, font_files)
        (prefix.path / "ready").touch()
        draw_dir, check_dir = work / "wine", work / "wine-check"
        draw_dir.mkdir()
        check_dir.mkdir()
        status, _, err = run_program(
            lambda: prefix.run(args.wine_fidelity, draw_dir, fidelity_args),
            "the fidelity tool under Wine")
        if status != 0:
            fail(f"the fidelity tool under Wine: status {status}, "
                 f"{err.decode(errors='replace')}")
        status, _, err = run_program(lambda: prefix.run(args.wine_check, check_dir),
                                     "the check under Wine")
    finally:
        prefix.kill()
    if not args.keep:
        shutil.rmtree(prefix.path, ignore_errors=True)
    return draw_dir, first_failure(status, err)


@dataclass
class Tally:
    """Drawings of characters the font maps (the figures), and apart from them the drawings of
    characters it does not map, which both sides draw with the missing-glyph shape."""

    drawings: int = 0
    identical: int = 0
    same_classes: int = 0
    not_in_font: int = 0
    not_in_font_identical: int = 0

    def add(self, identical, same_classes, in_font=True):
        if not in_font:
            self.not_in_font += 1
            self.not_in_font_identical += identical
            return
        self.drawings += 1
        self.identical += identical
        self.same_classes += same_classes

    def merge(self, other):
        self.drawings += other.drawings
        self.identical += other.identical
        self.same_classes += other.same_classes
        self.not_in_font += other.not_in_font
        self.not_in_font_identical += other.not_in_font_identical

    def share(self, n):
        return f"{100.0 * n / self.drawings:.1f} %" if self.drawings else "n/a"

    def identical_share(self):
        """Per cent of the drawings of mapped characters that are identical; None without any."""
        return 100.0 * self.identical / self.drawings if self.drawings else None

    def line(self):
        text = (f"{self.drawings} drawings: identical {self.identical}/{self.drawings} "
                f"({self.share(self.identical)}), identical classes "
                f"{self.same_classes}/{self.drawings} ({self.share(self.same_classes)})")
        if self.not_in_font:
            text += (f"; not in the font: {self.not_in_font} more drawings, left out "
                     f"({self.not_in_font_identical} of them identical)")
        return text

    def short(self):
        text = f"{self.identical}/{self.drawings}"
        return text + (f" (+{self.not_in_font} not in the font)" if self.not_in_font else "")


def verdict_line(verdict, expected):
    """The check's outcome, marked as expected or not: status 3 is what any font but the test
    font gives, not a fault of the run."""
    if verdict.startswith(expected + ","):
        return f"{expected} as expected; " + verdict[len(expected) + 2:]
    return f"UNEXPECTED {verdict}"


def tally_drawings(info, forms, heights, colours, native_dir, wine_dir, report, differing):
    """Compares every drawing of the two sides; returns the tallies in total and by height, form,
    colour pair and character group. Drawings of characters the font does not map are counted
    apart from the figures; the differing drawings of mapped ones are appended to `differing`."""
    tally, by_height, by_form, by_pair, by_group = Tally(), {}, {}, {}, {}
    for form, height, pair, cp, name in drawing_names(forms, heights, colours):
        identical, same = compare_drawing(native_dir / name, wine_dir / name, pair)
        in_font = info.maps(cp)
        for table, key in ((None, None), (by_height, height), (by_form, form), (by_pair, pair),
                           (by_group, GROUP_OF[cp])):
            (tally if table is None else table.setdefault(key, Tally())).add(identical, same,
                                                                             in_font)
        report["drawings"].append({"font": info.title, "form": form, "height": height,
                                   "colours": pair, "code_point": f"U+{cp:04X}",
                                   "in_font": in_font, "identical": identical,
                                   "same_classes": same})
        if in_font and not identical:
            differing.append((form, height, pair, cp, name))
    return tally, by_height, by_form, by_pair, by_group


def caption(form, height, pair, cp):
    """The drawing's name; the character itself only when it is visible (a control, format or
    line-breaking character, such as U+202E, would turn or break the line it is printed on)."""
    character = chr(cp)
    shown = "" if unicodedata.category(character) in ("Cc", "Cf", "Cs", "Co", "Cn", "Zl",
                                                      "Zp") else f"{character} "
    return (f"U+{cp:04X} {shown}{'vertical' if form == 'v' else 'horizontal'} "
            f"height {height} colours {pair}")


def kept_size(folders):
    """Bytes in the folders, each file once however many names it has (the prefixes share
    files through hard links)."""
    seen, total = set(), 0
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in files:
                info = os.lstat(os.path.join(root, name))
                if (info.st_dev, info.st_ino) not in seen:
                    seen.add((info.st_dev, info.st_ino))
                    total += info.st_size
    return total


def measure_font(args, template, work, prepared, heights, colours, report):
    private, check, info = prepared
    forms = ["h", "v"] if info.cjk else ["h"]
    fidelity_args = []
    for h in heights:
        fidelity_args += ["--height", str(h)]
    for pair in colours:
        fidelity_args += ["--colours", pair]
    if not info.cjk:
        fidelity_args.append("--horizontal-only")
    if args.mono:
        fidelity_args.append("--mono")
    fidelity_args += [PRIVATE_FAMILY, *(f"{cp:04X}" for cp in CODE_POINTS)]

    started = time.monotonic()
    native_result = {}

    def native_side():
        try:
            native_result["value"] = run_native(args, work / "fonts", work, fidelity_args)
        except BaseException as error:  # reported in the main thread (SystemExit, Ctrl-C too)
            native_result["error"] = error

    thread = threading.Thread(target=native_side)
    thread.start()
    try:
        wine_dir, wine_verdict = run_wine(
            args, template, [(private, PRIVATE_FAMILY), (check, CHECK_FAMILY)], work,
            fidelity_args)
    except BaseException:
        winerun.stop_programs()  # the native side's program too, so that it ends now
        raise
    finally:
        thread.join()
    if "error" in native_result:
        raise native_result["error"]
    native_dir, native_verdict = native_result["value"]
    elapsed = time.monotonic() - started

    differing = []
    tally, by_height, by_form, by_pair, by_group = tally_drawings(
        info, forms, heights, colours, native_dir, wine_dir, report, differing)

    missing = [cp for cp in CODE_POINTS if not info.maps(cp)]
    print(f"== {info.title}")
    print(f"   {'; '.join(info.notes)}")
    print(f"   {tally.line()}")
    if missing:
        print(f"   not in the font ({len(missing)} of {len(CODE_POINTS)} characters, drawn with "
              f"the missing-glyph shape, left out of the figures): "
              + " ".join(f"U+{cp:04X}" for cp in missing))
    print("   by height (identical, identical classes): " + "; ".join(
        f"{h}: {t.identical}, {t.same_classes}/{t.drawings}"
        for h, t in sorted(by_height.items())))
    print("   by form: " + "; ".join(
        f"{'horizontal' if f == 'h' else 'vertical'} {t.identical}/{t.drawings}"
        for f, t in by_form.items()) + ("" if info.cjk else
                                        " (vertical form left out: no CJK code page)"))
    print("   by colours: " + "; ".join(f"{p} {t.identical}/{t.drawings}"
                                        for p, t in by_pair.items()))
    print("   by characters: " + "; ".join(
        f"{g} {t.identical}/{t.drawings}" if t.drawings else f"{g} not in the font"
        for g, t in by_group.items()))
    same_verdict = native_verdict == wine_verdict
    expected = "status 0" if info.is_test_font() else "status 3"
    print(f"   check with this font named {CHECK_FAMILY!r} (expected: {expected}, "
          + ("the test font passes it)" if info.is_test_font() else
             "any font but the test font fails it)"))
    print(f"     stand-in:  {verdict_line(native_verdict, expected)}")
    print(f"     reference: {verdict_line(wine_verdict, expected)}")
    print(f"   verdict: {'same' if same_verdict else 'DIFFERENT'}   ({elapsed:.1f} s)", flush=True)
    for form, height, pair, cp, name in differing[: args.show]:
        print(f"   -- {caption(form, height, pair, cp)}")
        print(side_by_side(native_dir / name, wine_dir / name, pair))
    if args.show and not differing:
        print("   no drawing differs")
    if PICTURES is not None:
        PICTURES.add_font(info.title, [tally.line()], [
            (caption(form, height, pair, cp), native_dir / name, wine_dir / name)
            for form, height, pair, cp, name in differing])
    report["fonts"].append({"font": info.title, "notes": info.notes, "drawings": tally.drawings,
                            "identical": tally.identical, "same_classes": tally.same_classes,
                            "not_in_font": tally.not_in_font,
                            "not_in_font_identical": tally.not_in_font_identical,
                            "characters_not_in_font": [f"U+{cp:04X}" for cp in missing],
                            "check_stand_in": native_verdict, "check_reference": wine_verdict})
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return info, tally, same_verdict


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine-fidelity", required=True)
    parser.add_argument("--wine-check", required=True)
    parser.add_argument("--native-fidelity", required=True)
    parser.add_argument("--native-check", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--font", action="append", default=[], metavar="FILE[:INDEX]")
    parser.add_argument("--corpus", action="store_true")
    parser.add_argument("--heights", default=",".join(map(str, DEFAULT_HEIGHTS)))
    parser.add_argument("--colours", action="append", metavar="TEXT:BACK")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--min-identical", type=float, default=99.0)
    parser.add_argument("--show", type=int, default=0)
    parser.add_argument("--json")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--pictures")
    parser.add_argument("--mono", action="store_true")
    args = parser.parse_args()

    for path in (args.wine_fidelity, args.wine_check, args.native_fidelity, args.native_check):
        if not Path(path).is_file():
            fail(f"{path} is missing: build it first")
    try:
        heights = [int(h) for h in args.heights.split(",")]
    except ValueError:
        fail(f"--heights takes heights separated by commas, not {args.heights!r}")
    if not heights or any(not 1 <= abs(h) <= 1000 for h in heights):
        fail("every height must be 1 to 1000, or -1 to -1000 for an em height")
    colours = args.colours or DEFAULT_COLOURS
    for pair in colours:
        parts = pair.split(":")
        if len(parts) != 2 or any(len(p) != 6 or not all(c in "0123456789abcdefABCDEF" for c in p)
                                  for p in parts):
            fail(f"--colours takes RRGGBB:RRGGBB, not {pair!r}")
        if parts[0].upper() == parts[1].upper():
            fail(f"--colours {pair}: text and background colours must differ")
    sources = [parse_font_argument(f) for f in args.font]
    for source in sources:
        if not source.path.is_file():
            fail(f"{source.path} is missing")
    if args.corpus or not sources:
        sources = corpus_sources() + sources

    # The programs run in folders of their own, recorded in the work folder's manifest: the next
    # run removes them and nothing else (the --json file may lie beside them and stays).
    work = workfolder.claim_or_exit(
        args.work, names=["template", *(f"font{index}" for index in range(len(sources)))],
        results=[args.json, args.pictures])
    global PICTURES
    if not args.keep:
        SCRATCH.append(work)
    if args.pictures:
        try:
            PICTURES = difference_pictures.Pictures(args.pictures, work)
        except workfolder.Refused as refused:
            fail(f"--pictures: {refused}")
        SCRATCH.append(PICTURES.folder)
    started = time.monotonic()
    # Every copy is made before anything runs, so that a font that cannot be read stops the run
    # at once.
    progress(f"making the renamed copies of {len(sources)} font(s)")
    prepared = [prepare_fonts(source, work / f"font{index}" / "fonts")
                for index, source in enumerate(sources)]
    progress("preparing Wine: booting the template prefix (a few seconds; the first time Wine "
             "is used on this machine, longer)")
    template = make_template(work / "template")
    print(f"copies of {len(sources)} font(s) made and the template prefix booted in "
          f"{time.monotonic() - started:.1f} s", flush=True)

    report = {"heights": heights, "colours": colours, "fonts": [], "drawings": []}
    total, verdicts_differ, left_out = Tally(), [], []
    for index, fonts in enumerate(prepared):
        progress(f"[{index + 1}/{len(prepared)}] measuring {fonts[2].title}")
        info, tally, same_verdict = measure_font(args, template.path, work / f"font{index}",
                                                 fonts, heights, colours, report)
        total.merge(tally)
        if not same_verdict:
            verdicts_differ.append(info.title)
        if not info.cjk:
            left_out.append(info.title)
    if not args.keep:
        shutil.rmtree(template.path, ignore_errors=True)
    else:
        kept = [template.path] + [work / f"font{i}" for i in range(len(prepared))]
        progress(f"--keep: the template prefix and each font's prefix, copies and drawings are "
                 f"kept in {work} ({kept_size(kept) / 1e6:.0f} MB); the next run removes them")

    print(f"== total over {len(sources)} font(s), {len(CODE_POINTS)} characters, heights "
          f"{', '.join(map(str, heights))}, colours {', '.join(colours)}")
    print(f"   {total.line()}")
    print(f"   check verdict: same for {len(sources) - len(verdicts_differ)} of {len(sources)} "
          f"font(s)" + (f"; different: {', '.join(verdicts_differ)}" if verdicts_differ else ""))
    if left_out:
        print("   vertical form left out (no CJK code page; the reference draws \"@\" requests "
              "with built-in faces of its own): " + ", ".join(left_out))
    print(f"   time: {time.monotonic() - started:.1f} s", flush=True)
    if PICTURES is not None:
        page = PICTURES.write_page([f"total over {len(sources)} font(s)", total.line()])
        print(f"   pictures of the differing drawings: {page}", flush=True)
    if args.json:
        Path(args.json).write_text(json.dumps(report, indent=1) + "\n")

    if args.check:
        share = total.identical_share()
        faults = []
        if share is None:
            faults.append("no drawing of a character the fonts map")
        elif share < args.min_identical:
            faults.append(f"{share:.1f} % of the drawings of characters in the fonts are "
                          f"identical, fewer than {args.min_identical:g} %")
        if verdicts_differ:
            faults.append(f"the check's verdict differs for {len(verdicts_differ)} font(s)")
        if faults:
            print(f"FAIL: {'; '.join(faults)}", flush=True)
            return CHECK_FAILED
        print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(winerun.run_interruptible(main, lambda: SCRATCH))
