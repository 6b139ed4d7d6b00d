# shellcheck shell=bash disable=SC2154
# Sourced after harness.sh: stand-ins for the built programs that draw as the real ones do, in
# the copy's build folders (the fidelity tool, the text tool and the check).
# - The fidelity tool draws every character as one pixel on the background (BMP files named
#   FORM-HEIGHT-COLOURS-CODEPOINT.bmp, or with --hash one line each with a hash of its pixels,
#   and none with --no-files); the reference's (the program named *.exe, which the wine
#   stand-in runs) U+0041 has one pixel more when $DIFFER is set.
# - The check writes the pictures named in $WRITES (a1 ka1 ...), then ends with $CHECK_STATUS
#   (3: a failed check, with the program's report).
# - With $REFERENCE_FAILS_AT=N, the reference's fidelity tool fails (status 3) on its Nth start,
#   counted in the file $REFERENCE_COUNT.
# - With $PAUSE set (a path), each program first adds its process id to that file, then waits
#   until $PAUSE.go exists (at most 30 s): a run caught in the middle.
mkdir -p "$copy/build/default/src" "$copy/build/mingw/src" "$copy/build/default/tests/wine" \
  "$copy/build/mingw/tests/wine"
# $PAUSE, for the Python stand-ins (imported from the folder of the program).
for folder in default mingw; do
  cat >"$copy/build/$folder/tests/wine/stand_in_pause.py" <<'STUB'
import os
import time
if os.environ.get("PAUSE"):
    with open(os.environ["PAUSE"], "a") as pids:
        print(os.getpid(), file=pids)
    for _ in range(600):
        if os.path.exists(os.environ["PAUSE"] + ".go"):
            break
        time.sleep(0.05)
STUB
done
cat >"$copy/build/default/tests/wine/fidelity" <<'STUB'
#!/usr/bin/python3
import os, sys
from PIL import Image, ImageColor
import stand_in_pause  # noqa: F401 (waits while $PAUSE says so)
reference = sys.argv[0].endswith(".exe")
if reference and os.environ.get("REFERENCE_FAILS_AT"):
    with open(os.environ["REFERENCE_COUNT"], "a+") as count:
        count.write("x\n")
        count.seek(0)
        if len(count.read().split()) == int(os.environ["REFERENCE_FAILS_AT"]):
            print("wine: the reference's stand-in fails here", file=sys.stderr)
            sys.exit(3)
heights, colours, forms, args, options = [], [], ["h", "v"], sys.argv[1:], set()
while args[0].startswith("--"):
    option = args.pop(0)
    options.add(option)
    if option == "--horizontal-only":
        forms = ["h"]
    elif option in ("--height", "--colours"):
        (heights if option == "--height" else colours).append(args.pop(0))
    elif option == "--code-points":
        points = open(args.pop(0)).read().split()
if "--code-points" not in options:
    points = args[1:]
for form in forms:
    for height in heights:
        for pair in colours:
            text, back = (ImageColor.getrgb("#" + c) for c in pair.split(":"))
            for point in points:
                size = 2 * int(height)
                image = Image.new("RGB", (size, size), back)
                image.putpixel((1, 1), text)
                if point == "0041" and reference and os.environ.get("DIFFER"):
                    image.putpixel((3, 2), text)
                key = (form, height, pair.replace(":", "-").upper(), point)
                name = "-".join(key)
                if "--hash" in options:  # 64-bit FNV-1a of the pixels' bytes
                    value = 0xCBF29CE484222325
                    for byte in image.tobytes():
                        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
                    print(*key, f"{value:016x}", flush=True)
                if "--no-files" not in options:
                    image.save(f"{name}.bmp")
STUB
cp "$copy/build/default/tests/wine/fidelity" "$copy/build/mingw/tests/wine/fidelity.exe"
# The text tool: every non-empty line of the lines file drawn as one pixel per character, with
# --hash one line each "FORM HEIGHT COLOURS NUMBER HASH".
cat >"$copy/build/default/tests/wine/textlines" <<'STUB'
#!/usr/bin/python3
import sys, zlib
from PIL import Image, ImageColor
import stand_in_pause  # noqa: F401 (waits while $PAUSE says so)
heights, colours, forms, args, options = [], [], ["h", "v"], sys.argv[1:], set()
while args[0].startswith("--"):
    option = args.pop(0)
    options.add(option)
    if option == "--horizontal-only":
        forms = ["h"]
    elif option in ("--height", "--colours"):
        (heights if option == "--height" else colours).append(args.pop(0))
lines = open(args[1], encoding="utf-8").read().split("\n")
for number, text in enumerate(lines, start=1):
    text = text.rstrip("\r")
    if not text:
        continue
    for form in forms:
        for height in heights:
            for pair in colours:
                fore, back = (ImageColor.getrgb("#" + c) for c in pair.split(":"))
                image = Image.new("RGB", (2 * int(height) * len(text), 2 * int(height)), back)
                for i in range(len(text)):
                    image.putpixel((2 * i, 1), fore)
                key = (form, height, pair.replace(":", "-").upper(), str(number))
                if "--hash" in options:
                    print(*key, f"{zlib.crc32(image.tobytes()):016x}", flush=True)
                if "--no-files" not in options:
                    image.save(f"{form}-{height}-{key[2]}-L{number:03d}.bmp")
STUB
cp "$copy/build/default/tests/wine/textlines" "$copy/build/mingw/tests/wine/textlines.exe"
cat >"$copy/build/default/src/Morvanteline" <<'STUB'
#!/bin/bash
if [[ -n ${PAUSE:-} ]]; then
  echo $$ >>"$PAUSE"
  for _ in $(seq 600); do [[ -e $PAUSE.go ]] && break; sleep 0.05; done
fi
for p in ${WRITES-}; do printf 'BM %s %s' "$p" "$RANDOM" >"$p.bmp"; done
if ((${CHECK_STATUS:-3} == 3)); then echo "Assertion failed: GetPixel(hDC, 14, 25) == white" >&2; fi
exit "${CHECK_STATUS:-3}"
STUB
cp "$copy/build/default/src/Morvanteline" "$copy/build/mingw/src/Morvanteline.exe"
chmod +x "$copy"/build/*/src/* "$copy"/build/*/tests/wine/*
