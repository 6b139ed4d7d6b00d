#!/usr/bin/python3
"""Fidelity of lines of text: every line of a UTF-8 file drawn with one TextOutW of the whole
line, in both forms, at every height and in every colour pair asked for, by the stand-in and by
the reference (the cross-built text tool under Wine), each drawing compared whole.

  text_fidelity.py --wine-text textlines.exe --native-text textlines --work DIR
                   [--text FILE] [--font FILE[:INDEX]]... [--corpus] [--heights H,H...]
                   [--colours TEXT:BACK]... [--mono] [--show N] [--pictures DIR]
                   [--json FILE] [--keep] [--check]

Without --text the default lines (text-lines.txt beside this file: Japanese, Chinese, Korean,
full-width dates, CJK punctuation, Latin words and digits, Latin mixed with kanji, Cyrillic,
Greek, Arabic, Hebrew, Devanagari, Thai, left to right mixed with right to left) are drawn.
Without --font the public corpus of corpus_fidelity.py is measured, with --corpus as well.

For every font a copy under a private family name is made with fontTools, installed in a copy
of one booted template prefix and, for the stand-in, in a private fontconfig setup naming only
it; one process per side draws every line (textlines --hash), each on a canvas sized to the line
(text_lines.cpp). Drawings whose hashes agree are identical; the others are compared pixel by
pixel (pixels that differ, the first column that differs, whether every pixel keeps its class).

A line holding a character the font does not map draws that character's missing-glyph shape,
which says nothing about how the font is drawn: such drawings are counted apart ("not in the
font") and left out of the figures. The vertical form is drawn only for fonts with a CJK code
page, as in corpus_fidelity.py.

Each line is put in a class by the scripts of its characters (fontTools.unicodedata; characters
of the Common and Inherited scripts alone make the class "Common"), and the figures are given per
font, form, height and line, and in total per form, height and class. --show N prints the first
N differing drawings of each font side by side as text, --pictures DIR writes pictures of them
and a page (difference_pictures.py), --json writes every drawing's result. Exit status 0 when
the run was made (differences are figures, not failures), 2 when it could not be made; with
--check, 1 when a drawing of a line whose characters are all in the font differs.
"""

import argparse
import shutil
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

from fontTools import unicodedata as fontunicode

import corpus_fonts
import drawings
import fidelity_outputs
import font_jobs
import font_lists
import pairrun
import winerun

PRIVATE_FAMILY = corpus_fonts.PRIVATE_FAMILY
DEFAULT_LINES = Path(__file__).resolve().parent / "text-lines.txt"
DEFAULT_HEIGHTS = [12, 16, 30]
DEFAULT_COLOURS = ["000000:FFFFFF"]
MAX_CODE_POINTS = 200  # text_lines.cpp's kMaxCodePoints

winerun.FAIL_STATUS = 2
SCRATCH = []


def fail(message):
    raise winerun.Failed(message)


def progress(message):
    print(f"fidelity --text: {message}", file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# Lines and their classes


def read_lines(path):
    """[(number, text)] of the lines the text tool draws: those that are not empty (a CR before
    the LF left out), numbered from 1 by their line in the file. Raises Failed for a file that
    is not UTF-8 or a line the tool refuses."""
    try:
        text = Path(path).read_bytes().decode("utf-8")
    except OSError as error:
        fail(f"--text {path}: {error.strerror}")
    except UnicodeDecodeError as error:
        fail(f"--text {path}: not UTF-8 ({error.reason} at byte {error.start})")
    lines = []
    for number, line in enumerate(text.split("\n"), start=1):
        line = line[:-1] if line.endswith("\r") else line
        if not line:
            continue
        if "\0" in line:
            fail(f"--text {path}: line {number} holds a NUL")
        if len(line) > MAX_CODE_POINTS:
            fail(f"--text {path}: line {number} has more than {MAX_CODE_POINTS} characters")
        lines.append((number, line))
    if not lines:
        fail(f"--text {path} holds no line to draw")
    return lines


def scripts_of(text):
    """The scripts of a line's characters in the order they first appear, Common and Inherited
    left out."""
    seen = []
    for character in text:
        code = fontunicode.script(character)
        if code in ("Zyyy", "Zinh", "Zzzz"):
            continue
        name = fontunicode.script_name(code, default=code)
        if name not in seen:
            seen.append(name)
    return seen


def line_class(text):
    """The line's scripts in alphabetical order, 'Han+Hiragana', 'Hebrew+Latin'; 'Common' for
    digits and punctuation alone."""
    return "+".join(sorted(scripts_of(text))) or "Common"


def not_mapped(text, mapped):
    """The characters of a line the font does not map, spaces and line-breaking controls aside
    (every text font maps the space; one that does not is told by its drawings anyway)."""
    return sorted({ord(c) for c in text if ord(c) not in mapped and c not in " \t"})


# ---------------------------------------------------------------------------------------------
# Drawings and their comparison


def pair_name(pair):
    return pair.replace(":", "-").upper()


def drawing_keys(numbers, forms, heights, colours):
    """The drawings of the lines, in the order the text tool makes them."""
    return [(form, height, pair_name(pair), number) for number in numbers for form in forms
            for height in heights for pair in colours]


def file_name(key):
    form, height, pair, number = key
    return f"{form}-{height}-{pair}-L{number:03d}.bmp"


def parse_hashes(text):
    """{(form, height, pair, line number): hash} of the text tool's --hash lines."""
    hashes = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) != 5 or parts[0] not in ("h", "v") or len(parts[4]) != 16:
            continue
        try:
            hashes[(parts[0], int(parts[1]), parts[2], int(parts[3]))] = int(parts[4], 16)
        except ValueError:
            continue
    return hashes


