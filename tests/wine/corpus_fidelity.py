#!/usr/bin/python3
"""Fidelity on real fonts: how many drawings of the stand-in are those of the reference (the
cross-built programs under Wine), font by font.

  corpus_fidelity.py --wine-fidelity fidelity.exe --wine-check Morvanteline.exe
                     --native-fidelity fidelity --native-check Morvanteline --work DIR
                     [--font FILE[:INDEX]]... [--corpus] [--heights 12,16,20,30,48]
                     [--colours TEXT:BACK]... [--check [--min-identical PERCENT]]
                     [--show N] [--json FILE] [--pictures DIR] [--keep] [--mono]

Without --font the public corpus (corpus_fonts.CORPUS, from Debian's packages) is measured;
--font measures any font file instead (INDEX: the face of a collection, default 0), --corpus as
well.
For every font:

- a copy under the private family name PRIVATE_FAMILY and one under "Morvanteline" are made with
  fontTools (every family, full and PostScript name record rewritten; a face of a collection is
  taken out into a file of its own);
- the Wine side runs in a copy of one booted template prefix with both copies installed as a
  Windows user installs a font, the stand-in with a private fontconfig setup naming only them;
- the fidelity tool draws the character set (corpus_tally.CHARSET) with the private family in
  both forms at every height and in every colour pair, each on a canvas twice the height, from
  the point (h/2, h/2), OPAQUE, one process per side doing all drawings;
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

The parts: corpus_fonts.py (the fonts and their renamed copies), winerun.py (the template prefix
and its copies), corpus_runs.py (both sides' runs), corpus_tally.py (the figures),
corpus_report.py (what is printed), drawings.py (the comparison).
"""

import argparse
import shutil
import sys
import time
from pathlib import Path

import corpus_fonts
import corpus_report
import corpus_runs
import corpus_tally
import fidelity_outputs
import font_jobs
import font_lists
import winerun
from corpus_fonts import PRIVATE_FAMILY
from corpus_tally import CODE_POINTS

DEFAULT_HEIGHTS = [12, 16, 20, 30, 48]
# Text colour and background colour, RRGGBB: black on white and one colour pair.
DEFAULT_COLOURS = ["000000:FFFFFF", "1E5AC8:FAF0BE"]

# A run that cannot be made (a bad argument, a font that cannot be read, Wine failing): status
# 2; a measurement that misses --check: status 1.
winerun.FAIL_STATUS = 2
CHECK_FAILED = 1

# What an interrupted run undoes (its folders in the work folder, its unpublished pictures).
SCRATCH = []


def fail(message):
    raise winerun.Failed(message)


def progress(message):
    print(f"fidelity: {message}", file=sys.stderr, flush=True)


def fidelity_arguments(info, heights, colours, mono):
    """The fidelity tool's arguments for one font."""
    arguments = []
    for h in heights:
        arguments += ["--height", str(h)]
    for pair in colours:
        arguments += ["--colours", pair]
    if not info.cjk:
        arguments.append("--horizontal-only")
    if mono:
        arguments.append("--mono")
    return arguments + [PRIVATE_FAMILY, *(f"{cp:04X}" for cp in CODE_POINTS)]


def run_measurement(args, template, outputs, index, source, heights, colours, count):
    """In a worker thread: the font's folder and renamed copies, then both sides' runs. Returns
    (the font's folder, its copies and FontInfo, the runs' results, seconds); raises
    font_jobs.Skipped for a face that cannot be read."""
    folder, prepared = font_jobs.font_folder(
        outputs, index, lambda fonts: corpus_fonts.prepare_fonts(source, fonts))
    private, check, info = prepared
    progress(f"[{index + 1}/{count}] measuring {info.title}")
    programs = corpus_runs.Programs(args.wine_fidelity, args.wine_check, args.native_fidelity,
                                    args.native_check)
    started = time.monotonic()
    try:
        runs = corpus_runs.run_font(programs, template, folder, (private, check),
                                    fidelity_arguments(info, heights, colours, args.mono),
                                    args.keep)
    except winerun.Failed as failure:
        return font_jobs.NotCompared(folder, info, str(failure).strip())
    return folder, prepared, runs, time.monotonic() - started


