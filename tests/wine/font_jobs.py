"""Fonts measured in parallel by the fidelity runs (corpus_fidelity.py, repertoire.py): up to
--jobs fonts at once, each font's work (its renamed copy, both sides' runs) in a thread of its
own, its results taken in the calling thread in the order of the fonts, so that what is printed
and written is the same whatever the number of jobs. A font's folder is made when its work
starts and removed when its results are taken, and at most AHEAD times --jobs fonts are started
and not yet taken, so the disk holds that many fonts' folders at most.
A face that cannot be read is reported and skipped; a font whose measuring fails on a side is
counted "not compared" (NotCompared); anything else stops the run. --shard
K/N keeps every Nth font from the Kth, so that a list can be split over machines (merge_json.py
joins their JSON files).
"""

import concurrent.futures
import os
import re
import shutil

import corpus_fonts
import font_lists
import winerun


class NotCompared:
    """A font whose measuring failed on a side (a program that failed or did not end): its
    drawings are counted "not compared", and the run goes on."""

    def __init__(self, folder, font, why):
        self.folder, self.font, self.why = folder, font, why


class Skipped(Exception):
    """A face that cannot be measured (damaged, or not readable by fontTools): reported, and the
    run goes on."""


def default_jobs():
    return max(1, os.cpu_count() or 1)


def parse_shard(text):
    """"K/N" -> (K, N), 1 <= K <= N; raises winerun.Failed otherwise."""
    match = re.fullmatch(r"([0-9]+)/([0-9]+)", text or "")
    if not match or not 1 <= int(match[1]) <= int(match[2]):
        raise winerun.Failed(f"--shard takes K/N with 1 <= K <= N, not {text!r}")
    return int(match[1]), int(match[2])


def shard(items, text):
    """The items of shard K of N (every Nth from the Kth), all of them without `text`."""
    if not text:
        return list(items)
    k, n = parse_shard(text)
    return [item for index, item in enumerate(items) if index % n == k - 1]


# How many fonts past the one whose results are taken next may be started: a font's folder stays
# until its results are taken, so a slow font would otherwise leave every later font's folder on
# disk until it ends (a font of the archive taking minutes held 800 folders, 32 GB).
AHEAD = 4


def in_order(items, work, take, jobs):
    """work(index, item) for every item, up to `jobs` at once in threads; take(index, item,
    outcome) in this thread, in the order of the items, outcome being what work returned or the
    Skipped it raised. At most AHEAD times `jobs` items are started and not yet taken, which
    bounds the folders on disk. Another exception of a work (or Ctrl-C) stops the programs still
    running and is raised here once every thread has ended."""
    jobs = max(1, jobs)
    window = AHEAD * jobs
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as executor:
        futures = {}
        try:
            for index, item in enumerate(items):
                for ahead in range(len(futures) + index, min(index + window, len(items))):
                    futures[ahead] = executor.submit(work, ahead, items[ahead])
                future = futures.pop(index)
                try:
                    outcome = future.result()
                except Skipped as skipped:
                    outcome = skipped
                take(index, item, outcome)
        except BaseException:
            for future in futures.values():
                future.cancel()
            winerun.stop_programs()
            raise


def sources(args):
    """The fonts a run measures (its --font arguments, the fonts of its --fonts-from lists, the
    corpus) that fall in its --shard."""
    try:
        listed = font_lists.read_all(args.fonts_from, args.fonts_root)
    except font_lists.ListError as error:
        raise winerun.Failed(str(error)) from None
    chosen = shard(corpus_fonts.sources(args.font + listed, args.corpus), args.shard)
    if not chosen:
        raise winerun.Failed(f"--shard {args.shard}: no font falls in this shard")
    return chosen


def font_folder(outputs, index, prepare):
    """In a worker: the font's new folder in the work folder, and prepare(its "fonts"
    subfolder), which makes the renamed copy; (folder, what prepare returned). A face that
    cannot be read raises Skipped, its folder removed."""
    folder = outputs.folder(f"font{index}")
    try:
        return folder, prepare(folder / "fonts")
    except winerun.Failed as failure:
        shutil.rmtree(folder, ignore_errors=True)
        raise Skipped(str(failure)) from None


def note_skipped(skipped, index, count, source, outcome, progress):
    """A skipped face: said in the progress and added to the report's "skipped"."""
    progress(f"[{index + 1}/{count}] skipped: {outcome}")
    skipped.append({"font": f"{source.path}:{source.index}", "why": str(outcome)})
