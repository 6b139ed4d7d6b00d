"""The runs of a fidelity run over real fonts (corpus_fidelity.py): for one font, the fidelity
tool and the check on each side, the reference in a copy of the booted template prefix with the
font's two renamed copies installed, the stand-in with a fontconfig setup naming only them, both
sides at once.

Failures raise winerun.Failed.
"""

import shutil
from dataclasses import dataclass
from pathlib import Path

import pairrun
import winerun
from corpus_fonts import CHECK_FAMILY, PRIVATE_FAMILY


@dataclass
class Programs:
    """The fidelity tool and the check, cross-built (run under Wine) and native."""

    wine_fidelity: Path
    wine_check: Path
    native_fidelity: Path
    native_check: Path


def first_failure(outcome):
    """The check's verdict: its status and the first failed check it reported."""
    if outcome.status == 0:
        return "status 0, every check passed"
    for line in outcome.err.decode(errors="replace").splitlines():
        if line.strip().startswith("Assertion failed"):
            return f"status {outcome.status}, {line.strip()}"
    return f"status {outcome.status}, no failed check reported ({outcome.err[:80]!r})"


def run_side(side, fidelity, check, work, folder, fidelity_args):
    """The fidelity tool, then the check, on one side; returns (the drawings' folder, the
    check's verdict)."""
    draw = pairrun.run_side(side, fidelity, fidelity_args, work / folder, "the fidelity tool")
    verdict = first_failure(pairrun.run_side(side, check, [], work / f"{folder}-check",
                                             "the check", must_succeed=False))
    return draw.cwd, verdict


def run_wine(programs, template, fonts, work, fidelity_args, keep):
    """The reference's side in a copy of `template` with the (font, family) of `fonts`
    installed; the copy is removed afterwards unless `keep`."""
    prefix = winerun.copy_prefix(template, work / "prefix")
    try:
        prefix.install_families(fonts)
        result = run_side(pairrun.Reference(prefix), programs.wine_fidelity,
                          programs.wine_check, work, "wine", fidelity_args)
    finally:
        prefix.kill()
    if not keep:
        shutil.rmtree(prefix.path, ignore_errors=True)
    return result


def run_native(programs, fonts, work, fidelity_args):
    """The stand-in's side with a fontconfig setup naming only the folder `fonts`."""
    stand_in = pairrun.StandIn.with_font_dirs(work / "native-fontconfig", [fonts])
    # Both names must lead to the copies.
    for family in (PRIVATE_FAMILY, CHECK_FAMILY):
        stand_in.expect_match(family, fonts)
    return run_side(stand_in, programs.native_fidelity, programs.native_check, work, "native",
                    fidelity_args)


def run_font(programs, template, work, copies, fidelity_args, keep):
    """Both sides of one font at once; `copies`: the private-family copy and the check's copy,
    in the folder work/fonts. Returns ((Wine's drawings' folder, verdict), (the stand-in's
    drawings' folder, verdict))."""
    private, check = copies
    return pairrun.at_once(
        lambda: run_wine(programs, template, [(private, PRIVATE_FAMILY), (check, CHECK_FAMILY)],
                         work, fidelity_args, keep),
        lambda: run_native(programs, work / "fonts", work, fidelity_args))
