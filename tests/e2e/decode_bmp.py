#!/usr/bin/python3
"""Decodes BMP files with Pillow, a decoder independent of the project, and prints each one as
    <format> <mode> <width> <height>
followed by one line per pixel row, top row first, of RRGGBB values separated by spaces."""

import sys

from PIL import Image


def main():
    for path in sys.argv[1:]:
        with Image.open(path) as image:
            image.load()
            print(image.format, image.mode, image.width, image.height)
            rgb = image.convert("RGB")
            for y in range(image.height):
                print(" ".join("%02X%02X%02X" % rgb.getpixel((x, y)) for x in range(image.width)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
