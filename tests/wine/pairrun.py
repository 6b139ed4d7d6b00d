"""Paired runs: a program run under the reference (a cross-built executable in a Wine prefix),
then natively on the stand-in (with a private fontconfig setup), each in a fresh working folder
of its own, so that what the two wrote can be compared.

Failures raise winerun.Failed; the tools' entry points report them.
"""

import subprocess
import threading
from dataclasses import dataclass
from pathlib import Path

import winerun


@dataclass
class Outcome:
    """How one side's run ended and where it wrote."""

    cwd: Path
    status: int
    out: bytes
    err: bytes

    def ended(self):
        """(status, standard output, standard error)."""
        return self.status, self.out, self.err

    def files(self):
        """The names of what the run left in its working folder."""
        return {p.name for p in self.cwd.iterdir()}


class Reference:
    """The reference side: Windows programs run in a Wine prefix."""

    where = "under Wine"

    def __init__(self, prefix):
        self.prefix = prefix if isinstance(prefix, winerun.Prefix) else winerun.Prefix(prefix)

    def run(self, exe, args, cwd, explained=None):
        return self.prefix.run(exe, cwd, args, explained)


class StandIn:
    """The stand-in side: native programs with a fontconfig setup of their own."""

    where = "on the stand-in"

    def __init__(self, conf):
        self.conf = Path(conf).resolve()
        self.env = winerun.native_env(self.conf)

    @classmethod
    def with_font(cls, folder, font):
        """A setup in `folder` that names only a copy of `font`."""
        return cls(winerun.native_fonts_conf(folder, font))

    @classmethod
    def with_font_dirs(cls, folder, font_dirs, default_family=None):
        """A setup in `folder` that names only font_dirs (winerun.write_fonts_conf)."""
        return cls(winerun.write_fonts_conf(folder, font_dirs, default_family))

    def expect_match(self, family, folder):
        """Raises Failed unless fontconfig gives `family` a file of `folder`: a setup fontconfig
        cannot read would leave the stand-in drawing with whatever the machine has."""
        matched = subprocess.run(["fc-match", "-f", "%{file}", family], env=self.env,
                                 capture_output=True, text=True, timeout=60).stdout
        if Path(matched).resolve().parent != Path(folder).resolve():
            raise winerun.Failed(f"fontconfig matches {family!r} with {matched!r}, not a file "
                                 f"of {folder}")

    def run(self, exe, args, cwd, explained=None):
        """The stand-in's failures are its own: `explained` is not used, no run is made again."""
        return winerun.run_captured([str(Path(exe).resolve()), *args], cwd, self.env)


def tool_said_why(out, err):
    """Prefix.run's `explained` for the project's programs: the drawing tools and the check
    write the reason of every failure on standard error (winerun.said_why)."""
    return winerun.said_why(err)


def run_side(side, exe, args, cwd, what, must_succeed=True):
    """Runs exe with args on one side in the new folder cwd. Raises Failed when the program does
    not end within winerun.RUN_TIMEOUT seconds, or, with must_succeed, ends with a status other
    than 0. The reference's run that fails without a word on standard error is made again
    (winerun.run_unexplained_again): exe must be one of the project's programs, which say why
    they fail."""
    cwd = Path(cwd)
    cwd.mkdir(parents=True)
    try:
        outcome = Outcome(cwd, *side.run(exe, args, cwd, tool_said_why))
    except subprocess.TimeoutExpired:
        raise winerun.Failed(f"{what} {side.where} did not end within {winerun.RUN_TIMEOUT} "
                             "s") from None
    if must_succeed and outcome.status != 0:
        reason = outcome.err.decode(errors="replace").strip() or "nothing on standard error"
        raise winerun.Failed(f"{what} {side.where}: status {outcome.status}, {reason}")
    return outcome


def run_pair(reference, stand_in, exes, args, work, what, must_succeed=True,
             folders=("wine", "native")):
    """The paired run: exes[0] under the reference, then exes[1] on the stand-in, both with
    args, in the new folders work/folders[0] and work/folders[1]; returns their Outcomes."""
    wine = run_side(reference, exes[0], args, Path(work) / folders[0], what, must_succeed)
    native = run_side(stand_in, exes[1], args, Path(work) / folders[1], what, must_succeed)
    return wine, native


def at_once(reference_work, stand_in_work):
    """(reference_work(), stand_in_work()), the stand-in's work done in a thread of its own while
    the reference's runs. Whatever either raises is raised here (Ctrl-C too); when the
    reference's work is stopped (Ctrl-C), the programs still running are stopped first, so that
    the stand-in's ends now. When it fails (Failed), the stand-in's work ends on its own: other
    fonts measured at the same time go on."""
    result = {}

    def stand_in():
        try:
            result["value"] = stand_in_work()
        except BaseException as error:  # raised in the calling thread
            result["error"] = error

    thread = threading.Thread(target=stand_in)
    thread.start()
    try:
        reference = reference_work()
    except winerun.Failed:
        raise
    except BaseException:
        winerun.stop_programs()
        raise
    finally:
        thread.join()
    if "error" in result:
        raise result["error"]
    return reference, result["value"]
