"""Runs the cross-built Windows programs under Wine and compares them with the stand-in's runs.

Wine is used as a black box: an independent implementation of the Windows API that the
cross-built executables run on. Every Wine prefix lives in the build tree, is made fresh by
`setup`, sees no font of the machine (its fontconfig configuration names no directory), and has
the test fonts installed the way a Windows user installs a font: the file in C:\\windows\\Fonts
and a value under HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts.

Wine's background processes (wineserver, services) keep the standard streams they were started
with, so every Wine command here writes to files or to /dev/null, never to a pipe that would
stay open after the command ends.
"""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from fontTools.ttLib import TTFont

import workfolder

RUN_TIMEOUT = 120  # seconds for one program run under Wine
BOOT_TIMEOUT = 300  # seconds for making a prefix

LOG_TAIL_LINES = 20  # lines of a Wine command's log shown when the command fails

# Folders of a booted prefix that no program changes afterwards: hard-linked, not copied, into
# each copy of the prefix.
SHARED_PREFIX_DIRS = ("drive_c/windows/system32", "drive_c/windows/syswow64",
                      "drive_c/windows/winsxs")

FONTS_KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts"


# The exit status of fail() and of a Failed run: a test's failure by default; a tool that tells a
# failed check apart from a run that could not be made sets its own.
FAIL_STATUS = 1
# The exit status of a run stopped with Ctrl-C (SIGINT), as a shell gives it.
INTERRUPTED_STATUS = 130

# The programs running now (run_captured) and the prefixes whose Wine server may run, which an
# interrupted run stops.
_running = set()
_servers = {}
_stopping = False


class Failed(Exception):
    """A run that cannot go on (a Wine command or a program that failed, a prefix that is not
    there). Raised by the helpers; the tool's entry point says why and exits (`fail`,
    `exit_on_failure`, `run_interruptible`)."""


def fail(message):
    """For entry points: the message on standard error and the exit status FAIL_STATUS."""
    print(f"FAIL: {message}", file=sys.stderr, flush=True)
    sys.exit(FAIL_STATUS)


def exit_on_failure(main):
    """main()'s status; a Failed run ends the program as fail() does."""
    try:
        return main()
    except Failed as failure:
        fail(failure)


def font_family(font_path):
    """The family name (name ID 1) of a TrueType font, as Windows lists it."""
    with TTFont(font_path) as font:
        name = font["name"].getDebugName(1)
    if not name:
        raise Failed(f"{font_path} has no family name")
    return name


def write_fonts_conf(directory, font_dirs, default_family=None):
    """A fontconfig configuration that names only font_dirs and a cache of its own; with
    default_family, that family is appended to every request, as a system's configuration names
    its default face."""
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    dirs = "".join(f"<dir>{Path(d).resolve()}</dir>" for d in font_dirs)
    default = ("" if default_family is None else
               '<match target="pattern"><edit name="family" mode="append_last">'
               f"<string>{default_family}</string></edit></match>")
    conf = directory / "fonts.conf"
    conf.write_text(
        '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
        f"<fontconfig>{dirs}<cachedir>{(directory / 'cache').resolve()}</cachedir>"
        f"{default}</fontconfig>\n"
    )
    return conf


