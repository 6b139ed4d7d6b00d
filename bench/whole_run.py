#!/usr/bin/python3
"""The cost of a whole run: the native program (the stand-in) against the same sources built for
Windows and run under Wine (the reference run), and against two floors that do not link the
stand-in, on the same machine in the same loop:

- the platform floor (bench/platform_floor.c): what any Linux implementation of the check must
  do, with fontconfig and FreeType only: fontconfig matches the family, FreeType loads the font
  and renders the two characters twice, and the four files are made with the same 16
  write-through writes;
- the file floor (bench/file_floor.c): the four files with the same 16 write-through writes and
  nothing else, standard C library only.

  whole_run.py --native Morvanteline --exe Morvanteline.exe --platform-floor platform_floor
      --file-floor file_floor --font F --work DIR [--memory-dir /dev/shm] [--runs N]
      [--textout-native textout_loop] [--textout-exe textout_loop.exe] [--json OUT.json]

The four programs run in turn (native, Wine, platform floor, file floor, then again), N times
each after one unmeasured warm-up run each, every run in a fresh working directory and required
to end with status 0 and leave the four files. With --memory-dir (a tmpfs such as /dev/shm,
where a synchronous write costs nothing) every round runs the four programs a second time with
their working directories there, so the figures on the working disk and in memory come from the
same loop. The Wine prefix (made once inside DIR with the test font installed, by
tests/wine/winerun.py) keeps its server running for the whole measurement (`wineserver -p`), so
that no run pays for starting it. The native program and the platform floor see the same private
fontconfig setup naming only a folder with the test font.

Wall time is measured around each child process; CPU time is the user and system time of the
processes waited for; peak memory is the program's own peak resident set (GNU time's %M). Under
Wine that is the program's process: the Wine server and the services it keeps running are not
counted.

Wine opens files without honouring FILE_FLAG_WRITE_THROUGH (no O_DSYNC, no fsync: seen with
strace on its server), so its run never waits for the device, while the native run and the
floors do.

With the text-loop programs, the native run's font matching and loading is measured apart
(bench/textout_loop.cpp, natively and under Wine).

Prints every figure with its goal; writes them to --json when given. Exit status 0 when every
run succeeded, 1 otherwise.
"""

import argparse
import hashlib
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
import winerun  # noqa: E402  (the Wine prefix and private fontconfig helpers of the peer tests)
import workfolder  # noqa: E402

GOAL_WINE_RATIO = 20.0  # the native run at least this many times faster than the Wine run
GOAL_PLATFORM_RATIO = 1.1  # the native run within this many times the platform floor (wall, CPU)
GOAL_FILE_RATIO = 3.0  # the native run within this many times the file floor (wall, on the disk)
PROGRAMS = (  # name, label
    ("native", "native (stand-in)"),
    ("wine", "Windows build under Wine"),
    ("platform-floor", "platform floor"),
    ("file-floor", "file floor"),
)
TIME = "/usr/bin/time"  # GNU time (Debian's package "time")


