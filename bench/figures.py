#!/usr/bin/python3
"""Prints the benchmark programs' figures as ratios, each with its goal.

  figures.py RESULTS_DIR

RESULTS_DIR holds the Google Benchmark JSON outputs writer.json, readback.json and text.json
(--benchmark_out=FILE --benchmark_out_format=json). Times are CPU times where the work is all
computation (read-back, drawing: steadier on a busy machine) and wall times where the device is
waited for (the writer against the raw write). Exit status 0, or 1 when a file is missing or a
benchmark is absent from it.
"""

import json
import os
import re
import sys
from pathlib import Path

GOAL_WRITER_SHARE = 0.80  # the writer's throughput as a share of the raw write's, at least
GOAL_EXTRA_IMAGES = 1.05  # the writer's extra peak memory in image buffers, at most (one buffer)
GOAL_REPEAT_SHARE = 0.10  # a repeated draw's cost as a share of a first draw's, at most
GOAL_GROWTH_RMS = 0.10  # relative RMS error of the fit time = a + b N, at most: linear growth


def load(path):
    try:
        data = json.loads(Path(path).read_text())
    except (OSError, ValueError) as error:
        sys.exit(f"figures.py: cannot read {path}: {error}")
    runs = {}
    for b in data["benchmarks"]:
        runs[b["name"]] = b
    return runs


def get(runs, name):
    if name not in runs:
        sys.exit(f"figures.py: no benchmark {name} in the results")
    return runs[name]


def seconds(entry, kind):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry.get("time_unit", "ns")]
    return entry[f"{kind}_time"] * scale


def verdict(ok):
    return "meets goal" if ok else "MISSES goal"


def writer(runs):
    print("BMP writer, 4096 x 4096, 24 bits per pixel (wall time, write-through to the same "
          "directory):")
    save = seconds(get(runs, "BM_SaveBitmapToFile/4096/min_time:2.000/real_time"), "real")
    for name, label in (("BM_RawWriteThroughPosix", "open(O_DSYNC) + write"),
                        ("BM_RawWriteThroughCreateFile", "CreateFileA(write-through) + WriteFile")):
        raw = seconds(get(runs, f"{name}/4096/min_time:2.000/real_time"), "real")
        share = raw / save
        print(f"  writer throughput / raw ({label}): {share:6.1%}   goal >= "
              f"{GOAL_WRITER_SHARE:.0%}: {verdict(share >= GOAL_WRITER_SHARE)}   "
              f"({save * 1000:.0f} ms against {raw * 1000:.0f} ms)")
    memory = get(runs, "BM_WriterPeakMemory/4096/iterations:1")
    image = memory["image_bytes"]
    for key, label in (("heap_extra_bytes", "live heap"), ("rss_extra_bytes", "resident set")):
        extra = memory[key] / image
        print(f"  peak extra memory ({label}): {extra:5.3f} image buffers ({memory[key] / 2**20:.1f}"
              f" MiB)   goal: one buffer (<= {GOAL_EXTRA_IMAGES}): "
              f"{verdict(extra <= GOAL_EXTRA_IMAGES)}")


def readback(runs):
    print("Read-back (GetDIBits) of a 1024 x 1024 24-bit canvas, CPU time against memcpy of the "
          "same 3 MiB:")
    memcpy = seconds(get(runs, "BM_Memcpy"), "cpu")
    for bpp, label in ((24, "same format"), (32, "24 to 32"), (8, "24 to 8 with a table"),
                       (1, "24 to 1")):
        cells = []
        for noise, content in ((0, "drawing"), (1, "noise")):
            t = seconds(get(runs, f"BM_ReadBack/bpp:{bpp}/noise:{noise}"), "cpu")
            cells.append(f"{content} {t / memcpy:8.1f}x")
        print(f"  {label:22} " + "   ".join(cells))
    print("  (no goal of its own: the read-back is part of the writer's figure above)")


def growth(runs, prefix, kind, label):
    pattern = re.compile(re.escape(prefix) + r"/(\d+)(/|$)")
    points = []
    for name, entry in runs.items():
        m = pattern.match(name)
        if m and entry.get("run_type", "iteration") == "iteration":
            side = int(m.group(1))
            points.append((side * side, seconds(entry, kind)))
    points.sort()
    if not points:
        sys.exit(f"figures.py: no {prefix} results")
    largest_n, largest_t = points[-1]
    per_pixel = largest_t / largest_n
    cells = "  ".join(f"{int(n ** 0.5)}²: {t / n / per_pixel:5.2f}" for n, t in points)
    print(f"  {label}: time per pixel relative to 4096² ({kind} time):")
    print(f"    {cells}")
    # time = a + b N, fitted by least squares on relative errors (weights 1/t²), so that the
    # small canvases count as much as the large ones; a is the fixed cost of one call.
    sw = swn = swn2 = swt = swnt = 0.0
    for n, t in points:
        w = 1.0 / (t * t)
        sw += w
        swn += w * n
        swn2 += w * n * n
        swt += w * t
        swnt += w * n * t
    det = sw * swn2 - swn * swn
    a = (swt * swn2 - swn * swnt) / det
    b = (sw * swnt - swn * swt) / det
    rms = (sum(((a + b * n - t) / t) ** 2 for n, t in points) / len(points)) ** 0.5
    print(f"    fit time = a + b x N: a = {a * 1e6:.1f} us a call, b = {b * 1e9:.2f} ns a pixel, "
          f"relative RMS error {rms:.1%}   goal linear (RMS <= {GOAL_GROWTH_RMS:.0%}): "
          f"{verdict(rms <= GOAL_GROWTH_RMS)}")


def text(runs):
    print("Drawing one glyph with the test font (CPU time):")
    startup = seconds(get(runs, "BM_FontconfigStartUp"), "cpu")
    print(f"  fontconfig start-up (configuration and cache read, once a process): "
          f"{startup * 1e6:.0f} us")
    for vertical, form in ((0, "horizontal"), (1, "vertical")):
        cold = seconds(get(runs, f"BM_FirstDrawFreshFontconfig/vertical:{vertical}"), "cpu")
        first = seconds(get(runs, f"BM_FirstDraw/vertical:{vertical}"), "cpu")
        repeat = seconds(get(runs, f"BM_RepeatedTextOut/vertical:{vertical}"), "cpu")
        share = repeat / first
        print(f"  {form:10} first draw with fontconfig started afresh {cold * 1e6:7.0f} us, with "
              f"a new font object {first * 1e6:6.1f} us, repeated {repeat * 1e6:5.2f} us")
        print(f"  {'':10} repeated / first draw: {share:6.3f}   goal a small fraction "
              f"(<= {GOAL_REPEAT_SHARE}): {verdict(share <= GOAL_REPEAT_SHARE)}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    results = Path(sys.argv[1])
    writer_runs = load(results / "writer.json")
    readback_runs = load(results / "readback.json")
    text_runs = load(results / "text.json")
    load_average = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"(machine load average now: {load_average} on {os.cpu_count()} processors)")
    writer(writer_runs)
    print()
    readback(readback_runs)
    print()
    print("How cost grows with the canvas, 30² to 4096² (N = pixel count):")
    growth(writer_runs, "BM_SaveBitmapToFile_Growth", "real", "writer (write-through file)")
    growth(readback_runs, "BM_ReadBack_Growth", "cpu", "read-back, same format")
    print()
    text(text_runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