class Prefix:
    """One Wine prefix inside the build tree. Wine runs with a home and a temporary folder of
    the prefix's own (PRIVATE), so that it leaves nothing in the user's home (menu and MIME
    folders) or in /tmp."""

    PRIVATE = ("home", "tmp")

    def __init__(self, path):
        self.path = Path(path).resolve()

    def _private_dirs(self):
        for name in self.PRIVATE:
            folder = self.path / name
            if not folder.is_dir():
                if workfolder.is_claimed(self.path):
                    workfolder.entry(self.path, name)
                folder.mkdir(mode=0o700, parents=True)

    def env(self):
        env = {
            k: v
            for k, v in os.environ.items()
            if not k.startswith(("WINE", "FONTCONFIG_")) and k != "DISPLAY"
        }
        home = self.path / "home"
        env.update(
            WINEPREFIX=str(self.path / "wine"),
            WINEDEBUG="-all",
            # No Mono or Gecko: nothing here needs them and their installers would ask.
            WINEDLLOVERRIDES="mscoree,mshtml=",
            FONTCONFIG_FILE=str(self.path / "fontconfig" / "fonts.conf"),
            HOME=str(home),
            XDG_CONFIG_HOME=str(home / ".config"),
            XDG_DATA_HOME=str(home / ".local" / "share"),
            XDG_STATE_HOME=str(home / ".local" / "state"),
            XDG_CACHE_HOME=str(home / ".cache"),
            TMPDIR=str(self.path / "tmp"),
        )
        return env

    def in_use(self):
        """Before Wine runs in the prefix: its server is ended when the run is stopped, and its
        home and temporary folder are there (a copied prefix has no temporary folder)."""
        _servers[self.path] = self
        self._private_dirs()

    def _quiet(self, args, timeout=BOOT_TIMEOUT, attempts=1):
        """Runs a Wine command with its output in the prefix's log; raises Failed when it does
        not succeed within `attempts` tries (each try is logged)."""
        self.in_use()
        log = self.path / "wine-commands.log"
        for attempt in range(1, attempts + 1):
            with open(log, "ab") as out:
                out.write(f"$ {' '.join(args)}\n".encode())
                out.flush()
                result = subprocess.run(
                    args,
                    env=self.env(),
                    stdin=subprocess.DEVNULL,
                    stdout=out,
                    stderr=out,
                    timeout=timeout,
                )
                _raise_if_interrupted(result.returncode)
                if result.returncode == 0:
                    return
                if attempt < attempts:
                    out.write(f"(exited with {result.returncode}: try {attempt + 1} of "
                              f"{attempts} in a second)\n".encode())
            time.sleep(1)
        raise Failed(f"{' '.join(args)} exited with {result.returncode}; the end of {log}:\n"
                     + log_tail(log))

    # `wine reg add` of a font's value, run right after a prefix boots or is copied, sometimes
    # exits with 1 and prints nothing (seen under load, in fresh and copied prefixes alike; the
    # same command then succeeds). Setting the value is idempotent (/f), so it is tried again a
    # bounded number of times; every try is in the prefix's log.
    FONT_VALUE_ATTEMPTS = 3

    def install_font(self, font, value):
        """Installs `font` as a user does: the file in C:\\windows\\Fonts and the registry value
        `value` naming it."""
        font = Path(font)
        fonts_dir = self.path / "wine" / "drive_c" / "windows" / "Fonts"
        fonts_dir.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(font, fonts_dir / font.name)
        self._quiet(["wine", "reg", "add", FONTS_KEY, "/v", value, "/t", "REG_SZ", "/d",
                     font.name, "/f"], attempts=self.FONT_VALUE_ATTEMPTS)

    def install_families(self, fonts):
        """Installs each (font, family) as "FAMILY (TrueType)"."""
        for font, family in fonts:
            self.install_font(font, f"{family} (TrueType)")

    def start_server(self):
        """Starts the prefix's persistent Wine server (`wineserver -p`), before anything else
        runs in it, so that the server holds no pipe of ours; `kill` ends it."""
        self._quiet(["wineserver", "-p"])

    def create(self, fonts):
        self.kill()
        try:
            # A folder the tools did not make is never emptied.
            workfolder.claim(self.path, names=("wine", "fontconfig", "wine-commands.log", "ready",
                                               *self.PRIVATE))
        except workfolder.Refused as refused:
            raise Failed(f"Wine prefix: {refused}") from None
        (self.path / "wine").mkdir()
        write_fonts_conf(self.path / "fontconfig", [])
        self.start_server()
        self._quiet(["wineboot", "-i"])
        for font in fonts:
            font = Path(font)
            value = f"{font_family(font)} (TrueType)"
            self.install_font(font, value)
            print(f"{self.path.name}: installed {font.name} as \"{value}\"", flush=True)
        (self.path / "ready").touch()

    @classmethod
    def template(cls, path):
        """A booted prefix without fonts, its server ended: the template of copy_prefix."""
        prefix = cls(path)
        prefix.create([])
        prefix.kill()
        return prefix

    def kill(self):
        _servers.pop(self.path, None)
        if (self.path / "wine").is_dir():
            subprocess.run(
                ["wineserver", "-k"],
                env=self.env(),
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                timeout=60,
            )

    def remove(self):
        """Ends the prefix's server and removes the prefix; its command log is kept beside it as
        NAME-wine-commands.log, so that a failed command can still be read."""
        self.kill()
        log = self.path / "wine-commands.log"
        if log.is_file():
            os.replace(log, self.path.parent / f"{self.path.name}-wine-commands.log")
        shutil.rmtree(self.path, ignore_errors=True)

    def run(self, exe, cwd, args=(), explained=None):
        """Runs a Windows program in cwd; returns (status, stdout bytes, stderr bytes). With
        `explained`, a run that fails without giving its reason is made again
        (run_unexplained_again)."""
        if not (self.path / "ready").exists():
            raise Failed(f"no Wine prefix at {self.path}: run the setup first")
        self.in_use()
        command = ["wine", str(Path(exe).resolve()), *args]
        if explained is None:
            return run_captured(command, cwd, self.env())
        return run_unexplained_again(
            lambda: run_captured(command, cwd, self.env()), cwd, explained,
            lambda line: self.note(f"$ {' '.join(command)}\n({line})"),
            f"{Path(exe).name} under Wine")

    def note(self, text):
        """Appends a line to the prefix's command log."""
        with open(self.path / "wine-commands.log", "a", encoding="utf-8") as log:
            log.write(text + "\n")


