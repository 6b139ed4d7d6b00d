"""The one output rule of the tools: a tool writes only files and folders it makes itself,
records them as it makes them, and never replaces or removes anything it did not make.

Folders. A tool claims the folder it is told to work in (its work folder, a folder of pictures,
the check's out/) before writing anything there. A folder it makes, or finds empty, gets a
manifest (MARKER) naming the folder's role and every entry the tool makes directly in it (a file
or a subfolder: `entry`, `fresh_entry`). While a run uses the folder it holds a lock on it
(flock on the folder itself), so a second run at once is refused before it touches anything.
A folder without the manifest that is not empty, or one claimed for another role (a work folder
named as a folder of pictures, or the reverse), is refused and left untouched.

Removing. The next claim removes the recorded entries, and of them only what the tool made: an
entry left at the end of a run is sealed (`seal`: every file and folder in it recorded with its
size and time), and only what is still as it was sealed is removed; a file the user put inside
it, or changed, stays, and so do the folders that lead to it (the entry is then the user's, and
the tool makes a new one beside it, `fresh_entry`). An entry that was never sealed was made new
by a run that was stopped: it is removed whole.

Files. A result the user names (--json FILE, a page) is an output: `check_output` refuses,
before any work, a path that is a folder, lies in a folder that is missing or cannot be written,
is one of the run's inputs (never replaced, even with force), or is a file the tools did not
write (or that was changed since they wrote it) unless force is given; `write_output` writes it
under a temporary name beside it and renames it into place, so a stopped run leaves the old
file whole, and records its fingerprint in the manifest of the folder given (the work folder).

Everything refused raises Refused; the command line (for shell tools) exits with status 2.
"""

import fcntl
import hashlib
import json
import os
import functools
import shutil
import sys
import threading
from pathlib import Path

MARKER = ".morvanteline-work"
# The first line of the manifests of earlier versions, which were text: one entry a line.
HEADER = ("# A work folder of Morvanteline's tools. The entries named below were made here by a\n"
          "# tool; the next run removes them and nothing else.\n")
ABOUT = ("A folder of Morvanteline's tools. 'entries' were made here by a tool; the next run "
         "removes of them only what is as the tool left it ('sealed'). 'outputs' are results "
         "the tools wrote, replaced only while they are as written.")
VERSION = 2
ROLES = {"work": "a work folder", "pictures": "a folder of pictures (--pictures)",
         "check": "the check's pictures (out/)"}

USAGE_ERROR = 2
# Open descriptors of folders this process holds locked; an environment variable through which a
# shell tool hands over the folder it locked before it started this program.
_locks = {}
LOCKED_FD_VARIABLE = "MORV_LOCKED_FD"

# The top-level names of the user's results inside each claimed folder, by folder; the claimed
# folders that held the plain marker of an earlier version of the tools.
_results = {}
_plain_marker = set()


# Manifests are read, changed and written whole: one thread at a time (fonts are measured in
# parallel threads).
_manifest_lock = threading.RLock()


def _one_at_a_time(function):
    @functools.wraps(function)
    def locked(*args, **kwargs):
        with _manifest_lock:
            return function(*args, **kwargs)
    return locked


class Refused(Exception):
    """The folder, or an entry or file of it, is not the tools' to write, replace or remove."""


def is_claimed(path):
    return (Path(path) / MARKER).is_file()


def _valid_name(name):
    return (isinstance(name, str) and bool(name) and "/" not in name and "\0" not in name
            and name not in (".", "..") and not name.startswith(MARKER))


def _is_plain_marker(folder):
    manifest = Path(folder) / MARKER
    if not manifest.is_file():
        return False
    text = manifest.read_text(errors="replace")
    return not text.startswith("{") and not text.startswith(HEADER.splitlines()[0])


def _load(folder):
    """The manifest of `folder` as a dict (entries, sealed, outputs, role); an empty one when
    there is none. A text manifest of an earlier version names one entry a line."""
    manifest = Path(folder) / MARKER
    data = {"role": None, "entries": [], "sealed": {}, "outputs": {}}
    if not manifest.is_file():
        return data
    text = manifest.read_text(errors="replace")
    if text.startswith("{"):
        try:
            loaded = json.loads(text)
        except ValueError:
            loaded = {}
        if isinstance(loaded, dict):
            for key in ("entries", "sealed", "outputs"):
                if isinstance(loaded.get(key), type(data[key])):
                    data[key] = loaded[key]
            if loaded.get("role") in ROLES:
                data["role"] = loaded["role"]
    elif not _is_plain_marker(folder):
        data["entries"] = [line for line in text.splitlines() if not line.startswith("#")]
    data["entries"] = list(dict.fromkeys(n for n in data["entries"] if _valid_name(n)))
    data["sealed"] = {n: v for n, v in data["sealed"].items()
                      if n in data["entries"] and isinstance(v, dict)}
    return data


