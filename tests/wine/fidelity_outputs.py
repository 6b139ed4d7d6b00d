"""What a fidelity run writes (corpus_fidelity.py, repertoire.py and any other mode), under the
tools' output rule (workfolder.py), all checked before anything is measured:

- the work folder, claimed and locked for the run: its template prefix and a folder per font are
  new entries (`folder`), removed after use, or sealed at the end with --keep so that the next
  run removes only what they held;
- the --json file: refused when it is a folder, lies where nothing can be written, is a font
  being measured, or is a file the tools did not write (unless --force); written under a
  temporary name and renamed (`write_json`, after every font); "-" writes it to standard output
  at the end, and the figures then go to standard error;
- the --pictures folder (difference_pictures.Pictures).

A stopped run (Ctrl-C) removes its own entries and its unpublished pictures (`scratch`).
"""

import argparse
import json
import os
import sys
import time
from pathlib import Path

import difference_pictures
import winerun
import workfolder

# The JSON's format, the same for every mode: a new field keeps the version, a changed or removed
# one raises it.
JSON_FORMAT = "morvanteline-fidelity"
JSON_VERSION = 2
# Between fonts the JSON is rewritten once at least this many times its last writing time has
# passed since: at most a tenth of a run goes to it.
JSON_SPACING = 9


def preflight(work, json_file, pictures, force, inputs):
    """Everything RunOutputs refuses, checked without changing anything (a shell tool calls it
    before it builds); returns the work folder resolved. Raises workfolder.Refused."""
    work = Path(work).expanduser().resolve()
    workfolder.check_claim(work, "work", [None if json_file == "-" else json_file, pictures])
    if json_file and json_file != "-":
        workfolder.check_output(json_file, work, force, inputs, made=[work])
    if pictures:
        folder = Path(pictures).expanduser().resolve()
        if folder == work:
            raise workfolder.Refused(f"--pictures {pictures} is the work folder; name another "
                                     f"folder")
        if not folder.parent.is_dir():
            raise workfolder.Refused(f"--pictures {pictures}: the folder {folder.parent} does "
                                     f"not exist")
        try:
            workfolder.check_claim(folder, "pictures")
        except workfolder.Refused as refused:
            raise workfolder.Refused(f"--pictures: {refused}") from None
        if folder.is_dir():
            workfolder.check_output(folder / "index.html", folder,
                                    force or "index.html" in workfolder.recorded(folder),
                                    option="--pictures")
    return work


class RunOutputs:
    def __init__(self, work, json_file, pictures, keep, force, inputs):
        """`inputs`: the font files measured, never written. Raises winerun.Failed when
        anything is refused."""
        self.keep = keep
        self.scratch = []
        self.json_file = None
        self.json_to_stdout = json_file == "-"
        self._json_pending, self._json_written, self._json_cost = None, 0.0, 0.0
        self.stdout = sys.stdout
        try:
            work_path = preflight(work, json_file, pictures, force, inputs)
            if self.json_to_stdout or not json_file:
                self.json_file = None
            else:
                self.json_file = Path(os.path.abspath(Path(json_file).expanduser()))
            self.work = workfolder.claim(work_path, results=[self.json_file, pictures])
        except workfolder.Refused as refused:
            raise winerun.Failed(str(refused)) from None
        self.scratch.append(self)
        self.pictures = difference_pictures.for_option(pictures, self.work, self.scratch, force)
        if self.json_to_stdout:
            sys.stdout = sys.stderr  # standard output carries the JSON alone

    def folder(self, stem):
        """A new folder of this run in the work folder (template, font0, ...)."""
        return workfolder.fresh_entry(self.work, stem)

    def write_json(self, report, final=False):
        """The report with the format's name and version, to the --json file (renamed into
        place); to standard output only when `final`. Between fonts the file is rewritten only
        while that takes at most a tenth of the run's time (the whole report is written each
        time, and a list of thousands of fonts makes it megabytes): a later call writes what was
        held back, and so does flush_json()."""
        if self.json_file is None and not self.json_to_stdout:
            return
        now = time.monotonic()
        if not final and now - self._json_written < JSON_SPACING * self._json_cost:
            self._json_pending = report
            return
        self._json_pending = None
        text = json.dumps({"format": JSON_FORMAT, "version": JSON_VERSION, **report,
                           "complete": final}, indent=1, ensure_ascii=False) + "\n"
        if self.json_file is not None:
            workfolder.write_output(self.json_file, text, self.work)
        elif final:
            self.stdout.write(text)
            self.stdout.flush()
        self._json_written = time.monotonic()
        self._json_cost = self._json_written - now

    def flush_json(self):
        """Writes the report that write_json held back, if any (a run that stops early)."""
        if self._json_pending is not None:
            self._json_written = self._json_cost = 0.0
            self.write_json(self._json_pending)

    def finish(self):
        """At the end: with --keep the run's folders are sealed (the next run removes what they
        hold now and nothing else), without it they are gone and no longer recorded."""
        if self.keep:
            workfolder.seal(self.work)
        else:
            workfolder.retire(self.work)

    @property
    def where(self):
        return self.work

    def __call__(self):
        """After a stopped run: its folders are removed (sealed with --keep)."""
        if not self.keep:
            workfolder.retire(self.work)
        else:
            workfolder.seal(self.work)


def for_run(args, inputs, scratch):
    """The RunOutputs of a fidelity run's arguments (--work, --json, --pictures, --keep,
    --force), its undoing added to `scratch`."""
    outputs = RunOutputs(args.work, args.json, args.pictures, args.keep, args.force, inputs)
    scratch.extend(outputs.scratch)
    return outputs


if __name__ == "__main__":
    # For shell tools, before they build: `fidelity_outputs.py --work DIR [--json FILE]
    # [--pictures DIR] [--force] [FONT...]` exits 2 with the reason when the run would be refused.
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--json")
    parser.add_argument("--pictures")
    parser.add_argument("--force", action="store_true")
    parser.add_argument("fonts", nargs="*")
    options = parser.parse_args()
    try:
        preflight(options.work, options.json, options.pictures, options.force, options.fonts)
    except workfolder.Refused as refused:
        print(refused, file=sys.stderr)
        sys.exit(workfolder.USAGE_ERROR)