# A program under Wine sometimes ends with status 1 and nothing on standard error though it says
# why whenever it fails (seen once on a loaded machine, in a whole-suite run that passed when run
# again): that status is Wine's, not the program's, and the run is made again.
UNEXPLAINED_ATTEMPTS = 3


def said_why(err):
    """Whether a failed run of one of the project's programs gave its reason: the drawing tools
    (fidelity.cpp, turning.cpp) and the check write the reason of every failure on standard
    error, and Wine the reason of a crash."""
    return bool(err.strip())


def run_unexplained_again(run, cwd, explained, note, what, attempts=UNEXPLAINED_ATTEMPTS):
    """run() -> (status, stdout, stderr), a program's run in the folder cwd. A status other than
    0 whose output explained(stdout, stderr) finds no reason in is noted (note(line), and on
    standard output) and the program run again in cwd emptied, at most `attempts` times in all;
    returns the last run's result."""
    for attempt in range(1, attempts + 1):
        started = time.monotonic()
        status, out, err = run()
        if status == 0 or attempt == attempts or explained(out, err):
            break
        left = sorted(Path(cwd).iterdir())
        line = (f"{what} ended with status {status} after {time.monotonic() - started:.1f} s "
                f"without giving a reason ({len(out)} bytes on standard output, {len(left)} "
                f"files left): run again, try {attempt + 1} of {attempts}")
        note(line)
        print(f"note: {line}", flush=True)
        for entry in left:
            if entry.is_dir() and not entry.is_symlink():
                shutil.rmtree(entry)
            else:
                entry.unlink()
    return status, out, err


def log_tail(log, lines=LOG_TAIL_LINES):
    """The last lines of a command log, indented, for a failure message (the log itself may go
    with its prefix)."""
    try:
        text = Path(log).read_text(errors="replace").splitlines()[-lines:]
    except OSError as error:
        return f"    (cannot read the log: {error.strerror})"
    return "\n".join(f"    {line}" for line in text) or "    (the log is empty)"


