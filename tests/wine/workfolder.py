"""Work folders that the tools may empty: only those they made themselves.

A tool claims the folder it is told to work in before writing anything there. A folder it makes,
or finds empty, gets a marker file; a folder that holds the marker was made by one of these tools
and may be emptied and used again; any other folder that is not empty is refused, and nothing in
it is touched (status 2: the caller named the wrong folder). Folders inside a claimed folder
belong to the tool that claimed it.
"""

import shutil
import sys
from pathlib import Path

MARKER = ".morvanteline-work"
MARKER_TEXT = "A work folder made by Morvanteline's tools; they may empty and reuse it.\n"

USAGE_ERROR = 2


class Refused(Exception):
    """The folder is not the tools' to empty."""


def is_claimed(path):
    return (Path(path) / MARKER).is_file()


def claim(path, fresh=True):
    """Makes `path` the tools' work folder and returns it resolved. With `fresh`, whatever a
    previous run left in a claimed folder is removed first. Raises Refused for a path that is not
    a folder, or a folder that holds files the tools did not make."""
    folder = Path(path).expanduser().resolve()
    if folder.exists() and not folder.is_dir():
        raise Refused(f"{folder} exists and is not a folder")
    if folder.is_dir() and not is_claimed(folder) and any(folder.iterdir()):
        raise Refused(f"{folder} is not empty and was not made by these tools; name a new or "
                      f"empty folder (nothing in it was touched)")
    if fresh and is_claimed(folder):
        for entry in folder.iterdir():
            if entry.name == MARKER:
                continue
            if entry.is_dir() and not entry.is_symlink():
                shutil.rmtree(entry)
            else:
                entry.unlink()
    folder.mkdir(parents=True, exist_ok=True)
    (folder / MARKER).write_text(MARKER_TEXT)
    return folder


def claim_or_exit(path, fresh=True):
    """claim(), ending the program with a message on standard error and status 2 on refusal."""
    try:
        return claim(path, fresh)
    except Refused as refused:
        print(f"error: --work: {refused}", file=sys.stderr, flush=True)
        sys.exit(USAGE_ERROR)


if __name__ == "__main__":
    # For shell scripts: `workfolder.py DIR` claims DIR (fresh) or exits 2.
    if len(sys.argv) != 2:
        print("usage: workfolder.py DIR", file=sys.stderr)
        sys.exit(USAGE_ERROR)
    print(claim_or_exit(sys.argv[1]))