def _save(folder, data):
    """Writes the manifest whole under a new name, then renames it into place: a copy of the
    folder made with hard links (a copied Wine prefix) keeps its own manifest."""
    folder = Path(folder)
    temporary = folder / f"{MARKER}.{os.getpid()}.tmp"
    temporary.write_text(json.dumps({"about": ABOUT, "version": VERSION, **data}, indent=1)
                         + "\n")
    os.replace(temporary, folder / MARKER)


def recorded(path):
    """The entries a manifest records, in order (none for a folder without one)."""
    return _load(path)["entries"]


# --- Locks ---------------------------------------------------------------------------------


def _lock_holder(folder):
    """The process that holds a lock on `folder`, from /proc/locks ("" when it is not known)."""
    try:
        inode = os.stat(folder).st_ino
        for line in Path("/proc/locks").read_text().splitlines():
            fields = line.split()
            if len(fields) > 5 and fields[1] != "->" and fields[5].split(":")[-1] == str(inode):
                return fields[4]
    except (OSError, IndexError):
        pass
    return ""


def _handed_over(folder):
    """The descriptor a shell tool locked `folder` through before it started this program, or
    None."""
    for text in os.environ.get(LOCKED_FD_VARIABLE, "").split(","):
        if text.isdigit():
            try:
                if os.path.samestat(os.fstat(int(text)), os.stat(folder)):
                    return int(text)
            except OSError:
                pass
    return None


def _take(folder):
    """A new descriptor of `folder` holding its lock; raises Refused when another run has it."""
    descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(descriptor)
        holder = _lock_holder(folder)
        raise Refused(f"{folder} is in use by another run"
                      f"{f' (process {holder})' if holder else ''}, which goes on undisturbed; "
                      f"nothing was done. Wait for it to end, or name another folder") from None
    return descriptor


def lock(folder):
    """Holds a lock on `folder` until this process ends (a folder a shell tool locked before it
    started this program, LOCKED_FD_VARIABLE, is held already). Raises Refused when another run
    holds it."""
    folder = Path(folder).resolve()
    if folder not in _locks:
        handed = _handed_over(folder)
        _locks[folder] = handed if handed is not None else _take(folder)


def probe_lock(folder):
    """Raises Refused when another run holds `folder`; takes nothing."""
    folder = Path(folder).resolve()
    if folder.is_dir() and folder not in _locks and _handed_over(folder) is None:
        os.close(_take(folder))


# --- Fingerprints and sealed entries --------------------------------------------------------


def _fingerprint(path):
    """What tells whether a file or folder is still as a tool left it."""
    status = os.lstat(path)
    if os.path.islink(path):
        return f"link {os.readlink(path)}"
    if os.path.isdir(path):
        return "folder"
    return f"file {status.st_size} {status.st_mtime_ns} {status.st_ino}"


def _digest(path):
    hasher = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            hasher.update(block)
    return hasher.hexdigest()


def _inventory(entry_path):
    """Every path in an entry (relative, "." for the entry itself) and its fingerprint."""
    entry_path = Path(entry_path)
    if not _exists(entry_path):
        return {}
    found = {".": _fingerprint(entry_path)}
    if entry_path.is_dir() and not entry_path.is_symlink():
        for root, dirs, files in os.walk(entry_path):
            for name in dirs + files:
                path = Path(root) / name
                found[str(path.relative_to(entry_path))] = _fingerprint(path)
    return found


@_one_at_a_time
def seal(work, names=None):
    """Records what each entry (all recorded ones, or `names`) now holds, so that the next run
    removes only that."""
    folder = Path(work).resolve()
    data = _load(folder)
    for name in data["entries"] if names is None else names:
        if name in data["entries"] and _exists(folder / name):
            data["sealed"][name] = _inventory(folder / name)
    _save(folder, data)