def copy_prefix(template, dest):
    """A prefix at dest made from the booted prefix `template`, with its Wine server running;
    returns its Prefix. The folders of SHARED_PREFIX_DIRS are hard-linked (a full copy costs
    seconds and hundreds of megabytes), every other file is copied: a file Wine writes (the
    registry) must not be shared with the template or another copy. The template's temporary
    folder, which holds its Wine server's folder, is left out: the copy's server makes its own.
    The copy's persistent server is started before anything runs in it, as `create` does."""
    template, dest = Path(template).resolve(), Path(dest).resolve()
    if dest.exists():
        Prefix(dest).kill()
        shutil.rmtree(dest)
    shared = [template / "wine" / d for d in SHARED_PREFIX_DIRS]
    for root, dirs, files in os.walk(template):
        root = Path(root)
        target = dest / root.relative_to(template)
        target.mkdir(parents=True, exist_ok=True)
        link = any(root == s or s in root.parents for s in shared)
        for name in files + [d for d in dirs if (root / d).is_symlink()]:
            src = root / name
            if src.is_symlink():
                os.symlink(os.readlink(src), target / name)
            elif link:
                os.link(src, target / name)
            else:
                shutil.copy2(src, target / name)
        dirs[:] = [d for d in dirs if not (root / d).is_symlink()]
        if root == template:
            dirs[:] = [d for d in dirs if d != "tmp"]
    # The template's fontconfig setup names its own cache.
    write_fonts_conf(dest / "fontconfig", [])
    (dest / "wine-commands.log").unlink(missing_ok=True)
    prefix = Prefix(dest)
    prefix.start_server()
    return prefix


def _raise_if_interrupted(status):
    """A program ended by SIGINT was stopped with the run (Ctrl-C reaches the whole process
    group), and one that stop_programs killed too: the run stops as interrupted, not as
    failed."""
    if status == -signal.SIGINT or _stopping:
        raise KeyboardInterrupt


def run_captured(args, cwd, env):
    """Runs a program with its standard streams in files; returns (status, stdout, stderr).
    Raises subprocess.TimeoutExpired after RUN_TIMEOUT seconds, the program killed."""
    _raise_if_interrupted(0)  # nothing starts once the run is being stopped
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        with subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=err) as process, stoppable(process):
            status = process.wait(timeout=RUN_TIMEOUT)
        _raise_if_interrupted(status)
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read()


@contextlib.contextmanager
def stoppable(process):
    """While the block runs, stop_programs kills `process`; the block ending by an exception
    (a timeout, Ctrl-C) kills it too. Raises KeyboardInterrupt at once when the run is being
    stopped."""
    _running.add(process)
    try:
        _raise_if_interrupted(0)
        yield process
    except BaseException:
        process.kill()
        process.wait()
        raise
    finally:
        _running.discard(process)


def raise_if_interrupted(status=0):
    """KeyboardInterrupt when a program's status says it was stopped with the run, or when the
    run is being stopped."""
    _raise_if_interrupted(status)


def stop_programs():
    """Kills the programs run_captured is waiting for (in any thread) and ends the Wine servers
    of the prefixes used."""
    global _stopping
    _stopping = True
    for process in list(_running):
        process.kill()
    for prefix in list(_servers.values()):
        prefix.kill()


def run_interruptible(main, scratch=lambda: ()):
    """main()'s status. Ctrl-C (SIGINT) stops the programs and Wine servers, removes the entries
    recorded in the claimed folders that scratch() returns (or calls what it returns that can be
    called: a run's own undoing), says so in one line and gives 130. An error of the system (a full disk, a folder
    that cannot be written) is one line and FAIL_STATUS, and so is a Failed run."""
    try:
        return main()
    except Failed as failure:
        print(f"error: {failure}", file=sys.stderr, flush=True)
        return FAIL_STATUS
    except KeyboardInterrupt:
        signal.signal(signal.SIGINT, signal.SIG_IGN)  # a second Ctrl-C does not cut the cleanup
        stop_programs()
        undo = list(scratch())
        folders = [getattr(item, "where", item) for item in undo]
        removed = ""
        try:
            for item in undo:
                if callable(item):
                    item()  # a run's own undoing (its folders, its unpublished pictures)
                else:
                    workfolder.remove_recorded(item)
            if folders:
                removed = f"; the files it made in {' and '.join(map(str, folders))} were removed"
        except (workfolder.Refused, OSError) as refused:
            removed = f"; {refused}"
        print(f"interrupted: the run was stopped{removed}", file=sys.stderr, flush=True)
        return INTERRUPTED_STATUS
    except OSError as error:
        where = f"{error.filename}: " if error.filename else ""
        print(f"error: {where}{error.strerror or error}", file=sys.stderr, flush=True)
        return FAIL_STATUS


