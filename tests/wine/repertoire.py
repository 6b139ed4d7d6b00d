#!/usr/bin/python3
"""Fidelity over a font's whole repertoire: every character the font maps (in the Basic
Multilingual Plane, or in the ranges given) drawn in both forms, at every height and in every
colour pair asked for, by the stand-in and by the reference (the cross-built fidelity tool under
Wine), each drawing compared whole.

  repertoire.py --wine-fidelity fidelity.exe --native-fidelity fidelity --work DIR
                [--font FILE[:INDEX]]... [--corpus] [--range FIRST-LAST]...
                [--heights H,H...] [--colours TEXT:BACK]... [--mono] [--show N]
                [--pictures DIR] [--json FILE] [--max-restarts N] [--keep]

Without --font the public corpus of corpus_fidelity.py is measured, with --corpus as well. For
every font, one copy under a private family name is made with fontTools and installed in a
copy of one booted template prefix and, for the stand-in, in a private fontconfig setup naming
only it. One drawing process per side then draws every character with --hash --no-files: one
line per drawing with a hash of its pixels, no file. Drawings whose hashes agree are identical.
The characters with a drawing whose hashes differ are drawn again, by a second, short process per
side, this time to files, and those drawings are compared pixel by pixel (pixels that differ,
whether every pixel keeps its class, whether the second run gave the hashes of the first). --show N prints the first N of each font
side by side as text, and --pictures DIR writes pictures of them and a page
(difference_pictures.py), as corpus_fidelity.py does.

A process that ends before its last character (a non-zero status, a crash, or no output for
STALL_SECONDS) is noticed from the lines it printed: the character it was drawing is counted "not
compared" and a new process starts from the next character, up to --max-restarts times per side
and font; whatever is left then is not compared either. The report names every character not
compared and why.

The vertical form is drawn only for fonts with a CJK code page, as in corpus_fidelity.py: for
other fonts the reference draws "@" requests with faces of its own. Code points the font does not
map are not drawn; within the ranges asked for they are counted apart ("not in the font"), as
are the characters it maps outside the Basic Multilingual Plane.

The differing characters are grouped by Unicode block and script (fontTools.unicodedata).
Figures go to standard output, progress to standard error; --json writes them all. The work
folder's manifest records the template prefix and a folder per font (its prefix, copies,
code-point files and drawings), which the next run removes; Ctrl-C stops the drawing processes
and Wine servers, removes them (and the pictures half made) and gives status 130. Exit status 0
when the run was made (differences are figures, not failures), 2 when it could not be made.
"""

import argparse
import functools
import shutil
import subprocess
import sys
import threading
import time
import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

from fontTools import unicodedata as fontunicode
import corpus_fonts
import corpus_report
import drawings
import fidelity_outputs
import font_jobs
import font_lists
import range_table
import winerun

PRIVATE_FAMILY = corpus_fonts.PRIVATE_FAMILY
DEFAULT_HEIGHTS = [12, 16, 30]
DEFAULT_COLOURS = ["000000:FFFFFF"]
STALL_SECONDS = 180  # a drawing process that prints nothing for this long is ended
DEFAULT_MAX_RESTARTS = 20
RESTART_CEILING = 10  # restarts that each gain drawings go on up to this many times the budget
PROGRESS_SECONDS = 30  # a drawing process's progress is reported this often
REDRAW_LIMIT = 3000  # characters drawn again to files per font, at most

winerun.FAIL_STATUS = 2

# What an interrupted run undoes (its folders in the work folder, its unpublished pictures).
SCRATCH = []


def fail(message):
    raise winerun.Failed(message)