def _remove_sealed(entry_path, sealed):
    """Removes what `sealed` lists and is unchanged, deepest first; returns the paths kept
    (relative) that the tool did not make or that changed."""
    kept = []
    if not _exists(entry_path):
        return kept
    if not entry_path.is_dir() or entry_path.is_symlink():
        if sealed.get(".") == _fingerprint(entry_path):
            entry_path.unlink()
        else:
            kept.append(".")
        return kept
    for root, dirs, files in os.walk(entry_path, topdown=False):
        root = Path(root)
        for name in files + [d for d in dirs if (root / d).is_symlink()]:
            path = root / name
            relative = str(path.relative_to(entry_path))
            if sealed.get(relative) == _fingerprint(path):
                path.unlink()
            else:
                kept.append(relative)
        for name in dirs:
            path = root / name
            if not path.is_symlink() and _exists(path) and not any(path.iterdir()):
                if str(path.relative_to(entry_path)) in sealed:
                    path.rmdir()
    if not any(entry_path.iterdir()):
        entry_path.rmdir()
    return sorted(kept)


def _exists(path):
    return path.exists() or path.is_symlink()


def _remove(path):
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    else:
        path.unlink()


@_one_at_a_time
def retire(work, names=None):
    """Removes entries of the claimed folder `work` (all recorded ones, or `names`): of a sealed
    entry what is as it was sealed, an entry never sealed whole. They are no longer recorded;
    returns the paths left because the tools did not make them (relative to `work`)."""
    folder = Path(work).resolve()
    data = _load(folder)
    left = []
    for name in list(data["entries"] if names is None else names):
        if name not in data["entries"]:
            continue
        entry_path = folder / name
        try:
            if name in data["sealed"]:
                left += [name if k == "." else f"{name}/{k}"
                         for k in _remove_sealed(entry_path, data["sealed"][name])]
            elif _exists(entry_path):
                _remove(entry_path)
        except OSError as error:
            raise Refused(f"cannot remove {entry_path}, made by an earlier run: "
                          f"{error.strerror or error}") from None
        data["entries"].remove(name)
        data["sealed"].pop(name, None)
    _save(folder, data)
    return left


def remove_recorded(path):
    """Removes the entries the manifest of the claimed folder `path` records (a run's scratch,
    when it is stopped), as `retire` does."""
    if is_claimed(path):
        retire(path)


# --- Claims and entries ---------------------------------------------------------------------


def _others(folder):
    return [p for p in folder.iterdir() if not p.name.startswith(MARKER)]


def check_claim(path, role="work", results=()):
    """What `claim` checks, without changing anything: returns (the folder resolved, the user's
    results inside it by top-level name) or raises Refused."""
    folder = Path(path).expanduser().resolve()
    if folder.exists() and not folder.is_dir():
        raise Refused(f"{folder} exists and is not a folder")
    if folder.is_dir() and not is_claimed(folder) and _others(folder):
        raise Refused(f"{folder} is not empty and was not made by these tools; name a new or "
                      f"empty folder (nothing in it was touched)")
    data = _load(folder)
    if data["role"] not in (None, role):
        raise Refused(f"{folder} is {ROLES.get(data['role'], data['role'])}, not "
                      f"{ROLES[role]}; name another folder (nothing in it was touched)")
    protected = {}
    for result in results:
        if result is None or str(result) == "-":
            continue
        result = Path(result).expanduser().absolute()
        parent = result.parent.resolve()
        if parent != folder and folder not in parent.parents:
            continue
        top = (parent / result.name).relative_to(folder).parts[0]
        if top.startswith(MARKER):
            raise Refused(f"{result} is the folder's manifest; name another file")
        if top in data["entries"] and top != result.name:
            raise Refused(f"{result} lies in {folder / top}, which this tool made and removes; "
                          f"name another place for it")
        protected[top] = result
    probe_lock(folder)
    return folder, protected