def require_built(*paths):
    """For entry points: fail() naming the first of the given programs (None or "" left out)
    that is not a file."""
    for path in paths:
        if path and not Path(path).is_file():
            fail(f"{path} is missing: build it first")


TIMED_OUT = 124  # the status run_or_time_out gives a program it killed


def run_or_time_out(args, cwd, env, timeout):
    """Runs a program with its output captured; returns (status, stdout, stderr). A program that
    does not end within `timeout` seconds is killed and given status TIMED_OUT, with what it
    wrote until then."""
    try:
        result = subprocess.run(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired as expired:
        return TIMED_OUT, expired.stdout or b"", expired.stderr or b""
    return result.returncode, result.stdout, result.stderr


def run_with_restarts(run, points, restarts, ended, stopped, on_restart=None, explained=None):
    """{code point: result} of a drawing program over `points`, run as run(todo) -> (status,
    {code point: result} read from its output, stderr). A run that stops before it has given a
    result for every point it was asked for is followed by a new one from the character after the
    first one missing, which is recorded as "failed" (on_restart(that point, status) is called),
    at most `restarts` times. Raises Failed with ended(status, stderr) when a run gave every
    result but a status other than 0, and with stopped(points left) when the last run stopped
    too. With `explained` (a test of stderr that says whether the program gave its reason), a
    run that ends with a status other than 0, not timed out and without a reason is Wine's
    failure, not the program's: it is noted and followed by a new one from the first character
    missing, which is not recorded as failed, at most UNEXPLAINED_ATTEMPTS - 1 times in all."""
    found = {}
    todo = list(points)
    runs_left = restarts + 1
    again_left = UNEXPLAINED_ATTEMPTS - 1 if explained else 0
    while todo and runs_left:
        status, results, err = run(todo)
        found.update(results)
        rest = [c for c in todo if c not in found]
        if status == 0 and not rest:
            return found
        if again_left and status not in (0, TIMED_OUT) and not explained(err):
            again_left -= 1
            print(f"note: the run ended with status {status} without giving a reason "
                  f"({len(todo) - len(rest)} of {len(todo)} results): run again from the first "
                  "character missing", flush=True)
            todo = rest or todo
            continue
        runs_left -= 1
        if not rest:
            raise Failed(ended(status, err))
        found[rest[0]] = "failed"
        if on_restart:
            on_restart(rest[0], status)
        todo = rest[1:]
    if todo:
        raise Failed(stopped(todo))
    return found


def native_env(conf):
    """The stand-in's environment: the fontconfig setup `conf`, and a cache folder of its own
    beside it (never the user's: what the stand-in keeps between runs stays with the setup)."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("FONTCONFIG_")}
    env["FONTCONFIG_FILE"] = str(conf)
    cache = Path(conf).resolve().parent / "user-cache"
    cache.mkdir(parents=True, exist_ok=True)
    env["XDG_CACHE_HOME"] = str(cache)
    return env


def native_fonts_conf(workdir, font):
    """A private fontconfig setup for the stand-in that names only the given font."""
    font_dir = Path(workdir) / "fonts"
    font_dir.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(font, font_dir / Path(font).name)
    return write_fonts_conf(Path(workdir) / "fontconfig", [font_dir])


def main():
    """Command line: `setup PREFIX FONT...` makes a fresh prefix with those fonts installed;
    `cleanup PREFIX...` ends the prefixes' Wine servers."""
    if len(sys.argv) >= 3 and sys.argv[1] == "setup":
        for font in sys.argv[3:]:
            if not Path(font).is_file():
                fail(f"{font} is missing")
        Prefix(sys.argv[2]).create(sys.argv[3:])
    elif len(sys.argv) >= 3 and sys.argv[1] == "cleanup":
        for path in sys.argv[2:]:
            Prefix(path).kill()
    else:
        fail(main.__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(exit_on_failure(main))