def progress(message):
    print(f"repertoire: {message}", file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# Code points and drawings


def parse_range(text):
    """'0590-05FF' or '3042' -> (first, last), within the Basic Multilingual Plane."""
    first, _, last = text.partition("-")
    try:
        low, high = int(first, 16), int(last or first, 16)
    except ValueError:
        fail(f"--range takes FIRST-LAST in hexadecimal (e.g. 0590-05FF), not {text!r}")
    if not 0 <= low <= high <= 0xFFFF:
        fail(f"--range {text}: a range of the Basic Multilingual Plane, first <= last")
    return low, high


def drawable(cp):
    """Code points the fidelity tool draws: the BMP without 0 and the surrogates."""
    return 0 < cp <= 0xFFFF and not 0xD800 <= cp <= 0xDFFF


def repertoire(mapped, ranges):
    """(code points to draw, code points asked for that the font does not map, mapped code points
    outside the BMP). Without ranges the whole BMP is asked for."""
    ranges = ranges or [(0, 0xFFFF)]
    asked = sorted({cp for low, high in ranges for cp in range(low, high + 1) if drawable(cp)})
    draw = [cp for cp in asked if cp in mapped]
    missing = len(asked) - len(draw)
    beyond = sum(cp > 0xFFFF for cp in mapped)
    return draw, missing, beyond


def pair_name(pair):
    return pair.replace(":", "-").upper()


def drawing_keys(cp, forms, heights, colours):
    """The drawings of one character, in the order the fidelity tool makes them."""
    return [(form, height, pair_name(pair), cp)
            for form in forms for height in heights for pair in colours]


def file_name(key):
    form, height, pair, cp = key
    return f"{form}-{height}-{pair}-{cp:04X}.bmp"


def parse_line(line):
    """'h 16 000000-FFFFFF 4E00 0123456789abcdef' -> ((form, height, pair, cp), hash) or None."""
    parts = line.split()
    if len(parts) != 5 or parts[0] not in ("h", "v") or len(parts[4]) != 16:
        return None
    try:
        return (parts[0], int(parts[1]), parts[2], int(parts[3], 16)), int(parts[4], 16)
    except ValueError:
        return None


def pixel_hash(data):
    """64-bit FNV-1a of bytes, as the fidelity tool hashes a drawing's R, G, B bytes."""
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


@functools.lru_cache(maxsize=None)
def blank_hash(height, pair):
    """The hash of a drawing in which nothing was drawn: the canvas (2|height| pixels square)
    all in the background colour of `pair` (as in the keys, "000000-FFFFFF")."""
    side = 2 * abs(int(height))
    return pixel_hash(bytes(drawings.rgb(pair[-6:])) * (side * side))


def image_hash(image):
    return pixel_hash(image.convert("RGB").tobytes())


# ---------------------------------------------------------------------------------------------
# Drawing processes, restarted after a failure


@dataclass
class SideResult:
    """What one side drew: the hash of each drawing received, the characters not drawn (with
    why), and the processes it took."""

    hashes: dict = field(default_factory=dict)
    not_drawn: dict = field(default_factory=dict)  # code point -> reason
    processes: int = 0
    failures: list = field(default_factory=list)  # one line per process that failed


def draw_with_restarts(runner, code_points, keys_of, max_restarts):
    """Draws code_points with runner(code points) -> (status, lines, error text), a status of None
    meaning the process was ended for printing nothing for too long. A process that ends before
    its last character has the character it was drawing counted as not drawn and is followed by
    a new one from the next character; after max_restarts restarts the rest is not drawn,
    unless the process that just ended drew characters: restarts then go on while each one gains
    drawings, up to RESTART_CEILING times max_restarts."""
    result = SideResult()
    remaining = list(code_points)
    while remaining:
        status, lines, error = runner(remaining)
        result.processes += 1
        position = {cp: i for i, cp in enumerate(remaining)}
        last = -1
        for line in lines:
            parsed = parse_line(line)
            if parsed is None or parsed[0][3] not in position:
                continue
            key, value = parsed
            result.hashes[key] = value
            last = max(last, position[key[3]])
        complete = [all(k in result.hashes for k in keys_of(cp)) for cp in remaining]
        why = f"status {status}" if status is not None else f"no output for {STALL_SECONDS} s"
        detail = next((ln.strip() for ln in error.splitlines() if ln.strip()), "")
        if status == 0:
            for cp, done in zip(remaining, complete):
                if not done:
                    result.not_drawn[cp] = "status 0 without every drawing"
            break
        result.failures.append(f"{why} after {last + 1} of {len(remaining)} characters"
                               + (f": {detail}" if detail else ""))
        # The character being drawn when the process ended: the last one it began, or the one
        # after the last it finished.
        if last >= 0 and complete[last]:
            culprit = last + 1
        else:
            culprit = max(last, 0)
        for index in range(culprit):
            if not complete[index]:
                result.not_drawn[remaining[index]] = f"a drawing failed ({why})"
        if culprit >= len(remaining):
            break  # every character drawn; the process failed on the way out
        result.not_drawn[remaining[culprit]] = f"drawing process ended while drawing it ({why})"
        remaining = remaining[culprit + 1:]
        # Past the budget, restarts go on while each gains drawings (the process just ended drew
        # a character whole), up to RESTART_CEILING times the budget.
        over = len(result.failures) > max_restarts
        gained = any(complete[:culprit])
        if remaining and over and (not gained
                                   or len(result.failures) > RESTART_CEILING * max(max_restarts, 1)):
            for cp in remaining:
                result.not_drawn[cp] = (f"not drawn: more than {max_restarts} restarts"
                                        + ("" if not gained else ", and the adapted ceiling"))
            break
    return result


def run_streaming(args, cwd, env, out_path, progress_of=None):
    """Runs a program with its output in out_path; ends it when it prints nothing for
    STALL_SECONDS. Returns (status or None when it was ended, output lines, error text). A run
    being stopped (Ctrl-C) kills it and raises KeyboardInterrupt. progress_of(lines printed so
    far) is called every PROGRESS_SECONDS while it runs."""
    err_path = out_path.with_suffix(".err")
    winerun.raise_if_interrupted()  # nothing starts once the run is being stopped
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        process = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=err)
        with winerun.stoppable(process):
            size, quiet_since = 0, time.monotonic()
            reported = time.monotonic()
            status = None
            while True:
                try:
                    status = process.wait(timeout=0.5)
                    break
                except subprocess.TimeoutExpired:
                    pass
                now_size = out_path.stat().st_size
                if progress_of is not None and time.monotonic() - reported > PROGRESS_SECONDS:
                    reported = time.monotonic()
                    progress_of(out_path.read_bytes().count(b"\n"))
                if now_size != size:
                    size, quiet_since = now_size, time.monotonic()
                elif time.monotonic() - quiet_since > STALL_SECONDS:
                    process.kill()
                    process.wait()
                    break
            winerun.raise_if_interrupted(status or 0)
    text = out_path.read_bytes().decode(errors="replace")
    return status, text.splitlines(), err_path.read_bytes().decode(errors="replace")


