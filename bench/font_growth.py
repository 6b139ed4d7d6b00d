#!/usr/bin/python3
"""How the cost of a whole run grows with the number of installed faces: the native program (the
stand-in) against the platform floor (bench/platform_floor.c: fontconfig match, FreeType load and
renders, the four files) under the same fontconfig setup, for several setups.

  font_growth.py --native Morvanteline --platform-floor platform_floor --font F --work DIR
      --set NAME [+system] [FONTDIR ...] [--set ...] [--runs N] [--memory-dir /dev/shm]
      [--aged FOLDERS] [--json OUT.json]

Each --set is one fontconfig setup: a configuration of its own (FONTCONFIG_FILE) naming a folder
with the test font and the given font folders, with its own cache folder; `+system` makes it
include the system's configuration (/etc/fonts/fonts.conf) and so every font the system lists,
as on a user's machine. fontconfig's cache of each setup is built once before timing (fc-cache),
so the runs measure the steady state, and every program runs once per setup unmeasured. The
user's cache folder (XDG_CACHE_HOME) is one of the setup's own. With --aged, each setup has a
twin, NAME-aged, whose user cache folder has first seen FOLDERS other folders, one configuration
each (a copy of the test font in each) run once by the native program, as a user's cache does
after many setups (fontconfig writes no cache file of its own in those runs).

Each round runs every setup's two programs, the native program first in even rounds and the
floor first in odd ones, each in a fresh working directory on the working disk (with
--memory-dir, in that folder instead: on a tmpfs a synchronous write costs nothing, which takes
the disk's noise out of the wall times) and required to
end with status 0 and leave the four files; a change in the machine's load falls on both
programs and every setup alike. Wall time is measured around each child process; CPU time is the
user and system time of the process. Prints the medians per setup, the ratios native / floor,
and for each program the least-squares line cost = a + b x faces over the setups. Exit status
0 when every run succeeded, 1 otherwise, 2 on a usage error.
"""

import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "wine"))
import rounds  # noqa: E402
import workfolder  # noqa: E402

SYSTEM_CONF = "/etc/fonts/fonts.conf"
GOAL_RATIO = 1.1  # the native run within this many times the platform floor (wall, CPU)


def usage(message):
    print(f"font_growth.py: {message}", file=sys.stderr)
    sys.exit(2)


def write_setup(folder, font, include_system, font_dirs):
    """The setup's configuration file, its test-font folder and cache folders; returns the
    environment the programs run with."""
    fonts = folder / "fonts"
    fonts.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(font, fonts / Path(font).name)
    parts = ['<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n',
             f"  <cachedir>{(folder / 'fc-cache').resolve()}</cachedir>\n"]
    if include_system:
        parts.append(f'  <include ignore_missing="no">{SYSTEM_CONF}</include>\n')
    for d in [fonts, *font_dirs]:
        parts.append(f"  <dir>{Path(d).resolve()}</dir>\n")
    parts.append("</fontconfig>\n")
    conf = folder / "fonts.conf"
    conf.write_text("".join(parts))
    env = {k: v for k, v in os.environ.items() if not k.startswith("FONTCONFIG_")}
    env["FONTCONFIG_FILE"] = str(conf.resolve())
    # The user's cache folder is there, as on a user's machine (the stand-in keeps its scans
    # only under a cache folder that exists).
    (folder / "user-cache").mkdir(exist_ok=True)
    env["XDG_CACHE_HOME"] = str((folder / "user-cache").resolve())
    return env