def first_differing_column(native, wine):
    """The leftmost column where two drawings of one size differ, None when none does."""
    a, b = native.load(), wine.load()
    for x in range(native.width):
        if any(a[x, y] != b[x, y] for y in range(native.height)):
            return x
    return None


def pixel_entry(key, native_dir, wine_dir):
    """A differing drawing compared pixel by pixel from the files."""
    native = drawings.load_image(native_dir / file_name(key))
    wine = drawings.load_image(wine_dir / file_name(key))
    if native is None or wine is None or native.size != wine.size:
        return {"comparable": False}
    text, back = (drawings.rgb(c) for c in (key[2][:6], key[2][7:]))
    a, b = native.tobytes(), wine.tobytes()
    return {"comparable": True,
            "pixels_differing": sum(a[i:i + 3] != b[i:i + 3] for i in range(0, len(a), 3)),
            "first_column": first_differing_column(native, wine),
            "same_classes": (drawings.classes(native, text, back)
                             == drawings.classes(wine, text, back))}


@dataclass
class Counts:
    """Drawings of lines whose every character is in the font, and those counted apart."""

    drawings: int = 0
    identical: int = 0
    not_in_font: int = 0  # drawings of lines with a character the font does not map
    not_in_font_identical: int = 0
    missing: int = 0  # a side drew no hash for it (the tool failed)

    def add(self, other):
        for name in self.__dataclass_fields__:
            setattr(self, name, getattr(self, name) + getattr(other, name))

    def as_dict(self):
        return dict(self.__dict__)

    def line(self):
        share = f" ({100 * self.identical / self.drawings:.1f} %)" if self.drawings else ""
        text = f"identical {self.identical} of {self.drawings}{share}"
        if self.not_in_font:
            text += (f"; not in the font (apart) {self.not_in_font}, of them identical "
                     f"{self.not_in_font_identical}")
        if self.missing:
            text += f"; not drawn {self.missing}"
        return text


def tally(keys, native, wine, apart):
    """Per key its verdict ('identical', 'differing', 'missing'); counts per (form, height).
    `apart`: the line numbers counted apart (a character not in the font)."""
    verdicts, counts = {}, {}
    for key in keys:
        count = counts.setdefault(key[:2], Counts())
        a, b = native.get(key), wine.get(key)
        if a is None or b is None:
            verdicts[key] = "missing"
            count.missing += 1
            continue
        verdicts[key] = "identical" if a == b else "differing"
        if key[3] in apart:
            count.not_in_font += 1
            count.not_in_font_identical += a == b
        else:
            count.drawings += 1
            count.identical += a == b
    return verdicts, counts


# ---------------------------------------------------------------------------------------------
# One font


@dataclass
class Font:
    info: corpus_fonts.FontInfo
    private: Path
    forms: list
    apart: dict = field(default_factory=dict)  # line number -> code points not mapped


def prepare(source, out_dir, lines):
    (private,), info = corpus_fonts.renamed_copies(source, out_dir,
                                                   [(PRIVATE_FAMILY, "text-face")])
    apart = {n: missing for n, text in lines if (missing := not_mapped(text, info.mapped))}
    return Font(info, private, ["h", "v"] if info.cjk else ["h"], apart)