# ---------------------------------------------------------------------------------------------
# Grouping and figures


def block_of(cp):
    return fontunicode.block(chr(cp))


def script_of(cp):
    code = fontunicode.script(chr(cp))
    return "unassigned" if code == "Zzzz" and unicodedata.category(chr(cp)) == "Cn" else (
        fontunicode.script_name(code, default=code))


def group_characters(code_points):
    """[(block, script, [code points])] in code point order of each group's first member."""
    groups = {}
    for cp in sorted(code_points):
        groups.setdefault((block_of(cp), script_of(cp)), []).append(cp)
    return [(block, script, cps) for (block, script), cps in groups.items()]


def spans(code_points):
    """'0041-0043 0045' for [0x41, 0x42, 0x43, 0x45]."""
    return range_table.spans(code_points, limit=None)


@dataclass
class Counts:
    """The drawings of one form, height and colours; those blank on both sides (nothing drawn,
    which says nothing) are counted apart, outside `drawings`."""

    drawings: int = 0
    identical: int = 0
    differing: int = 0
    not_compared: int = 0
    blank: int = 0

    def add(self, other):
        self.drawings += other.drawings
        self.identical += other.identical
        self.differing += other.differing
        self.not_compared += other.not_compared
        self.blank += other.blank

    def as_dict(self):
        return {"drawings": self.drawings, "identical": self.identical,
                "differing": self.differing, "not_compared": self.not_compared,
                "blank_on_both_sides": self.blank}

    @classmethod
    def from_dict(cls, counts):
        return cls(counts["drawings"], counts["identical"], counts["differing"],
                   counts["not_compared"], counts.get("blank_on_both_sides", 0))