@_one_at_a_time
def claim(path, fresh=True, names=(), results=(), role="work"):
    """Makes `path` a folder of the tools for `role` (see ROLES), locks it for this process and
    returns it resolved. With `fresh`, the entries an earlier run recorded are removed first
    (`retire`); anything else stays, and a note on standard error names it. `names` are recorded
    at once (see `entry`); `results` are files the user asked for, which must not lie inside an
    entry of the tool. Raises Refused as `check_claim` does."""
    folder, protected = check_claim(path, role, results)
    if _is_plain_marker(folder):
        _plain_marker.add(folder)
    folder.mkdir(parents=True, exist_ok=True)
    lock(folder)
    if fresh and is_claimed(folder):
        left = retire(folder)
        others = sorted(p.name + ("/" if p.is_dir() and not p.is_symlink() else "")
                        for p in _others(folder))
        if others:
            print(f"note: {folder}: left as they are, not made by these tools: "
                  f"{', '.join(others)}", file=sys.stderr, flush=True)
        if left:
            print(f"note: {folder}: files of an earlier run's folders left in place, not made "
                  f"by these tools or changed since: {', '.join(left[:10])}"
                  f"{' ...' if len(left) > 10 else ''}", file=sys.stderr, flush=True)
    _results[folder] = protected
    data = _load(folder)
    data["role"] = role
    _save(folder, data)
    for name in names:
        entry(folder, name)
    return folder


@_one_at_a_time
def entry(work, name):
    """Records `name` as an entry the tool makes directly in the claimed folder `work` and
    returns its path; the tool then makes it. A name already recorded is the tool's to use
    again. Raises Refused when an entry of that name is there that no tool recorded, or when a
    result the user asked for lies there."""
    folder = Path(work).resolve()
    if not _valid_name(name):
        raise ValueError(f"{name!r} does not name an entry of a folder")
    data = _load(folder)
    if name in data["entries"]:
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
    data["entries"].append(name)
    _save(folder, data)
    return folder / name


@_one_at_a_time
def fresh_entry(work, stem):
    """Makes a new, empty subfolder of the claimed folder `work`, named `stem`, or `stem-2`,
    `stem-3`... when that name is taken (by the user's files left in an earlier run's folder,
    or by a result), records it and returns its path. Everything in it is this run's."""
    folder = Path(work).resolve()
    data = _load(folder)
    protected = _results.get(folder, {})
    for number in range(1, 10000):
        name = stem if number == 1 else f"{stem}-{number}"
        if name in data["entries"] or name in protected or _exists(folder / name):
            continue
        data["entries"].append(name)
        _save(folder, data)
        (folder / name).mkdir()
        return folder / name
    raise Refused(f"{folder}: no free name for {stem}")


# --- Outputs: results the user names ---------------------------------------------------------


def _output_key(path, record_in):
    path, record_in = Path(path), Path(record_in).resolve()
    return path.name if path.parent == record_in else str(path)


def _is_same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def is_output(path, record_in):
    """Whether the file at `path` is one the tools wrote (recorded in the manifest of
    `record_in`) and is still as they wrote it."""
    path = Path(path)
    if not path.is_file() or path.is_symlink():
        return False
    recorded_as = _load(record_in)["outputs"].get(_output_key(path, record_in))
    return recorded_as == f"{_fingerprint(path)} {_digest(path)}"


def check_output(path, record_in, force=False, inputs=(), option="--json", made=()):
    """The absolute path of an output the run will write, checked before any work. Raises
    Refused for a folder, a missing or read-only folder around it (but one of `made`, which the
    run makes, in a folder that can be written), one of `inputs` (never replaced), or a file the
    tools did not write or that was changed since (unless `force`)."""
    given = path
    where = f"{option} {given}" if option else str(given)
    path = Path(os.path.abspath(Path(path).expanduser()))
    for source in inputs:
        if _is_same_file(path, source) or path == Path(os.path.abspath(source)):
            raise Refused(f"{where}: that is {source}, an input of the run; it is never "
                          f"replaced (not even with --force); name another file")
    if path.is_dir() and not path.is_symlink():
        raise Refused(f"{where}: a folder; name a file")
    parent = path.parent
    if not parent.exists() and parent in [Path(m).resolve() for m in made]:
        parent = parent.parent
    if not parent.is_dir():
        raise Refused(f"{where}: the folder {parent} does not exist")
    if not os.access(parent, os.W_OK | os.X_OK):
        raise Refused(f"{where}: the folder {parent} cannot be written")
    if _exists(path):
        if path.is_symlink() or not path.is_file():
            if not force:
                raise Refused(f"{where}: it exists and is not a plain file; --force "
                              f"replaces it")
        elif not is_output(path, record_in) and not force:
            raise Refused(f"{where}: the file exists and was not written by these tools (or "
                          f"was changed since); nothing was done. Move it away or name another "
                          f"file, or give --force to replace it")
    return path