def tool_arguments(font, args, lines_file):
    arguments = []
    for height in args.heights:
        arguments += ["--height", str(height)]
    for pair in args.colours:
        arguments += ["--colours", pair]
    if font.forms == ["h"]:
        arguments.append("--horizontal-only")
    if args.mono:
        arguments.append("--mono")
    return [*arguments, "--hash", PRIVATE_FAMILY, str(Path(lines_file).resolve())]


def run_both(args, template, work, font, lines_file):
    """Both sides' runs at once; returns their Outcomes (reference first)."""
    tool_args = tool_arguments(font, args, lines_file)

    def wine():
        prefix = winerun.copy_prefix(template, work / "prefix")
        try:
            prefix.install_families([(font.private, PRIVATE_FAMILY)])
            return pairrun.run_side(pairrun.Reference(prefix), args.wine_text, tool_args,
                                    work / "wine", "the text tool", must_succeed=False)
        finally:
            prefix.kill()

    def native():
        stand_in = pairrun.StandIn.with_font_dirs(work / "native-fontconfig",
                                                  [font.private.parent])
        stand_in.expect_match(PRIVATE_FAMILY, font.private.parent)
        return pairrun.run_side(stand_in, args.native_text, tool_args, work / "native",
                                "the text tool", must_succeed=False)

    return pairrun.at_once(wine, native)


def caption(key, text):
    form, height, pair, number = key
    return (f"line {number} \u2066{text}\u2069 {'vertical' if form == 'v' else 'horizontal'} "
            f"height {height} colours {pair.replace('-', ':')}")


def measure(args, template, work, font, lines, lines_file, pictures=None, deferred=False):
    """Draws and compares one font's lines; with `deferred` neither its pictures nor the removal
    of its folder `work` are done: (result, shown, pictured) is returned for finish_font."""
    started = time.monotonic()
    wine, native = run_both(args, template, work, font, lines_file)
    failures = {side: f"status {o.status}: {o.err.decode(errors='replace').strip()[:300]}"
                for side, o in (("wine", wine), ("native", native)) if o.status != 0}
    keys = drawing_keys([n for n, _ in lines], font.forms, args.heights, args.colours)
    verdicts, counts = tally(keys, parse_hashes(native.out.decode(errors="replace")),
                             parse_hashes(wine.out.decode(errors="replace")), font.apart)
    texts = dict(lines)
    differing, shown = [], []
    for key in keys:
        if verdicts[key] != "differing":
            continue
        entry = pixel_entry(key, native.cwd, wine.cwd)
        entry.update(key=list(key), line=texts[key[3]], cls=line_class(texts[key[3]]),
                     not_in_font=key[3] in font.apart)
        differing.append(entry)
        if entry["comparable"] and not entry["not_in_font"] and len(shown) < args.show:
            shown.append((caption(key, texts[key[3]]), drawings.files_side_by_side(
                native.cwd / file_name(key), wine.cwd / file_name(key),
                key[2].replace("-", ":"))))
    result = {
        "font": font.info.title, "notes": font.info.notes, "forms": font.forms,
        "lines_not_in_font": {str(n): " ".join(f"{cp:04X}" for cp in cps)
                              for n, cps in font.apart.items()},
        "counts": {f"{form} {height}": c.as_dict() for (form, height), c in counts.items()},
        "drawings": [{"key": list(k), "line": texts[k[3]], "class": line_class(texts[k[3]]),
                      "verdict": v, "not_in_font": k[3] in font.apart}
                     for k, v in verdicts.items()],
        "differing": differing, "failures": failures,
        "seconds": round(time.monotonic() - started, 1),
    }
    pictured = [(caption(tuple(d["key"]), d["line"]), native.cwd / file_name(tuple(d["key"])),
                 wine.cwd / file_name(tuple(d["key"]))) for d in differing
                if not d["not_in_font"]]
    if deferred:
        return result, shown, pictured
    finish_font(args, work, result, pictured, pictures)
    return result, shown


def finish_font(args, work, result, pictured, pictures):
    """The font's pictures, then its folder `work` removed unless args.keep."""
    if pictures is not None:
        result["pictures"] = [str(p) for p in pictures.add_font(
            result["font"], count_lines(result["counts"]), pictured)]
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# Report


def form_name(form):
    return "vertical" if form == "v" else "horizontal"