def timed_run(args, cwd, env):
    """Runs a program with its streams on /dev/null; returns (status, wall seconds, peak KiB,
    CPU seconds of the processes waited for).

    The peak is taken by GNU time, a small process that forks and execs the program: the peak
    resident set a child reports includes what its parent held when it forked, which for a child
    of this Python process would be Python's own."""
    peak_file = Path(cwd).parent / f"{Path(cwd).name}.peak"
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    status = subprocess.run(
        [TIME, "-f", "%M", "-o", str(peak_file), *args], cwd=cwd, env=env,
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    lines = peak_file.read_text().split() if peak_file.exists() else []
    peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    peak_file.unlink(missing_ok=True)
    return status, seconds, peak, cpu


def file_digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def ready_prefix(work, font):
    """The benchmark's Wine prefix with the test font, made when missing or holding another
    font, with its server started and kept running (`wineserver -p`)."""
    prefix = winerun.Prefix(work / "prefix")
    installed = prefix.path / "wine" / "drive_c" / "windows" / "Fonts" / Path(font).name
    if (not (prefix.path / "wine" / "system.reg").exists() or not installed.exists()
            or file_digest(installed) != file_digest(font)):
        print(f"making the Wine prefix {prefix.path} (once)", flush=True)
        prefix.create([font])  # starts the persistent server first
    else:
        prefix.start_server()
    return prefix


def parse_textout(output):
    figures = {}
    for line in output.decode().splitlines():
        form, name, value = line.split()
        figures[f"{form}.{name}"] = float(value)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--platform-floor", required=True)
    parser.add_argument("--file-floor", required=True)
    parser.add_argument("--font", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=41)
    parser.add_argument("--textout-native")
    parser.add_argument("--textout-exe")
    parser.add_argument("--memory-dir")
    parser.add_argument("--json")
    args = parser.parse_args()

    winerun.require_built(args.native, args.exe, args.platform_floor, args.file_floor, args.font,
                          args.textout_native, args.textout_exe)
    if args.runs < 1:
        winerun.fail("--runs must be at least 1")

    # The prefix is kept between runs; the rest is made again.
    work = workfolder.claim_or_exit(args.work, fresh=False, names=("prefix", "native", "runs"),
                                    results=(args.json,))
    runs_dir = work / "runs"
    if runs_dir.exists():
        shutil.rmtree(runs_dir)

    prefix = ready_prefix(work, args.font)
    native_env = winerun.native_env(winerun.native_fonts_conf(work / "native", args.font))
    commands = {
        "native": ([str(Path(args.native).resolve())], native_env),
        "wine": (["wine", str(Path(args.exe).resolve())], prefix.env()),
        "platform-floor": ([str(Path(args.platform_floor).resolve())], native_env),
        "file-floor": ([str(Path(args.file_floor).resolve())], native_env),
    }

    places = {"disk": runs_dir}
    memory_runs = None
    if args.memory_dir:
        memory_runs = Path(args.memory_dir).resolve() / f"morv-whole-run-{os.getpid()}"
        places["memory"] = memory_runs
    samples = {(place, name): [] for place in places for name in commands}
    load_before = os.getloadavg()

    def plan(round_number):
        return [((place, name), f"{name} ({place})", base / f"{name}-{round_number}", command,
                 env)
                for place, base in places.items() for name, (command, env) in commands.items()]

    try:
        failures = rounds.run_rounds(args.runs, plan, timed_run, samples)
        load_after = os.getloadavg()

        textout = {}
        if args.textout_native:
            status, out, err = winerun.run_captured(
                [str(Path(args.textout_native).resolve())], work, native_env)
            if status != 0:
                print(f"FAIL: native text loop: status {status}: {err.decode()}")
                failures += 1
            else:
                textout["native"] = parse_textout(out)
        if args.textout_exe:
            status, out, err = prefix.run(args.textout_exe, work)
            if status != 0:
                print(f"FAIL: text loop under Wine: status {status}: {err.decode()}")
                failures += 1
            else:
                textout["wine"] = parse_textout(out)
    finally:
        prefix.kill()
        if memory_runs is not None:
            shutil.rmtree(memory_runs, ignore_errors=True)

    if any(not s for s in samples.values()):
        winerun.fail("no successful run of every program to compare")

    def medians(index):
        return {key: statistics.median(r[index] for r in runs) for key, runs in samples.items()}

    wall, peak, cpu = medians(0), medians(1), medians(2)

    def verdict(ok):
        return "meets goal" if ok else "MISSES goal"

    def loads(values):
        return ", ".join(f"{x:.1f}" for x in values)

    print(f"\nWhole run, {args.runs} alternating runs of each program in each place (medians of "
          f"wall time, of the peak resident set of the program's process and of the CPU time of "
          f"the processes waited for: under Wine not its server's); machine load average "
          f"{loads(load_before)} before the loop, {loads(load_after)} after, on "
          f"{os.cpu_count()} processors:")
    where = {"disk": f"on the working disk ({runs_dir})",
             "memory": f"in memory ({args.memory_dir}: write-through costs nothing)"}
    for place in places:
        print(f"  {where[place]}:")
        for name, label in PROGRAMS:
            key = (place, name)
            print(f"    {label:26} {wall[key] * 1000:9.1f} ms  {peak[key] / 1024:7.1f} MiB  "
                  f"CPU {cpu[key] * 1000:7.1f} ms")

    figures = {"runs": args.runs, "load_average_before": load_before,
               "load_average_after": load_after}
    for place in places:
        figures[place] = {
            "median_seconds": {name: wall[(place, name)] for name in commands},
            "median_peak_kib": {name: peak[(place, name)] for name in commands},
            "median_cpu_seconds": {name: cpu[(place, name)] for name in commands},
        }

    def ratio(values, place, over, under):
        return values[(place, over)] / values[(place, under)]

    print("  ratios (disk" + (", memory" if "memory" in places else "") + "):")
    rows = (
        ("native / platform floor, wall", wall, "native", "platform-floor",
         lambda r: r <= GOAL_PLATFORM_RATIO, f"<= {GOAL_PLATFORM_RATIO}x", True),
        ("native / platform floor, CPU", cpu, "native", "platform-floor",
         lambda r: r <= GOAL_PLATFORM_RATIO, f"<= {GOAL_PLATFORM_RATIO}x", True),
        ("Wine / native, wall", wall, "wine", "native",
         lambda r: r >= GOAL_WINE_RATIO, f">= {GOAL_WINE_RATIO:.0f}x", True),
        ("native / file floor, wall", wall, "native", "file-floor",
         lambda r: r <= GOAL_FILE_RATIO, f"<= {GOAL_FILE_RATIO:.0f}x (disk)", False),
        ("platform floor / file floor, wall", wall, "platform-floor", "file-floor",
         None, None, False),
        ("Wine / native, CPU", cpu, "wine", "native", None, None, False),
    )
    for label, values, over, under, meets, goal, every_place in rows:
        found = {place: ratio(values, place, over, under) for place in places}
        key = f"{over}_over_{under}_{'wall' if values is wall else 'cpu'}".replace("-", "_")
        figures[key] = found
        text = ", ".join(f"{found[place]:6.2f}x" for place in places)
        line = f"    {label:34} {text}"
        if meets is not None:
            judged = places if every_place else ["disk"]
            line += f"   goal {goal}: {verdict(all(meets(found[p]) for p in judged))}"
        print(line)
    figures["textout"] = textout

    for where_run, values in textout.items():
        print(f"\nText drawing, {where_run} (bench/textout_loop):")
        for form in ("horizontal", "vertical"):
            first = values[f"{form}.first_draw_us"]
            fresh = values[f"{form}.new_font_draw_us"]
            repeat = values[f"{form}.repeat_draw_ns"] / 1000
            print(f"  {form:10} first draw of the process {first:9.1f} us, with a new font "
                  f"object {fresh:8.1f} us, repeated {repeat:7.2f} us "
                  f"(repeated / new font {repeat / fresh:.3f})")
    if "native" in textout:
        values = textout["native"]
        font_cost = (values["horizontal.first_draw_us"] + values["vertical.first_draw_us"]) / 1e6
        share = font_cost / wall[("disk", "native")]
        figures["native_font_share"] = share
        print(f"  native font matching and loading (both forms' first draws): "
              f"{font_cost * 1000:.1f} ms, {share:.0%} of the native run's median wall time")
    if "native" in textout and "wine" in textout:
        for form in ("horizontal", "vertical"):
            n = textout["native"][f"{form}.repeat_draw_ns"]
            w = textout["wine"][f"{form}.repeat_draw_ns"]
            print(f"  repeated TextOutW, {form}: Wine / native {w / n:.1f}x")

    if args.json:
        Path(args.json).write_text(json.dumps(figures, indent=2))
    return 1 if failures else 0


if __name__ == "__main__":
    # Ctrl-C stops the runs; the prefix stays for the next run.
    sys.exit(winerun.run_interruptible(main))