def report_not_compared(args, outcome, heights, colours, report):
    """A font whose measuring failed on a side: its drawings of mapped characters counted "not
    compared"; returns its Tally."""
    info = outcome.font
    forms = ["h", "v"] if info.cjk else ["h"]
    mapped = sum(info.maps(cp) for cp in CODE_POINTS)
    tally = corpus_tally.Tally(not_compared=mapped * len(forms) * len(heights) * len(colours))
    print(f"== {info.title}")
    print(f"   {'; '.join(info.notes)}")
    print(f"   NOT COMPARED ({tally.not_compared} drawings): {outcome.why}", flush=True)
    report["fonts"].append({
        "font": info.title, "notes": info.notes, "not_compared_why": outcome.why,
        "counts": {f"{form} {h} {pair}": {"drawings": mapped, "identical": 0, "differing": 0,
                                          "not_compared": mapped, "blank_on_both_sides": 0}
                   for form in forms for h in heights for pair in colours}})
    if not args.keep:
        shutil.rmtree(outcome.folder, ignore_errors=True)
    return tally


def report_font(args, measured, heights, colours, report, pictures):
    """Tallies and reports one font measured by run_measurement; its folder is removed
    afterwards unless args.keep. Returns (FontInfo, Tally, whether the check's verdicts are the
    same)."""
    folder, (_, _, info), (wine, native), elapsed = measured
    forms = ["h", "v"] if info.cjk else ["h"]
    differing = []
    first = len(report["drawings"])
    tallies = corpus_tally.tally_drawings(info, forms, heights, colours, native[0], wine[0],
                                          report, differing)
    same_verdict = corpus_report.print_font(info, tallies, native, wine, elapsed, differing,
                                            args.show)
    if pictures is not None:
        pictures.add_font(info.title, [tallies[0].line()],
                          corpus_report.pictured(differing, native[0], wine[0]))
    report["fonts"].append(corpus_report.font_record(info, tallies[0], native[1], wine[1],
                                                     report["drawings"][first:]))
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return info, tallies[0], same_verdict


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine-fidelity", required=True)
    parser.add_argument("--wine-check", required=True)
    parser.add_argument("--native-fidelity", required=True)
    parser.add_argument("--native-check", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--font", action="append", default=[], metavar="FILE[:INDEX]")
    font_lists.add_arguments(parser)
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
    parser.add_argument("--force", action="store_true")
    parser.add_argument("--jobs", type=int, default=font_jobs.default_jobs())
    parser.add_argument("--shard", metavar="K/N")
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
    heights = list(dict.fromkeys(heights))  # a height given twice is drawn once
    colours = list(dict.fromkeys(pair.upper() for pair in args.colours or DEFAULT_COLOURS))
    for pair in colours:
        parts = pair.split(":")
        if len(parts) != 2 or any(len(p) != 6 or not all(c in "0123456789abcdefABCDEF" for c in p)
                                  for p in parts):
            fail(f"--colours takes RRGGBB:RRGGBB, not {pair!r}")
        if parts[0].upper() == parts[1].upper():
            fail(f"--colours {pair}: text and background colours must differ")
    sources = font_jobs.sources(args)

    outputs = fidelity_outputs.for_run(args, [s.path for s in sources], SCRATCH)
    work, pictures = outputs.work, outputs.pictures
    started = time.monotonic()
    progress("preparing Wine: booting the template prefix (a few seconds; the first time Wine "
             "is used on this machine, longer)")
    template = winerun.Prefix.template(outputs.folder("template"))
    print(f"the template prefix booted in {time.monotonic() - started:.1f} s", flush=True)

    report = {"mode": "characters", "heights": heights, "colours": colours, "mono": args.mono,
              "shard": args.shard, "fonts": [], "drawings": [], "skipped": []}
    total, verdicts_differ, left_out, all_blank, kept = corpus_tally.Tally(), [], [], [], []
    not_compared = []

    def measure_one(index, source):
        return run_measurement(args, template.path, outputs, index, source, heights, colours,
                               len(sources))

    def take(index, source, outcome):
        if isinstance(outcome, font_jobs.Skipped):
            font_jobs.note_skipped(report["skipped"], index, len(sources), source, outcome,
                                   progress)
        elif isinstance(outcome, font_jobs.NotCompared):
            kept.append(outcome.folder)
            total.merge(report_not_compared(args, outcome, heights, colours, report))
            not_compared.append(outcome.font.title)
        else:
            kept.append(outcome[0])
            info, tally, same_verdict = report_font(args, outcome, heights, colours, report,
                                                    pictures)
            total.merge(tally)
            if tally.all_blank():
                all_blank.append(info.title)
            if not same_verdict:
                verdicts_differ.append(info.title)
            if not info.cjk:
                left_out.append(info.title)
        outputs.write_json(report)  # after every font, so that a stopped run keeps it

    try:
        font_jobs.in_order(sources, measure_one, take, args.jobs)
    finally:
        outputs.flush_json()  # what was held back, when the run stops early
    if not args.keep:
        shutil.rmtree(template.path, ignore_errors=True)
    else:
        kept = [template.path, *kept]
        progress(f"--keep: the template prefix and each font's prefix, copies and drawings are "
                 f"kept in {work} ({corpus_report.kept_size(kept) / 1e6:.0f} MB); the next run "
                 f"removes them")
    measured = len(sources) - len(report["skipped"])
    if not measured:
        fail(f"no font could be measured: {report['skipped'][0]['why']}")

    print(f"== total over {measured} font(s), {len(CODE_POINTS)} characters, heights "
          f"{', '.join(map(str, heights))}, colours {', '.join(colours)}")
    print(f"   {total.line()}")
    if not_compared:
        print(f"   not compared (measuring failed on a side): {', '.join(not_compared)}")
    print(f"   check verdict: same for {measured - len(verdicts_differ) - len(not_compared)} of "
          f"{measured - len(not_compared)} "
          f"font(s)" + (f"; different: {', '.join(verdicts_differ)}" if verdicts_differ else ""))
    if report["skipped"]:
        print(f"   skipped, not measured ({len(report['skipped'])}): "
              + "; ".join(f"{s['font']}: {s['why']}" for s in report["skipped"]))
    if all_blank:
        print(f"   every drawing blank on both sides (nothing measured): {', '.join(all_blank)}")
    if left_out:
        print("   vertical form left out (no CJK code page; the reference draws \"@\" requests "
              "with built-in faces of its own): " + ", ".join(left_out))
    print(f"   time: {time.monotonic() - started:.1f} s", flush=True)
    if pictures is not None:
        page = pictures.write_page([f"total over {measured} font(s)", total.line()])
        print(f"   pictures of the differing drawings: {page}", flush=True)
    outputs.write_json(report, final=True)
    outputs.finish()

    if args.check:
        share = total.identical_share()
        faults = []
        if share is None:
            faults.append("no drawing of a character the fonts map that is not blank on both "
                          "sides")
        elif share < args.min_identical:
            faults.append(f"{share:.1f} % of the drawings of characters in the fonts are "
                          f"identical, fewer than {args.min_identical:g} %")
        if verdicts_differ:
            faults.append(f"the check's verdict differs for {len(verdicts_differ)} font(s)")
        if not_compared:
            faults.append(f"{len(not_compared)} font(s) not compared")
        if faults:
            print(f"FAIL: {'; '.join(faults)}", flush=True)
            return CHECK_FAILED
        print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(winerun.run_interruptible(main, lambda: SCRATCH))
