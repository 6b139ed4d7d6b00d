"""Pixel comparison of two drawings of the same thing (one from the stand-in, one from Wine).

Two ways: as rows of pixels, a pixel's black/white class held at least 1 pixel from an edge
(`load`, `compare`, `side_by_side`); and as whole images drawn in a known pair of colours,
identical or with every pixel in the same class (text colour, background colour or in between)
(`load_image`, `compare_files`, `files_side_by_side`).
"""

from dataclasses import dataclass

from PIL import Image, ImageChops


def load(path):
    """The picture as rows of (r, g, b), top row first, decoded by Pillow."""
    with Image.open(path) as image:
        rgb = image.convert("RGB")
        width, height = rgb.size
        pixels = list(rgb.getdata())
    return [pixels[y * width : (y + 1) * width] for y in range(height)]


def is_dark(rgb):
    """Black/white class: dark when the mean of the three channels is below the middle."""
    return sum(rgb) < 3 * 128


def interior(rows):
    """Pixels at least 1 pixel from an edge of the drawing: the pixel and its 8 neighbours (those
    inside the picture) all have one black/white class."""
    height, width = len(rows), len(rows[0])
    dark = [[is_dark(p) for p in row] for row in rows]
    mask = []
    for y in range(height):
        mask_row = []
        for x in range(width):
            mask_row.append(
                all(
                    dark[ny][nx] == dark[y][x]
                    for ny in range(max(0, y - 1), min(height, y + 2))
                    for nx in range(max(0, x - 1), min(width, x + 2))
                )
            )
        mask.append(mask_row)
    return mask


@dataclass
class Agreement:
    pixels: int = 0
    same_colour: int = 0
    same_class: int = 0
    interior: int = 0  # pixels interior in at least one of the two drawings
    interior_mismatch: int = 0

    def add(self, other):
        self.pixels += other.pixels
        self.same_colour += other.same_colour
        self.same_class += other.same_class
        self.interior += other.interior
        self.interior_mismatch += other.interior_mismatch

    def summary(self):
        def share(n):
            return f"{100.0 * n / self.pixels:.2f} %" if self.pixels else "n/a"

        interior_share = (
            f"{100.0 * (self.interior - self.interior_mismatch) / self.interior:.2f} %"
            if self.interior
            else "n/a"
        )
        return (
            f"identical colour {share(self.same_colour)}, identical black/white class "
            f"{share(self.same_class)}, class agreement at least 1 px from an edge "
            f"{interior_share} ({self.interior - self.interior_mismatch}/{self.interior})"
        )


def compare(a, b):
    """Agreement of two equally sized drawings. A pixel is held to its class when it lies at
    least 1 pixel from an edge in either drawing, so a stroke that is missing, added or moved by
    more than a pixel in one of them is caught, while an edge placed a pixel apart is not."""
    if len(a) != len(b) or len(a[0]) != len(b[0]):
        raise ValueError(f"sizes differ: {len(a[0])}x{len(a)} and {len(b[0])}x{len(b)}")
    inner_a, inner_b = interior(a), interior(b)
    result = Agreement()
    for y, (row_a, row_b) in enumerate(zip(a, b)):
        for x, (pa, pb) in enumerate(zip(row_a, row_b)):
            result.pixels += 1
            result.same_colour += pa == pb
            same_class = is_dark(pa) == is_dark(pb)
            result.same_class += same_class
            if inner_a[y][x] or inner_b[y][x]:
                result.interior += 1
                result.interior_mismatch += not same_class
    return result


def side_by_side(a, b, title_a, title_b):
    """Both drawings as text ('#' dark, '.' light, '+' grey), with the class mismatches marked."""

    def cell(p):
        if p == (0, 0, 0):
            return "#"
        if p == (255, 255, 255):
            return "."
        return "+" if is_dark(p) else "-"

    width = len(a[0])
    lines = [f"{title_a:<{width}}   {title_b:<{width}}   class differs"]
    for row_a, row_b in zip(a, b):
        diff = "".join("X" if is_dark(p) != is_dark(q) else " " for p, q in zip(row_a, row_b))
        lines.append(
            f"{''.join(cell(p) for p in row_a)}   {''.join(cell(p) for p in row_b)}   {diff}"
        )
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# Whole images in a pair of colours ("RRGGBB:RRGGBB", text then background)


def load_image(path):
    """The picture in RGB, or None when the file is missing or cannot be decoded."""
    try:
        with Image.open(path) as image:
            return image.convert("RGB")
    except OSError:
        return None


def rgb(hex_text):
    value = int(hex_text, 16)
    return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


def pair_colours(pair):
    """(text, background) of "RRGGBB:RRGGBB" as (r, g, b) each."""
    return tuple(rgb(c) for c in pair.split(":"))


NONZERO = [0] + [255] * 255  # a channel's lookup table: 0 where 0, 255 elsewhere


def classes(image, text, back):
    """Two masks: pixels that are not the text colour, pixels that are not the background colour
    (a pixel in neither is in between)."""

    def not_colour(colour):
        difference = ImageChops.difference(image, Image.new("RGB", image.size, colour))
        r, g, b = (channel.point(NONZERO) for channel in difference.split())
        return ImageChops.lighter(ImageChops.lighter(r, g), b).tobytes()

    return not_colour(text), not_colour(back)


def is_blank(image, back):
    """Whether every pixel of the image is the background colour: nothing was drawn."""
    return image.getcolors(1) == [(image.width * image.height, back)]


def compare_drawing(native_path, wine_path, pair):
    """(identical, same classes, blank on both sides) for one drawing; a missing file agrees
    with nothing. A drawing blank on both sides is identical but says nothing of how the font
    is drawn."""
    native, wine = load_image(native_path), load_image(wine_path)
    if native is None or wine is None or native.size != wine.size:
        return False, False, False
    text, back = pair_colours(pair)
    if native.tobytes() == wine.tobytes():
        return True, True, is_blank(native, back)
    return False, classes(native, text, back) == classes(wine, text, back), False


def compare_files(native_path, wine_path, pair):
    """(identical, same classes) for one drawing; a missing file agrees with nothing."""
    return compare_drawing(native_path, wine_path, pair)[:2]


def picture(image, pair):
    """The image as text: '#' text colour, '.' background colour, '+' in between."""
    text, back = pair_colours(pair)
    width, height = image.size
    pixels = image.load()
    rows = []
    for y in range(height):
        rows.append("".join("#" if pixels[x, y] == text else "." if pixels[x, y] == back else "+"
                            for x in range(width)))
    return rows


def files_side_by_side(native_path, wine_path, pair):
    """Both drawings as text (picture), with the pixels that differ marked."""
    native, wine = load_image(native_path), load_image(wine_path)
    if native is None or wine is None:
        return "  (a drawing is missing)"
    a, b = picture(native, pair), picture(wine, pair)
    width = len(a[0])
    lines = [f"  {'stand-in':<{width}}   {'reference':<{width}}   pixels that differ"]
    na, wa = native.load(), wine.load()
    for y, (ra, rb) in enumerate(zip(a, b)):
        diff = "".join("X" if na[x, y] != wa[x, y] else " " for x in range(width))
        lines.append(f"  {ra}   {rb}   {diff}")
    return "\n".join(lines)