def age_caches(folder, font, env, native, count):
    """Runs the native program once under each of `count` configurations of one folder of its own
    (a copy of the test font), with the setup's cache folders: the stand-in's kept files then have
    seen `count` other folders."""
    fc_cache = next(line for line in Path(env["FONTCONFIG_FILE"]).read_text().splitlines()
                    if "<cachedir>" in line).strip()
    work = folder / "aging"
    for i in range(count):
        fonts = work / f"{i:04}"
        fonts.mkdir(parents=True, exist_ok=True)
        target = fonts / Path(font).name
        if not target.exists():
            shutil.copyfile(font, target)
        conf = work / f"{i:04}.conf"
        conf.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                        f"<fontconfig>\n  {fc_cache}\n  <dir>{fonts.resolve()}</dir>\n"
                        "</fontconfig>\n")
        aging = dict(env, FONTCONFIG_FILE=str(conf.resolve()))
        subprocess.run([native], cwd=fonts, env=aging, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def count_faces(env):
    listed = subprocess.run(["fc-list", "--format", "%{file}:%{index}\n"], env=env,
                            capture_output=True, check=True).stdout.decode()
    return len({line for line in listed.splitlines() if line})


def timed_run(command, cwd, env):
    """(status, wall seconds, CPU seconds) of one run with its streams on /dev/null."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    status = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    return status, wall, cpu


def line_fit(xs, ys):
    """Least-squares a, b of y = a + b x."""
    mean_x, mean_y = statistics.fmean(xs), statistics.fmean(ys)
    sxx = sum((x - mean_x) ** 2 for x in xs)
    b = sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys)) / sxx if sxx else 0.0
    return mean_y - b * mean_x, b


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native", required=True)
    parser.add_argument("--platform-floor", required=True)
    parser.add_argument("--font", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--set", action="append", nargs="+", required=True, dest="sets",
                        metavar="NAME [+system] [FONTDIR]")
    parser.add_argument("--runs", type=int, default=31)
    parser.add_argument("--memory-dir")
    parser.add_argument("--aged", type=int, default=0, metavar="FOLDERS")
    parser.add_argument("--json")
    args = parser.parse_args()

    for path in (args.native, args.platform_floor, args.font):
        if not Path(path).is_file():
            usage(f"{path} is missing: build it first")
    if args.runs < 1:
        usage("--runs must be at least 1")
    if args.aged < 0:
        usage("--aged must not be negative")
    names = [s[0] for s in args.sets]
    if len(set(names)) != len(names):
        usage("each --set needs a name of its own")

    try:
        work = workfolder.claim(args.work, fresh=True)
    except workfolder.Refused as refused:
        usage(str(refused))

    setups = {}
    for name, *rest in args.sets:
        include_system = "+system" in rest
        dirs = [d for d in rest if d != "+system"]
        for d in dirs:
            if not Path(d).is_dir():
                usage(f"{d} is not a folder")
        for twin in [name] + ([f"{name}-aged"] if args.aged else []):
            env = write_setup(work / twin, args.font, include_system, dirs)
            if twin != name:
                age_caches(work / twin, str(Path(args.font).resolve()), env,
                           str(Path(args.native).resolve()), args.aged)
            subprocess.run(["fc-cache"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            setups[twin] = {"env": env, "faces": count_faces(env)}
            print(f"setup {twin}: {setups[twin]['faces']} faces installed", flush=True)

    runs_dir = work / "runs"
    if args.memory_dir:
        runs_dir = Path(args.memory_dir).resolve() / f"morv-font-growth-{os.getpid()}"
    programs = {"native": [str(Path(args.native).resolve())],
                "floor": [str(Path(args.platform_floor).resolve())]}
    samples = {(s, p): [] for s in setups for p in programs}
    load_before = os.getloadavg()

    def plan(round_number):
        # The native program first in even rounds, the floor first in odd ones.
        order = list(programs) if round_number % 2 == 0 else list(reversed(programs))
        return [((name, program), f"{program} ({name})",
                 runs_dir / f"{name}-{program}-{round_number}", programs[program], setup["env"])
                for name, setup in setups.items() for program in order]

    try:
        failures = rounds.run_rounds(args.runs, plan, timed_run, samples)
    finally:
        if args.memory_dir:
            shutil.rmtree(runs_dir, ignore_errors=True)
    load_after = os.getloadavg()
    if any(not s for s in samples.values()):
        print("no successful run of every program in every setup to compare", file=sys.stderr)
        return 1

    def median(name, program, index):
        return statistics.median(r[index] for r in samples[(name, program)])

    loads = ", ".join(f"{x:.1f}" for x in load_before), ", ".join(f"{x:.1f}" for x in load_after)
    place = f"in {args.memory_dir}" if args.memory_dir else "on the working disk"
    print(f"\n{args.runs} alternating rounds {place}; load average {loads[0]} before, {loads[1]} after, "
          f"{os.cpu_count()} processors. Medians:")
    print(f"  {'setup':10} {'faces':>6}  {'native wall':>11} {'floor wall':>10} {'ratio':>6}  "
          f"{'native CPU':>10} {'floor CPU':>9} {'ratio':>6}")
    figures = {"runs": args.runs, "place": place, "load_average_before": load_before,
               "load_average_after": load_after, "setups": {}}
    verdicts = []
    for name, setup in setups.items():
        row = {"faces": setup["faces"]}
        for index, kind in ((0, "wall"), (1, "cpu")):
            native, floor = median(name, "native", index), median(name, "floor", index)
            row[f"native_{kind}_ms"] = native * 1000
            row[f"floor_{kind}_ms"] = floor * 1000
            row[f"ratio_{kind}"] = native / floor
        figures["setups"][name] = row
        verdicts.append(row["ratio_wall"] <= GOAL_RATIO and row["ratio_cpu"] <= GOAL_RATIO)
        print(f"  {name:10} {row['faces']:6}  {row['native_wall_ms']:9.1f}ms "
              f"{row['floor_wall_ms']:8.1f}ms {row['ratio_wall']:5.2f}x  "
              f"{row['native_cpu_ms']:8.1f}ms {row['floor_cpu_ms']:7.1f}ms "
              f"{row['ratio_cpu']:5.2f}x")
    if len(setups) > 1:
        faces = [r["faces"] for r in figures["setups"].values()]
        print("  growth, least squares over the setups (cost = a + b x faces):")
        figures["lines"] = {}
        for kind in ("wall", "cpu"):
            for program in ("native", "floor"):
                a, b = line_fit(faces, [r[f"{program}_{kind}_ms"]
                                        for r in figures["setups"].values()])
                figures["lines"][f"{program}_{kind}"] = {"a_ms": a, "b_us_per_face": b * 1000}
                print(f"    {program:6} {kind:4}: {a:6.2f} ms + {b * 1000:6.3f} us x faces")
    print(f"  native / floor within {GOAL_RATIO}x in median wall and CPU time in every setup: "
          f"{'meets goal' if all(verdicts) else 'MISSES goal'}")
    if args.json:
        Path(args.json).write_text(json.dumps(figures, indent=2))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
