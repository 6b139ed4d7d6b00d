#!/usr/bin/python3
"""Makes the README's pictures from the BMP files of a successful run of the check:
    make_pictures.py RUN_FOLDER OUTPUT_FOLDER
Each 30 x 30 drawing is scaled up 8 times, with a faint pixel grid and the four probed pixels
framed: red where the check expects black, blue where it expects white. Every drawing is read
before any picture is written; a missing or unreadable file, or Pillow missing, is one line on
standard error and status 2."""

import os
import sys

try:
    from PIL import Image, ImageDraw
except ImportError:
    Image = ImageDraw = None

SCALE = 8
PROBES = {
    "a1": [(7, 7, False), (7, 20, True), (20, 7, False), (20, 20, False)],
    "ka1": [(8, 14, False), (14, 7, False), (14, 25, True), (24, 14, False)],
    "a2": [(7, 7, False), (7, 20, True), (20, 7, False), (20, 20, False)],
    "ka2": [(8, 14, False), (14, 7, False), (14, 25, False), (24, 14, True)],
}


def picture(drawing, probes):
    big = drawing.resize((drawing.width * SCALE, drawing.height * SCALE), Image.NEAREST)
    pen = ImageDraw.Draw(big)
    for i in range(1, drawing.width):
        pen.line([(i * SCALE, 0), (i * SCALE, big.height - 1)], fill=(220, 220, 220))
    for i in range(1, drawing.height):
        pen.line([(0, i * SCALE), (big.width - 1, i * SCALE)], fill=(220, 220, 220))
    for x, y, black in probes:
        colour = (220, 0, 0) if black else (0, 90, 255)
        pen.rectangle([x * SCALE - 1, y * SCALE - 1, (x + 1) * SCALE, (y + 1) * SCALE],
                      outline=colour, width=2)
    pen.rectangle([0, 0, big.width - 1, big.height - 1], outline=(128, 128, 128))
    return big


def cannot(message):
    print(f"make_pictures.py: {message}", file=sys.stderr)
    return 2


def main():
    if len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__, file=sys.stderr)
        return 0 if sys.argv[1:2] in (["-h"], ["--help"]) else 2
    if Image is None:
        return cannot("needs Pillow (the Debian package python3-pil; tools/install-deps "
                      "installs it)")
    run, out = sys.argv[1], sys.argv[2]
    drawings = {}
    for name in PROBES:
        path = os.path.join(run, name + ".bmp")
        try:
            with Image.open(path) as image:
                drawings[name] = image.convert("RGB")
        except FileNotFoundError:
            return cannot(f"{path} is missing: make_pictures.py takes the folder where the check "
                          f"ran (tools/run-check runs it in ./out)")
        except OSError as error:  # Pillow's UnidentifiedImageError is an OSError
            return cannot(f"{path} cannot be read as a picture: {error}")
        if drawings[name].size != (30, 30):
            return cannot(f"{path} is {drawings[name].width} x {drawings[name].height}, not one "
                          f"of the check's 30 x 30 drawings")
    try:
        os.makedirs(out, exist_ok=True)
        for name, probes in PROBES.items():
            picture(drawings[name], probes).save(os.path.join(out, name + ".png"), optimize=True)
    except OSError as error:
        return cannot(f"cannot write the pictures in {out}: {error.strerror or error}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
