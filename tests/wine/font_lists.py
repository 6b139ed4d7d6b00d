#!/usr/bin/python3
"""Lists of fonts to measure (--fonts-from LIST [--fonts-root DIR] of the fidelity tools and of
tools/run-fidelity, which reads its lists through this module).

A list names one FILE[:INDEX] a line; '#' starts a comment, blank lines are ignored; a relative
path is taken from the list's own folder, or from ROOT when --fonts-root is given (a list of
paths from the root of unpacked Debian packages, measured where they were unpacked).

  font_lists.py [--fonts-root DIR] LIST...   prints every font of the lists, one FILE[:INDEX]
                                             a line, with its path made absolute; exits 2 with
                                             the reason when a list cannot be read or names
                                             no font
"""

import argparse
import os
import sys
from pathlib import Path


class ListError(ValueError):
    """A list that cannot be read, or names no font; the text says which and why."""


def read(list_path, root=None):
    """The FILE[:INDEX] texts of one list, each with an absolute path (not resolved further:
    whether the file exists is for the caller to say)."""
    list_path = Path(list_path)
    try:
        text = list_path.read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as error:
        raise ListError(f"--fonts-from {list_path}: not a readable file "
                        f"({getattr(error, 'strerror', None) or error})") from None
    base = Path(root) if root is not None else list_path.resolve().parent
    specs = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        specs.append(line if line.startswith("/") else os.path.join(base, line))
    if not specs:
        raise ListError(f"--fonts-from {list_path} names no font")
    return specs


def read_all(lists, root=None):
    """The fonts of every list, in their order."""
    if root is not None and not Path(root).is_dir():
        raise ListError(f"--fonts-root {root}: not a folder")
    if root is not None and not lists:
        raise ListError("--fonts-root is where the paths of --fonts-from lists start; give "
                        "--fonts-from")
    root = Path(root).resolve() if root is not None else None
    return [spec for path in lists for spec in read(path, root)]


def add_arguments(parser):
    """--fonts-from and --fonts-root, as every fidelity tool takes them."""
    parser.add_argument("--fonts-from", action="append", default=[], metavar="LIST")
    parser.add_argument("--fonts-root", metavar="DIR")


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fonts-root")
    parser.add_argument("lists", nargs="+", metavar="LIST")
    options = parser.parse_args(arguments)
    try:
        specs = read_all(options.lists, options.fonts_root)
    except ListError as error:
        print(f"font_lists: {error}", file=sys.stderr)
        return 2
    sys.stdout.write("".join(spec + "\n" for spec in specs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
