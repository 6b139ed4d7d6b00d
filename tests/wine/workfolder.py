"""Work folders of the tools: a tool removes only what it made there itself.

A tool claims the folder it is told to work in before writing anything there. A folder it makes,
or finds empty, gets a manifest file (MARKER). Before a tool makes an entry directly in the folder
(a file or a subfolder) it records the entry's name in the manifest (`entry`); the next claim
removes the recorded entries and nothing else. Whatever else is in the folder (a user's notes,
results the user asked for with --json, a folder the user added) is left in place, with a note on
standard error. A folder without the manifest that is not empty is refused, and nothing in it is
touched (status 2: the caller named the wrong folder). Everything inside a recorded entry
belongs to the tool that recorded it.

A name that the tool wants to make but that is already taken by an entry it did not record is
refused too (nothing is overwritten). Results a user asks for (`results`) may lie in the folder;
a result whose place is one of the tool's own entries is refused before the run, since the next
run would remove it.
"""

import os
import shutil
import sys
from pathlib import Path

MARKER = ".morvanteline-work"
HEADER = ("# A work folder of Morvanteline's tools. The entries named below were made here by a\n"
          "# tool; the next run removes them and nothing else.\n")

USAGE_ERROR = 2

# The top-level names of the user's results inside each claimed folder, by folder; the claimed
# folders that held the plain marker of an earlier version of the tools.
_results = {}
_plain_marker = set()


class Refused(Exception):
    """The folder, or an entry of it, is not the tools' to remove or overwrite."""


def is_claimed(path):
    return (Path(path) / MARKER).is_file()


def _valid_name(name):
    return bool(name) and "/" not in name and "\0" not in name and name not in (".", "..",
                                                                                 MARKER)


def _is_plain_marker(folder):
    manifest = Path(folder) / MARKER
    return manifest.is_file() and not manifest.read_text(errors="replace").startswith(
        HEADER.splitlines()[0])


def recorded(path):
    """The names a manifest records, in order (none for a folder without one). Lines that could
    not name an entry of the folder itself (a path, '..') are ignored."""
    manifest = Path(path) / MARKER
    if not manifest.is_file():
        return []
    if _is_plain_marker(path):
        return []  # the plain marker of earlier versions, which recorded nothing
    text = manifest.read_text(errors="replace")
    names = []
    for line in text.splitlines():
        if line.startswith("#") or not _valid_name(line) or line in names:
            continue
        names.append(line)
    return names


def _write_manifest(folder, names):
    """Writes the manifest whole under a new name, then renames it into place: a copy of the
    folder made with hard links (a copied Wine prefix) keeps its own manifest."""
    temporary = folder / f"{MARKER}.{os.getpid()}.tmp"
    temporary.write_text(HEADER + "".join(f"{name}\n" for name in names))
    os.replace(temporary, folder / MARKER)


def _remove(path):
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    else:
        path.unlink()


def _exists(path):
    return path.exists() or path.is_symlink()


def _remove_entries(folder, names):
    for name in names:
        entry_path = folder / name
        if not _exists(entry_path):
            continue
        try:
            _remove(entry_path)
        except OSError as error:
            raise Refused(f"cannot remove {entry_path}, made by an earlier run: "
                          f"{error.strerror or error}") from None


def remove_recorded(path):
    """Removes the entries the manifest of the claimed folder `path` records (a run's scratch,
    when it is stopped), and nothing else; they are then no longer recorded."""
    folder = Path(path)
    if is_claimed(folder):
        _remove_entries(folder, recorded(folder))
        _write_manifest(folder, [])


def claim(path, fresh=True, names=(), results=()):
    """Makes `path` the tools' work folder and returns it resolved. With `fresh`, the entries an
    earlier run recorded are removed first; anything else stays, and a note on standard error
    names it. `names` are recorded at once (see `entry`); `results` are files the user asked
    for, which must not lie inside an entry of the tool. Raises Refused for a path that is not a
    folder, a folder without the manifest that holds anything, or a result or name that
    collides."""
    folder = Path(path).expanduser().resolve()
    if folder.exists() and not folder.is_dir():
        raise Refused(f"{folder} exists and is not a folder")
    if folder.is_dir() and not is_claimed(folder) and any(folder.iterdir()):
        raise Refused(f"{folder} is not empty and was not made by these tools; name a new or "
                      f"empty folder (nothing in it was touched)")
    protected = {}
    for result in results:
        if result is None:
            continue
        result = Path(result).expanduser().absolute()
        parent = result.parent.resolve()
        if parent != folder and folder not in parent.parents:
            continue
        top = (parent / result.name).relative_to(folder).parts[0]
        if top == MARKER or top.startswith(MARKER + "."):
            raise Refused(f"{result} is the work folder's manifest; name another file")
        protected[top] = result
    if _is_plain_marker(folder):
        _plain_marker.add(folder)
    kept = recorded(folder)
    if fresh and is_claimed(folder):
        _remove_entries(folder, kept)
        kept = []
        others = sorted(p.name + ("/" if p.is_dir() and not p.is_symlink() else "")
                        for p in folder.iterdir() if p.name != MARKER)
        if others:
            print(f"note: {folder}: left as they are, not made by these tools: "
                  f"{', '.join(others)}", file=sys.stderr, flush=True)
    folder.mkdir(parents=True, exist_ok=True)
    _results[folder] = protected
    _write_manifest(folder, kept)
    for name in names:
        entry(folder, name)
    return folder


def entry(work, name):
    """Records `name` as an entry the tool makes directly in the claimed folder `work` and
    returns its path; the tool then makes it. A name already recorded is the tool's to use
    again. Raises Refused when an entry of that name is there that no tool recorded, or when a
    result the user asked for lies there."""
    folder = Path(work).resolve()
    if not _valid_name(name):
        raise ValueError(f"{name!r} does not name an entry of a folder")
    names = recorded(folder)
    if name in names:
        return folder / name
    result = _results.get(folder, {}).get(name)
    if result is not None:
        raise Refused(f"{result} lies in {folder / name}, which this tool makes and removes on "
                      f"its next run; name another place for it")
    if _exists(folder / name):
        earlier = (" (the folder was marked by an earlier version of the tools, which "
                   "recorded nothing)" if folder in _plain_marker else "")
        raise Refused(f"{folder / name} is in the way: it was not recorded as made by these "
                      f"tools{earlier}; nothing in it was touched. Move it, or name another "
                      f"work folder")
    _write_manifest(folder, names + [name])
    return folder / name


def _exit(refused):
    print(f"error: --work: {refused}", file=sys.stderr, flush=True)
    sys.exit(USAGE_ERROR)


def claim_or_exit(path, fresh=True, names=(), results=()):
    """claim(), ending the program with a message on standard error and status 2 on refusal."""
    try:
        return claim(path, fresh, names, results)
    except Refused as refused:
        _exit(refused)


def entry_or_exit(work, name):
    """entry(), ending the program with a message on standard error and status 2 on refusal."""
    try:
        return entry(work, name)
    except Refused as refused:
        _exit(refused)


if __name__ == "__main__":
    # For shell scripts: `workfolder.py DIR [NAME...]` claims DIR (fresh) and records the NAMEs
    # the script will make there, or exits 2.
    if len(sys.argv) < 2 or not all(_valid_name(n) for n in sys.argv[2:]):
        print("usage: workfolder.py DIR [NAME...]", file=sys.stderr)
        sys.exit(USAGE_ERROR)
    print(claim_or_exit(sys.argv[1], names=sys.argv[2:]))
