#!/usr/bin/python3
"""The cost of a whole run: the native program (the stand-in) against the same sources built for
Windows and run under Wine, and against the floor (bench/floor.cpp: the same four files with the
same 16 write-through writes and nothing else), on the same machine in the same session.

  whole_run.py --native Morvanteline --exe Morvanteline.exe --floor floor --font F --work DIR
      [--runs N] [--textout-native textout_loop] [--textout-exe textout_loop.exe]
      [--json OUT.json]

The three programs run in turn (native, Wine, floor, then again), N times each after one
unmeasured warm-up run each, every run in a fresh working directory and required to end with
status 0 and leave the four files. The Wine prefix (made once inside DIR with the test font
installed, by tests/wine/winerun.py) keeps its server running for the whole measurement
(`wineserver -p`), so that no run pays for starting it. The native program sees a private
fontconfig setup naming only a folder with the test font.

Wall time is measured around each child process; peak memory is the program's own peak resident
set (GNU time's %M). Under Wine that is the program's process: the Wine server and the services
it keeps running are not counted.

Wine opens files without honouring FILE_FLAG_WRITE_THROUGH (no O_DSYNC, no fsync: seen with
strace on its server), so its run never waits for the device, while the native run and the floor
do. With --memory-dir (a tmpfs such as /dev/shm, where a synchronous write costs nothing) the
native program and the floor run there too, in the same rotation, giving the ratios without the
device's latency.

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
import winerun  # noqa: E402  (the Wine prefix and private fontconfig helpers of the peer tests)

FILES = {"a1.bmp", "ka1.bmp", "a2.bmp", "ka2.bmp"}
GOAL_WINE_RATIO = 20.0  # the native run at least this many times faster than the Wine run
GOAL_FLOOR_RATIO = 3.0  # the native run within this many times the floor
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
        prefix._quiet(["wineserver", "-p"])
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
    parser.add_argument("--floor", required=True)
    parser.add_argument("--font", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--textout-native")
    parser.add_argument("--textout-exe")
    parser.add_argument("--memory-dir")
    parser.add_argument("--json")
    args = parser.parse_args()

    for path in (args.native, args.exe, args.floor, args.font, args.textout_native,
                 args.textout_exe):
        if path and not Path(path).is_file():
            winerun.fail(f"{path} is missing: build it first")
    if args.runs < 1:
        winerun.fail("--runs must be at least 1")

    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    runs_dir = work / "runs"
    if runs_dir.exists():
        shutil.rmtree(runs_dir)

    prefix = ready_prefix(work, args.font)
    native_env = winerun.native_env(winerun.native_fonts_conf(work / "native", args.font))
    programs = {
        "native": ([str(Path(args.native).resolve())], native_env),
        "wine": (["wine", str(Path(args.exe).resolve())], prefix.env()),
        "floor": ([str(Path(args.floor).resolve())], native_env),
    }

    memory_runs = None
    if args.memory_dir:
        memory_runs = Path(args.memory_dir).resolve() / f"morv-whole-run-{os.getpid()}"
        programs["native-memory"] = programs["native"]
        programs["floor-memory"] = programs["floor"]
    samples = {name: [] for name in programs}
    failures = 0
    try:
        for round_number in range(args.runs + 1):  # round 0 warms up and is not counted
            for name, (command, env) in programs.items():
                base = memory_runs if name.endswith("-memory") else runs_dir
                cwd = base / f"{name}-{round_number}"
                cwd.mkdir(parents=True)
                status, seconds, peak, cpu = timed_run(command, cwd, env)
                files = {p.name for p in cwd.iterdir()}
                if status != 0 or files != FILES:
                    print(f"FAIL: {name} run {round_number} ended with status {status} and "
                          f"files {sorted(files)}", flush=True)
                    failures += 1
                elif round_number > 0:
                    samples[name].append((seconds, peak, cpu))
                shutil.rmtree(cwd)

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

    median = {name: statistics.median(r[0] for r in runs) for name, runs in samples.items()}
    peak = {name: statistics.median(r[1] for r in runs) for name, runs in samples.items()}
    cpu = {name: statistics.median(r[2] for r in runs) for name, runs in samples.items()}
    wine_ratio = median["wine"] / median["native"]
    floor_ratio = median["native"] / median["floor"]

    def verdict(ok):
        return "meets goal" if ok else "MISSES goal"

    load_average = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"\nWhole run, {args.runs} alternating runs each (medians of wall time, of the peak "
          f"resident set of the program's process and of the CPU time of the processes waited "
          f"for: under Wine not its server's); machine load average {load_average} on "
          f"{os.cpu_count()} processors:")
    for name, label in (("native", "native (stand-in)"), ("wine", "Windows build under Wine"),
                        ("floor", "floor (16 writes only)")):
        print(f"  {label:26} {median[name] * 1000:9.1f} ms  {peak[name] / 1024:7.1f} MiB  "
              f"CPU {cpu[name] * 1000:7.1f} ms")
    print(f"  Wine / native wall time:  {wine_ratio:7.1f}x   goal >= {GOAL_WINE_RATIO:.0f}x: "
          f"{verdict(wine_ratio >= GOAL_WINE_RATIO)}")
    print(f"  native / floor wall time: {floor_ratio:7.2f}x   goal <= {GOAL_FLOOR_RATIO:.0f}x: "
          f"{verdict(floor_ratio <= GOAL_FLOOR_RATIO)}")
    print(f"  Wine / native peak memory: {peak['wine'] / peak['native']:6.1f}x")
    if memory_runs is not None:
        print(f"  in memory ({args.memory_dir}: write-through costs nothing, as under Wine):")
        for name, label in (("native-memory", "native (stand-in)"),
                            ("floor-memory", "floor (16 writes only)")):
            print(f"  {label:26} {median[name] * 1000:9.1f} ms  {peak[name] / 1024:7.1f} MiB  "
                  f"CPU {cpu[name] * 1000:7.1f} ms")
        print(f"  Wine / native in memory:  {median['wine'] / median['native-memory']:7.1f}x")
        print(f"  native / floor in memory: "
              f"{median['native-memory'] / median['floor-memory']:7.2f}x")

    figures = {
        "runs": args.runs,
        "median_seconds": median,
        "median_peak_kib": peak,
        "median_cpu_seconds": cpu,
        "wine_over_native": wine_ratio,
        "native_over_floor": floor_ratio,
        "textout": textout,
    }
    if memory_runs is not None:
        figures["wine_over_native_memory"] = median["wine"] / median["native-memory"]
        figures["native_over_floor_memory"] = median["native-memory"] / median["floor-memory"]
    for where, values in textout.items():
        print(f"\nText drawing, {where} (bench/textout_loop):")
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
        share = font_cost / median["native"]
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
    sys.exit(main())