def compare_hashes(keys, native, wine):
    """Per (form, height, colours): Counts; and the differing and not compared keys. Drawings
    identical and blank are counted apart."""
    counts, differing, not_compared = {}, [], []
    for key in keys:
        count = counts.setdefault(key[:3], Counts())
        a, b = native.get(key), wine.get(key)
        if a is not None and a == b and a == blank_hash(key[1], key[2]):
            count.blank += 1
            continue
        count.drawings += 1
        if a is None or b is None:
            count.not_compared += 1
            not_compared.append(key)
        elif a == b:
            count.identical += 1
        else:
            count.differing += 1
            differing.append(key)
    return counts, differing, not_compared


# ---------------------------------------------------------------------------------------------
# Pixels of the drawings that differ


def pixel_comparison(key, native_dir, wine_dir, native_hash, wine_hash):
    """The second run's drawings of one key compared pixel by pixel."""
    native = drawings.load_image(native_dir / file_name(key))
    wine = drawings.load_image(wine_dir / file_name(key))
    entry = {"redrawn": native is not None and wine is not None}
    if not entry["redrawn"] or native.size != wine.size:
        entry["redrawn"] = False
        return entry, None, None
    text, back = (drawings.rgb(c) for c in (key[2][:6], key[2][7:]))
    a, b = native.tobytes(), wine.tobytes()
    entry["pixels_differing"] = sum(a[i:i + 3] != b[i:i + 3] for i in range(0, len(a), 3))
    entry["same_classes"] = (drawings.classes(native, text, back)
                             == drawings.classes(wine, text, back))
    entry["same_hashes_as_first_run"] = (image_hash(native) == native_hash
                                         and image_hash(wine) == wine_hash)
    return entry, native, wine


# ---------------------------------------------------------------------------------------------
# One font


@dataclass
class Font:
    info: corpus_fonts.FontInfo
    private: Path
    forms: list
    draw: list
    missing: int
    beyond: int


def prepare(source, out_dir, ranges):
    (private,), info = corpus_fonts.renamed_copies(source, out_dir,
                                                   [(PRIVATE_FAMILY, "repertoire-face")])
    draw, missing, beyond = repertoire(info.mapped, ranges)
    return Font(info, private, ["h", "v"] if info.cjk else ["h"], draw, missing, beyond)


def tool_arguments(font, heights, colours, mono):
    arguments = []
    for height in heights:
        arguments += ["--height", str(height)]
    for pair in colours:
        arguments += ["--colours", pair]
    if font.forms == ["h"]:
        arguments.append("--horizontal-only")
    if mono:
        arguments.append("--mono")
    return arguments