def count_lines(counts):
    lines = []
    for name, c in counts.items():
        form, height = name.split()
        lines.append(f"{form_name(form):10} height {height:>4}: {Counts(**c).line()}")
    return lines


def print_font(result, shown, show, out=sys.stdout):
    p = lambda text="": print(text, file=out)  # noqa: E731
    p(f"== {result['font']}")
    p(f"   {'; '.join(result['notes'])}")
    for line in count_lines(result["counts"]):
        p(f"   {line}")
    for side, why in result["failures"].items():
        p(f"   {'reference' if side == 'wine' else 'stand-in'}: the text tool ended with {why}")
    if result["lines_not_in_font"]:
        p(f"   lines with characters not in the font (counted apart): "
          f"{', '.join(result['lines_not_in_font'])}")
    for d in result["differing"]:
        if d["not_in_font"]:
            continue
        form, height, _, number = d["key"]
        how = (f"{d['pixels_differing']} px differ from column {d['first_column']}"
               + ("" if d["same_classes"] else ", classes differ") if d["comparable"]
               else "not comparable")
        p(f"   differs: {form} {height:>3} line {number:>3} [{d['cls']}] \u2066{d['line']}\u2069: "
          f"{how}")
    p(f"   time: {result['seconds']} s")
    for text_caption, text in shown[:show]:
        p(f"   -- {text_caption}")
        p(text)
    if show and not any(not d["not_in_font"] for d in result["differing"]):
        p("   no drawing differs")


def totals(results):
    """Counts per (form, height) and per (form, class) over every font."""
    by_height, by_class = {}, {}
    for result in results:
        for name, c in result["counts"].items():
            by_height.setdefault(name, Counts()).add(Counts(**c))
        for d in result["drawings"]:
            form, _, _, _ = d["key"]
            count = by_class.setdefault(f"{form} {d['class']}", Counts())
            if d["verdict"] == "missing":
                count.missing += 1
            elif d["not_in_font"]:
                count.not_in_font += 1
                count.not_in_font_identical += d["verdict"] == "identical"
            else:
                count.drawings += 1
                count.identical += d["verdict"] == "identical"
    return by_height, by_class


