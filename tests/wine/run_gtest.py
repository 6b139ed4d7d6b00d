#!/usr/bin/python3
"""Runs the cross-built GoogleTest programs of a folder under Wine.

  run_gtest.py --prefix DIR --work DIR [--exclude PATTERN]... FOLDER

Every *.exe directly in FOLDER runs in a fresh working directory of its own under the prefix;
each must end with status 0. Their output is printed as it came. Tests matching an --exclude
pattern (GoogleTest's filter syntax) are left out and listed.
"""

import argparse
import sys
from pathlib import Path

import winerun
import workfolder


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--exclude", action="append", default=[])
    parser.add_argument("folder")
    args = parser.parse_args()

    programs = sorted(Path(args.folder).glob("*.exe"))
    if not programs:
        winerun.fail(f"no test program (*.exe) in {args.folder}: build the preset mingw or mingw-ci first")
    work = workfolder.claim_or_exit(args.work)
    prefix = winerun.Prefix(args.prefix)
    options = ["--gtest_color=no"]
    if args.exclude:
        options.append("--gtest_filter=-" + ":".join(args.exclude))
        print(f"left out under Wine: {', '.join(args.exclude)}")
    failed = []
    for program in programs:
        cwd = workfolder.entry_or_exit(work, program.stem)
        cwd.mkdir(parents=True)
        # A test program always names its tests on standard output: a failure without a word
        # on either stream is Wine's (winerun.run_unexplained_again).
        status, out, err = prefix.run(program, cwd, options,
                                      explained=lambda out, err: bool(out.strip() or err.strip()))
        sys.stdout.write(out.decode(errors="replace"))
        sys.stdout.write(err.decode(errors="replace"))
        print(f"{program.name} under Wine: status {status}", flush=True)
        if status != 0:
            failed.append(program.name)
    if failed:
        winerun.fail(f"failed under Wine: {', '.join(failed)}")
    print("PASS")


if __name__ == "__main__":
    sys.exit(winerun.exit_on_failure(main))
