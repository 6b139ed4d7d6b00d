"""Pixel comparison of two drawings of the same thing (one from the stand-in, one from Wine)."""

from dataclasses import dataclass

from PIL import Image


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