def total_lines(results):
    by_height, by_class = totals(results)
    lines = []
    for form in ("h", "v"):
        summed = Counts()
        for name, c in by_height.items():
            if name.startswith(form + " "):
                summed.add(c)
        if summed.drawings or summed.not_in_font or summed.missing:
            lines.append(f"{form_name(form):10} all heights: {summed.line()}")
    lines += count_lines({k: c.as_dict() for k, c in by_height.items()})
    for name in sorted(by_class):
        form, cls = name.split(" ", 1)
        lines.append(f"{form_name(form):10} class {cls}: {by_class[name].line()}")
    return lines


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine-text", required=True)
    parser.add_argument("--native-text", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--text", default=str(DEFAULT_LINES), metavar="FILE")
    parser.add_argument("--font", action="append", default=[], metavar="FILE[:INDEX]")
    font_lists.add_arguments(parser)
    parser.add_argument("--corpus", action="store_true")
    parser.add_argument("--heights", metavar="H,H,...")
    parser.add_argument("--colours", action="append", metavar="TEXT:BACK")
    parser.add_argument("--mono", action="store_true")
    parser.add_argument("--show", type=int, default=0)
    parser.add_argument("--pictures")
    parser.add_argument("--json")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--force", action="store_true")
    parser.add_argument("--jobs", type=int, default=font_jobs.default_jobs())
    parser.add_argument("--shard", metavar="K/N")
    args = parser.parse_args(argv)

    winerun.require_built(args.wine_text, args.native_text)
    try:
        args.heights = ([int(h) for h in args.heights.split(",")] if args.heights
                        else DEFAULT_HEIGHTS)
    except ValueError:
        fail(f"--heights takes heights separated by commas, not {args.heights!r}")
    if any(not 1 <= abs(h) <= 1000 for h in args.heights):
        fail("every height must be 1 to 1000, or -1 to -1000 for an em height")
    args.heights = list(dict.fromkeys(args.heights))  # a height given twice is drawn once
    args.colours = list(dict.fromkeys(pair.upper() for pair in args.colours or DEFAULT_COLOURS))
    for pair in args.colours:
        parts = pair.split(":")
        if len(parts) != 2 or any(len(p) != 6 or not all(c in "0123456789abcdefABCDEF" for c in p)
                                  for p in parts) or parts[0].upper() == parts[1].upper():
            fail(f"--colours takes two different colours RRGGBB:RRGGBB, not {pair!r}")
    lines = read_lines(args.text)
    sources = font_jobs.sources(args)

    outputs = fidelity_outputs.for_run(args, [s.path for s in sources] + [args.text], SCRATCH)
    work, pictures = outputs.work, outputs.pictures
    started = time.monotonic()
    progress("booting the template prefix")
    template = winerun.Prefix.template(outputs.folder("template"))
    # The lines as the tool reads them, in the work folder, so that a file changed while the run
    # goes on changes nothing.
    lines_file = template.path / "text-lines.txt"
    lines_file.write_bytes(Path(args.text).read_bytes())

    results, skipped, kept = [], [], []
    quality = "black and white" if args.mono else "default quality"
    report = {"mode": "text", "text": str(args.text),
              "lines": [{"number": n, "text": t, "class": line_class(t)} for n, t in lines],
              "heights": args.heights, "colours": args.colours, "mono": args.mono,
              "shard": args.shard, "fonts": results, "skipped": skipped}

    def measure_one(index, source):
        """In a worker thread: the font's folder and renamed copy, then its lines drawn."""
        folder, font = font_jobs.font_folder(
            outputs, index, lambda fonts: prepare(source, fonts, lines))
        progress(f"[{index + 1}/{len(sources)}] {font.info.title}")
        try:
            return folder, measure(args, template.path, folder, font, lines, lines_file,
                                   deferred=True)
        except winerun.Failed as failure:
            return font_jobs.NotCompared(folder, font, str(failure).strip())

    def take(index, source, outcome):
        if isinstance(outcome, font_jobs.Skipped):
            font_jobs.note_skipped(skipped, index, len(sources), source, outcome, progress)
        elif isinstance(outcome, font_jobs.NotCompared):
            kept.append(outcome.folder)
            font = outcome.font
            results.append({"font": font.info.title, "notes": font.info.notes,
                            "forms": font.forms, "not_compared_why": outcome.why, "counts": {},
                            "drawings": [], "differing": []})
            print(f"== {font.info.title}\n   {'; '.join(font.info.notes)}\n   NOT COMPARED: "
                  f"{outcome.why}", flush=True)
            if not args.keep:
                shutil.rmtree(outcome.folder, ignore_errors=True)
        else:
            folder, (result, shown, pictured) = outcome
            kept.append(folder)
            finish_font(args, folder, result, pictured, pictures)
            results.append(result)
            print_font(result, shown, args.show)
            sys.stdout.flush()
        outputs.write_json(report)  # after every font, so that a stopped run keeps it

    try:
        font_jobs.in_order(sources, measure_one, take, args.jobs)
    finally:
        outputs.flush_json()  # what was held back, when the run stops early
    if not [r for r in results if "not_compared_why" not in r] and skipped:
        fail(f"no font could be measured: {skipped[0]['why']}")
    if not args.keep:
        shutil.rmtree(template.path, ignore_errors=True)
    else:
        progress(f"--keep: the template prefix and each font's prefix, copy and drawings are "
                 f"kept in {work}; the next run removes what they hold now")
    fonts = results
    if skipped:
        print(f"== skipped, not measured ({len(skipped)}): "
              + "; ".join(f"{s['font']}: {s['why']}" for s in skipped))
    print(f"== total over {len(fonts)} font(s), {len(lines)} lines, heights "
          f"{', '.join(map(str, args.heights))}, colours {', '.join(args.colours)}, {quality}")
    total = total_lines(results)
    for line in total:
        print(f"   {line}")
    print(f"   time: {time.monotonic() - started:.1f} s", flush=True)
    if pictures is not None:
        page = pictures.write_page([f"total over {len(fonts)} font(s)", *total])
        print(f"   pictures of the differing drawings: {page}", flush=True)
    outputs.write_json(report, final=True)
    outputs.finish()
    if args.check:
        failed = [(r["font"], d["key"]) for r in results for d in r["drawings"]
                  if not d["not_in_font"] and d["verdict"] != "identical"]
        failed += [(r["font"], None) for r in results if "not_compared_why" in r]
        if failed:
            print(f"FAIL: {len(failed)} drawing(s) of lines in the fonts are not identical",
                  flush=True)
            return 1
        print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(winerun.run_interruptible(main, lambda: SCRATCH))