class Sides:
    """The two drawing programs of one font: the reference in its prefix, the stand-in with its
    private fontconfig setup. `stand_in_copy` gives the stand-in another file than the
    reference (same family name), which makes drawings differ on purpose (the tests' way)."""

    def __init__(self, args, template, work, font, stand_in_copy=None):
        self.args, self.work, self.font = args, work, font
        self.prefix = winerun.copy_prefix(template, work / "prefix")
        self.prefix.install_families([(font.private, PRIVATE_FAMILY)])
        self.prefix.in_use()
        native_copy = Path(stand_in_copy or font.private)
        conf = winerun.write_fonts_conf(work / "native-fontconfig", [native_copy.parent])
        self.native_env = winerun.native_env(conf.resolve())
        matched = subprocess.run(["fc-match", "-f", "%{file}", PRIVATE_FAMILY],
                                 env=self.native_env, capture_output=True, text=True,
                                 timeout=60).stdout
        if Path(matched).resolve() != native_copy.resolve():
            fail(f"fontconfig matches {PRIVATE_FAMILY!r} with {matched!r}, not {native_copy}")
        self.runs = 0

    def runner(self, side, tool_args, folder):
        """runner(code points) for draw_with_restarts, drawing in `folder`."""
        folder.mkdir(parents=True, exist_ok=True)

        def run(code_points):
            self.runs += 1
            stem = folder / f"run{self.runs}"
            points = stem.with_suffix(".points")
            points.write_text("".join(f"{cp:04X}\n" for cp in code_points))
            arguments = [*tool_args, "--code-points", str(points.resolve()), PRIVATE_FAMILY]
            if side == "wine":
                command = ["wine", str(Path(self.args.wine_fidelity).resolve()), *arguments]
                env = self.prefix.env()
            else:
                command = [str(Path(self.args.native_fidelity).resolve()), *arguments]
                env = self.native_env
            per_character = len(self.font.forms) * len(self.args.heights) * len(self.args.colours)
            label = "reference" if side == "wine" else "stand-in"

            def report(lines):
                progress(f"{self.font.info.title}: {label}: {min(lines // per_character, len(code_points))}"
                         f" of {len(code_points)} characters drawn (process {self.runs})")

            return run_streaming(command, folder, env, stem.with_suffix(".out"), report)

        return run

    def draw_both(self, code_points, tool_args, name):
        keys_of = lambda cp: drawing_keys(cp, self.font.forms, self.args.heights,  # noqa: E731
                                          self.args.colours)
        results = {}

        def side(which):
            try:
                results[which] = draw_with_restarts(
                    self.runner(which, tool_args, self.work / f"{name}-{which}"), code_points,
                    keys_of, self.args.max_restarts)
            except BaseException as error:  # reported in the main thread (SystemExit, Ctrl-C too)
                results[which] = error

        thread = threading.Thread(target=side, args=("native",))
        thread.start()
        try:
            side("wine")
            if isinstance(results["wine"], KeyboardInterrupt):
                raise results["wine"]
            thread.join()
        except BaseException:
            winerun.stop_programs()  # the native side's process too, so that it ends now
            thread.join()
            raise
        for which in ("native", "wine"):
            if isinstance(results[which], BaseException):
                raise results[which]
        return results["native"], results["wine"]

    def close(self):
        self.prefix.kill()


def caption(key):
    form, height, pair, cp = key
    return corpus_report.caption(form, height, pair.replace("-", ":"), cp)


def measure(args, template, work, font, stand_in_copy=None, pictures=None, deferred=False):
    """Measures one font. The first args.show differing drawings are kept as text side by side
    (the result's "shown": (caption, text) each, for print_font), and every differing drawing
    goes to `pictures` (a difference_pictures.Pictures, or None), before the font's folder
    `work` is removed (unless args.keep). With `deferred` neither is done: (result, the
    differing drawings for finish_font) is returned."""
    started = time.monotonic()
    sides = Sides(args, template, work, font, stand_in_copy)
    try:
        base = tool_arguments(font, args.heights, args.colours, args.mono)
        native, wine = sides.draw_both(font.draw, [*base, "--hash", "--no-files"], "hash")
        first_run = time.monotonic() - started
        keys = [k for cp in font.draw
                for k in drawing_keys(cp, font.forms, args.heights, args.colours)]
        counts, differing, not_compared = compare_hashes(keys, native.hashes, wine.hashes)

        redraw = sorted({key[3] for key in differing})[:REDRAW_LIMIT]
        native_dir, wine_dir = work / "redraw-native", work / "redraw-wine"
        pixel_entries, shown = [], []
        if redraw:
            native2, wine2 = sides.draw_both(redraw, [*base, "--hash"], "redraw")
            redrawn = set(redraw)
            for key in differing:
                if key[3] not in redrawn:
                    pixel_entries.append({"key": key, "redrawn": False})
                    continue
                entry, a, _ = pixel_comparison(key, native_dir, wine_dir, native.hashes[key],
                                               wine.hashes[key])
                entry["key"] = key
                pixel_entries.append(entry)
                if a is not None and len(shown) < args.show:
                    shown.append((caption(key), drawings.files_side_by_side(
                        native_dir / file_name(key), wine_dir / file_name(key),
                        key[2].replace("-", ":"))))
            not_redrawn = sorted(set(native2.not_drawn) | set(wine2.not_drawn))
        else:
            not_redrawn = []
    finally:
        sides.close()
    elapsed = time.monotonic() - started
    result = {
        "font": font.info.title, "notes": font.info.notes,
        "forms": font.forms, "characters_drawn": len(font.draw),
        "not_in_font": font.missing, "mapped_beyond_bmp": font.beyond,
        "counts": {f"{form} {height} {pair.replace('-', ':')}": c.as_dict()
                   for (form, height, pair), c in counts.items()},
        "differing": [dict(e, key=list(e["key"])) for e in pixel_entries],
        "differing_groups": {form: [{"block": b, "script": s, "characters": len(cps),
                                     "code_points": spans(cps)}
                                    for b, s, cps in group_characters(
                                        {k[3] for k in differing if k[0] == form})]
                             for form in font.forms},
        "not_compared": {"native": {f"{cp:04X}": why for cp, why in native.not_drawn.items()},
                         "wine": {f"{cp:04X}": why for cp, why in wine.not_drawn.items()},
                         "drawings": len(not_compared)},
        "process_failures": {"native": native.failures, "wine": wine.failures},
        "processes": {"native": native.processes, "wine": wine.processes},
        "not_redrawn": [f"{cp:04X}" for cp in not_redrawn],
        "redraw_limited": len(redraw) < len({k[3] for k in differing}),
        "pictures": [],
        "shown": shown,
        "seconds": round(elapsed, 1), "seconds_hash_run": round(first_run, 1),
    }
    # A drawing not drawn again (past REDRAW_LIMIT) is a grey panel.
    pictured = [(caption(key), native_dir / file_name(key), wine_dir / file_name(key))
                for key in differing]
    if deferred:
        return result, pictured
    finish_font(args, work, result, pictured, pictures)
    return result