def write_output(path, data, record_in):
    """Writes `data` (text or bytes) to `path` under a temporary name beside it, renames it into
    place and records it in the manifest of `record_in`."""
    path = Path(path)
    temporary = path.parent / f".{path.name}.{os.getpid()}.tmp"
    try:
        with open(temporary, "wb") as file:
            file.write(data.encode() if isinstance(data, str) else data)
        os.replace(temporary, path)
    except BaseException:
        temporary.unlink(missing_ok=True)
        raise
    record_output(path, record_in)


@_one_at_a_time
def record_output(path, record_in):
    """Records the file at `path`, written by the tool, in the manifest of `record_in`."""
    folder = Path(record_in).resolve()
    data = _load(folder)
    data["outputs"][_output_key(path, folder)] = f"{_fingerprint(path)} {_digest(path)}"
    _save(folder, data)


@_one_at_a_time
def publish(folder, source, names, force=False):
    """Moves each of `names` that `source` holds into the claimed folder `folder` (over a file
    of that name only when it is an output of the tools, or with `force`), recording it; an
    output of the tools of `names` that `source` lacks is removed, so that what `folder` holds
    of the tools' is this run's (a file of the user's stays). Returns
    the names moved in. Raises Refused for a file in the way that the tools did not write."""
    folder, source = Path(folder).resolve(), Path(source)
    moved = []
    for name in names:
        target = folder / name
        ours = is_output(target, folder)
        if (source / name).is_file():
            if _exists(target) and not ours and not force:
                raise Refused(f"{target} was not written by these tools (or was changed since)")
            os.replace(source / name, target)
            record_output(target, folder)
            moved.append(name)
        elif ours:
            target.unlink()
            data = _load(folder)
            data["outputs"].pop(name, None)
            _save(folder, data)
    return moved


def _take_over_check_record(folder):
    """run-check's record of earlier versions (out/.morvanteline-check, "SHA-256  NAME" lines):
    the pictures still as recorded become outputs of the manifest, and the record goes."""
    folder = Path(folder)
    old = folder / ".morvanteline-check"
    if is_claimed(folder) or not old.is_file():
        return
    data = _load(folder)
    data["role"] = "check"
    for line in old.read_text(errors="replace").splitlines():
        digest, _, name = line.partition("  ")
        path = folder / name
        if _valid_name(name) and path.is_file() and not path.is_symlink() and \
                _digest(path) == digest:
            data["outputs"][name] = f"{_fingerprint(path)} {digest}"
    _save(folder, data)
    old.unlink()


def _exit(refused, option="--work"):
    print(f"error: {option}: {refused}" if option else f"error: {refused}", file=sys.stderr,
          flush=True)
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


def _command_line(argv):
    """For shell tools:
      workfolder.py DIR [NAME...]          claim DIR (fresh) and record the NAMEs, print DIR
      workfolder.py check-outputs ROLE DIR [--force] NAME...
                                           claim DIR (kept) and refuse a NAME in it that the
                                           tools did not write
      workfolder.py publish ROLE DIR FROM NAME...
                                           move the NAMEs FROM holds into DIR (see publish)
    Status 2 and a message on refusal."""
    try:
        force = "--force" in argv
        argv = [a for a in argv if a != "--force"]
        if argv[:1] == ["check-outputs"] and len(argv) >= 3:
            _take_over_check_record(argv[2])
            claimed = claim(argv[2], fresh=False, role=argv[1])
            for name in argv[3:]:
                check_output(claimed / name, claimed, force, option="")
            return 0
        if argv[:1] == ["publish"] and len(argv) >= 4:
            claimed = claim(argv[2], fresh=False, role=argv[1])
            moved = publish(claimed, argv[3], argv[4:], force)
            print("\n".join(moved) if moved else "", end="\n" if moved else "")
            return 0
        if argv and all(_valid_name(n) for n in argv[1:]):
            print(claim(argv[0], names=argv[1:]))
            return 0
    except Refused as refused:
        _exit(refused, option="")
    print("usage: workfolder.py DIR [NAME...] | check-outputs ROLE DIR [--force] NAME... | "
          "publish ROLE DIR FROM NAME...", file=sys.stderr)
    return USAGE_ERROR


if __name__ == "__main__":
    sys.exit(_command_line(sys.argv[1:]))