def finish_font(args, work, result, pictured, pictures):
    """The font's pictures (`pictured`: (caption, stand-in's file, reference's file) of each
    differing drawing), then its folder `work` removed unless args.keep."""
    if pictures is not None:
        result["pictures"] = [str(path) for path in pictures.add_font(
            result["font"], count_lines(result["counts"]), pictured)]
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# Report


def form_name(form):
    return "vertical" if form == "v" else "horizontal"


def count_lines(counts):
    """The drawings identical, differing and not compared, a line per form, height and colours
    (counts: a result's "counts")."""
    lines = []
    for name, c in counts.items():
        form, height, pair = name.split()
        blank = c.get("blank_on_both_sides", 0)
        lines.append(f"{form_name(form):10} height {height:>4} {pair.replace('-', ':')}: "
                     f"identical {c['identical']} of {c['drawings']}, differing "
                     f"{c['differing']}, not compared {c['not_compared']}"
                     + (f"; blank on both sides (left out) {blank}" if blank else ""))
    return lines


def all_blank(result):
    """Every drawing of the font is blank on both sides."""
    counts = result["counts"].values()
    return (sum(c["drawings"] for c in counts) == 0
            and sum(c.get("blank_on_both_sides", 0) for c in counts) > 0)


def print_font(result, out=None, shown=(), show=0):
    """The font's figures; `shown`: the (caption, text) of the differing drawings to print side
    by side, the first `show` of them (with "no drawing differs" when none does)."""
    out = out or sys.stdout  # (standard output at the call: --json - turns it to errors)
    p = lambda text="": print(text, file=out)  # noqa: E731
    p(f"== {result['font']}")
    p(f"   {'; '.join(result['notes'])}")
    p(f"   {result['characters_drawn']} characters drawn"
      f" ({', '.join(form_name(f) for f in result['forms'])} form"
      f"{'s' if len(result['forms']) > 1 else ''}); not in the font (asked for, not mapped, "
      f"not drawn): {result['not_in_font']}; mapped beyond the BMP (not drawn): "
      f"{result['mapped_beyond_bmp']}")
    for line in count_lines(result["counts"]):
        p(f"   {line}")
    if all_blank(result):
        p("   ALL BLANK: every drawing is blank on both sides; the run says nothing about how "
          "this font is drawn")
    for form, groups in result["differing_groups"].items():
        if groups:
            p(f"   differing characters, {form_name(form)} form, by block and script:")
            for g in groups:
                p(f"     {g['block']} / {g['script']}: {g['characters']}: {g['code_points']}")
    pixel = [d for d in result["differing"] if d.get("redrawn")]
    if pixel:
        same = sum(d["same_classes"] for d in pixel)
        stable = sum(d["same_hashes_as_first_run"] for d in pixel)
        p(f"   differing drawings drawn again to files: {len(pixel)}; pixels differing "
          f"{min(d['pixels_differing'] for d in pixel)} to "
          f"{max(d['pixels_differing'] for d in pixel)}; same pixel classes {same}; "
          f"the first run's hashes again {stable}")
    if result["not_redrawn"] or result["redraw_limited"]:
        p(f"   not drawn again: {' '.join(result['not_redrawn']) or 'none'}"
          + ("; only the first characters drawn again" if result["redraw_limited"] else ""))
    for side, label in (("native", "stand-in"), ("wine", "reference")):
        failures = result["process_failures"][side]
        not_drawn = result["not_compared"][side]
        if failures or not_drawn:
            p(f"   {label}: {result['processes'][side]} process(es); "
              f"{len(failures)} ended early: {' | '.join(failures) or '-'}")
            for cp, why in list(not_drawn.items())[:20]:
                p(f"     not compared U+{cp}: {why}")
            if len(not_drawn) > 20:
                p(f"     ... and {len(not_drawn) - 20} more characters")
    if result["pictures"]:
        p(f"   pictures: {len(result['pictures'])}, the first {result['pictures'][0]}")
    p(f"   time: {result['seconds']} s (hash run {result['seconds_hash_run']} s)")
    for text_caption, text in list(shown)[:show]:
        p(f"   -- {text_caption}")
        p(text)
    if show and not result["differing"]:
        p("   no drawing differs")


def totals(results):
    """Per form, height and colours over every font."""
    total = {}
    for result in results:
        for name, c in result["counts"].items():
            total.setdefault(name, Counts()).add(Counts.from_dict(c))
    return total


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine-fidelity", required=True)
    parser.add_argument("--native-fidelity", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--font", action="append", default=[], metavar="FILE[:INDEX]")
    font_lists.add_arguments(parser)
    parser.add_argument("--corpus", action="store_true")
    parser.add_argument("--range", action="append", default=[], metavar="FIRST-LAST")
    parser.add_argument("--heights", metavar="H,H,...")
    parser.add_argument("--colours", action="append", metavar="TEXT:BACK")
    parser.add_argument("--mono", action="store_true")
    parser.add_argument("--show", type=int, default=0)
    parser.add_argument("--pictures")
    parser.add_argument("--json")
    parser.add_argument("--max-restarts", type=int, default=DEFAULT_MAX_RESTARTS)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--force", action="store_true")
    parser.add_argument("--jobs", type=int, default=font_jobs.default_jobs())
    parser.add_argument("--shard", metavar="K/N")
    args = parser.parse_args(argv)

    for path in (args.wine_fidelity, args.native_fidelity):
        if not Path(path).is_file():
            fail(f"{path} is missing: build it first")
    heights = []
    if args.heights:
        try:
            heights = [int(h) for h in args.heights.split(",")]
        except ValueError:
            fail(f"--heights takes heights separated by commas, not {args.heights!r}")
    args.heights = list(dict.fromkeys(heights or DEFAULT_HEIGHTS))  # each height drawn once
    if any(not 1 <= h <= 1000 for h in args.heights):
        fail("every height must be 1 to 1000")
    args.colours = list(dict.fromkeys(pair.upper() for pair in args.colours or DEFAULT_COLOURS))
    for pair in args.colours:
        parts = pair.split(":")
        if len(parts) != 2 or any(len(p) != 6 or not all(c in "0123456789abcdefABCDEF" for c in p)
                                  for p in parts) or parts[0].upper() == parts[1].upper():
            fail(f"--colours takes two different colours RRGGBB:RRGGBB, not {pair!r}")
    ranges = [parse_range(r) for r in args.range]
    sources = font_jobs.sources(args)

    # Everything a run makes lies in the template prefix and a folder per font (its prefix,
    # renamed copy, code-point files and drawings).
    outputs = fidelity_outputs.for_run(args, [s.path for s in sources], SCRATCH)
    work, pictures = outputs.work, outputs.pictures
    started = time.monotonic()
    progress("booting the template prefix")
    template = winerun.Prefix.template(outputs.folder("template"))

    results, skipped, kept = [], [], []
    report = {"mode": "repertoire", "heights": args.heights, "colours": args.colours,
              "mono": args.mono, "shard": args.shard,
              "ranges": [f"{a:04X}-{b:04X}" for a, b in ranges] or ["whole BMP"],
              "fonts": results, "skipped": skipped}

    def measure_one(index, source):
        """In a worker thread: the font's folder and renamed copy, then its drawings."""
        folder, font = font_jobs.font_folder(
            outputs, index, lambda fonts: prepare(source, fonts, ranges))
        progress(f"[{index + 1}/{len(sources)}] {font.info.title}: {len(font.draw)} characters, "
                 f"{len(font.draw) * len(font.forms) * len(args.heights) * len(args.colours)} "
                 f"drawings a side")
        try:
            return folder, measure(args, template.path, folder, font, deferred=True)
        except winerun.Failed as failure:
            return font_jobs.NotCompared(folder, font, str(failure).strip())

    def take(index, source, outcome):
        if isinstance(outcome, font_jobs.Skipped):
            font_jobs.note_skipped(skipped, index, len(sources), source, outcome, progress)
        elif isinstance(outcome, font_jobs.NotCompared):
            kept.append(outcome.folder)
            font = outcome.font
            drawings_each = len(font.draw)
            result = {"font": font.info.title, "notes": font.info.notes, "forms": font.forms,
                      "characters_drawn": 0, "not_compared_why": outcome.why, "all_blank": False,
                      "counts": {f"{form} {h} {pair}": Counts(
                          drawings_each, not_compared=drawings_each).as_dict()
                          for form in font.forms for h in args.heights
                          for pair in args.colours}}
            results.append(result)
            print(f"== {font.info.title}\n   {'; '.join(font.info.notes)}\n   NOT COMPARED "
                  f"({drawings_each * len(result['counts'])} drawings): {outcome.why}", flush=True)
            if not args.keep:
                shutil.rmtree(outcome.folder, ignore_errors=True)
        else:
            folder, (result, pictured) = outcome
            kept.append(folder)
            finish_font(args, folder, result, pictured, pictures)
            shown = result.pop("shown")
            result["all_blank"] = all_blank(result)
            results.append(result)
            print_font(result, shown=shown, show=args.show)
            sys.stdout.flush()
        outputs.write_json(report)  # after every font, so that a stopped run keeps it

    try:
        font_jobs.in_order(sources, measure_one, take, args.jobs)
    finally:
        outputs.flush_json()  # what was held back, when the run stops early
    if not results:
        fail(f"no font could be measured: {skipped[0]['why']}")
    if not args.keep:
        shutil.rmtree(template.path, ignore_errors=True)
    else:
        kept = [template.path, *kept]
        size = corpus_report.kept_size(kept) / 1e6
        progress(f"--keep: the template prefix and each font's prefix, copy, code-point files "
                 f"and drawings are kept in {work} ({size:.0f} MB); the next run removes them")
    fonts = results
    if skipped:
        print(f"== skipped, not measured ({len(skipped)}): "
              + "; ".join(f"{s['font']}: {s['why']}" for s in skipped))

    quality = "black and white" if args.mono else "default quality"
    print(f"== total over {len(fonts)} font(s), heights {', '.join(map(str, args.heights))}, "
          f"colours {', '.join(args.colours)}, {quality}")
    total = count_lines({name: c.as_dict() for name, c in totals(results).items()})
    for line in total:
        print(f"   {line}")
    blank_fonts = [result["font"] for result in results if result["all_blank"]]
    if blank_fonts:
        print(f"   every drawing blank on both sides (nothing measured): {', '.join(blank_fonts)}")
    print(f"   time: {time.monotonic() - started:.1f} s", flush=True)
    if pictures is not None:
        page = pictures.write_page([f"total over {len(fonts)} font(s)", *total])
        print(f"   pictures of the differing drawings: {page}", flush=True)
    outputs.write_json(report, final=True)
    outputs.finish()
    return 0


if __name__ == "__main__":
    sys.exit(winerun.run_interruptible(main, lambda: SCRATCH))
