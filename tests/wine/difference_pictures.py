"""Pictures of the drawings that differ between the stand-in and the reference, to look at and to
share, for both runs of run-fidelity (corpus_fidelity.py, repertoire.py): for each differing
drawing one PNG file holding, enlarged, the stand-in's drawing, the reference's and a difference
image (the stand-in's drawing faded, the pixels that differ in red), and a page, index.html,
that shows them font by font with the figures.

The folder is claimed under the tools' output rule (workfolder.py): each run draws its pictures
into a new subfolder; its page replaces the earlier run's page (written under a temporary name
and renamed) and only then are the earlier run's pictures removed, so a stopped run leaves the
earlier page and pictures whole. Anything else in the folder stays. At most MAX_PER_FONT drawings of a font are drawn; the page says
how many more differ.
"""

import html
from pathlib import Path

from PIL import Image, ImageDraw

import drawings
import winerun
import workfolder

MAX_PER_FONT = 60
# Each drawing is enlarged by a whole factor to about this many pixels across, at most MOST
# times, at least twice.
ABOUT = 480
MOST = 12
GAP = 6
LABEL = 14  # the height of the band above the panels that names them
BACKDROP = (128, 128, 128)
LABEL_COLOUR = (255, 255, 255)
DIFFERS = (230, 0, 0)
MISSING = (200, 200, 200)
PANEL_NAMES = ("stand-in", "reference (Wine)", "difference")


def _faded(pixel):
    return tuple(255 - (255 - c) // 4 for c in pixel)


def difference_image(native, wine):
    """The stand-in's drawing faded, with every pixel that differs from the reference's red;
    None when the two cannot be compared (one is missing, or their sizes differ)."""
    if native is None or wine is None or native.size != wine.size:
        return None
    result = Image.new("RGB", native.size)
    a, b, out = native.load(), wine.load(), result.load()
    for y in range(native.height):
        for x in range(native.width):
            out[x, y] = DIFFERS if a[x, y] != b[x, y] else _faded(a[x, y])
    return result


def differing_pixels(native, wine):
    if native is None or wine is None or native.size != wine.size:
        return None
    return sum(p != q for p, q in zip(native.getdata(), wine.getdata()))


def scale_for(width, height):
    return max(2, min(MOST, ABOUT // max(width, height, 1)))


def strip(native, wine):
    """The three panels side by side, enlarged, each named in a band above it: stand-in,
    reference, difference. A drawing that is missing (or a difference that cannot be made) is a
    grey panel."""
    panels = [native, wine, difference_image(native, wine)]
    width = max((p.width for p in panels if p is not None), default=16)
    height = max((p.height for p in panels if p is not None), default=16)
    scale = scale_for(width, height)
    cell_w, cell_h = width * scale, height * scale
    result = Image.new("RGB", (3 * cell_w + 4 * GAP, LABEL + cell_h + 2 * GAP), BACKDROP)
    draw = ImageDraw.Draw(result)
    for index, panel in enumerate(panels):
        if panel is None:
            panel = Image.new("RGB", (width, height), MISSING)
        big = panel.resize((panel.width * scale, panel.height * scale), Image.NEAREST)
        left = GAP + index * (cell_w + GAP)
        result.paste(big, (left, GAP + LABEL))
        draw.text((left, 2), PANEL_NAMES[index], fill=LABEL_COLOUR)
    return result, scale


class Pictures:
    """The folder of pictures, filled font by font while the run goes on (the drawings are
    removed after each font), and its page, written at the end."""

    def __init__(self, folder, work=None, force=False):
        self.folder = Path(folder).resolve()
        if work is not None and self.folder == Path(work).resolve():
            raise workfolder.Refused(f"--pictures {self.folder} is the work folder; name "
                                     f"another folder")
        workfolder.claim(self.folder, fresh=False, role="pictures")
        earlier = workfolder.recorded(self.folder)
        # (a page an earlier version of the tools recorded as an entry is theirs too)
        self.page = workfolder.check_output(self.folder / "index.html", self.folder,
                                            force or "index.html" in earlier, option="--pictures")
        # This run's pictures go to a new folder; the earlier run's stay, with its page, until
        # this run's page replaces that page.
        self.earlier = [name for name in earlier if name != "index.html"]
        self.pictures = workfolder.fresh_entry(self.folder, "pictures")
        self.published = False
        self.fonts = []
        self.count = 0

    @property
    def where(self):
        return self.folder

    def __call__(self):
        self.abandon()

    def abandon(self):
        """After a stopped run: this run's pictures are removed unless a page of this run shows
        them; the earlier run's page and pictures are then whole."""
        if not self.published:
            workfolder.retire(self.folder, [self.pictures.name])

    def add_font(self, title, figures, differing):
        """title: the font's label; figures: lines of its figures; differing: (caption, stand-in
        drawing, reference drawing) of each differing drawing, in the order of the run.
        Returns the pictures' paths."""
        entries = []
        for caption, native_path, wine_path in differing[:MAX_PER_FONT]:
            native, wine = drawings.load_image(native_path), drawings.load_image(wine_path)
            image, scale = strip(native, wine)
            self.count += 1
            name = f"{self.pictures.name}/{self.count:05d}.png"
            image.save(self.folder / name, optimize=True)
            entries.append((caption, name, scale, differing_pixels(native, wine)))
        self.fonts.append((title, figures, entries, len(differing) - len(entries)))
        return [self.folder / name for _, name, _, _ in entries]

    def write_page(self, summary):
        """index.html: per font its figures and its differing drawings; `summary`: the lines of
        the run's total."""
        out = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
               "<title>Drawings that differ: stand-in and reference</title>",
               "<style>body{font-family:sans-serif;margin:1em 2em}"
               "img{image-rendering:pixelated}td{padding:4px 12px 4px 0;vertical-align:middle}"
               "pre{margin:0}</style></head><body>",
               "<h1>Drawings that differ between the stand-in and the reference</h1>",
               "<p>Each picture: the stand-in's drawing, the reference's (Wine), and the "
               "stand-in's drawing faded with the pixels that differ in red; grey where a "
               "drawing is missing.</p>", "<pre>" + html.escape("\n".join(summary)) + "</pre>"]
        for title, figures, entries, more in self.fonts:
            out.append(f"<h2>{html.escape(title)}</h2>")
            out.append("<pre>" + html.escape("\n".join(figures)) + "</pre>")
            if not entries:
                out.append("<p>No drawing differs.</p>")
                continue
            out.append("<table>")
            for caption, name, scale, pixels in entries:
                pixels = "not comparable" if pixels is None else f"{pixels} pixel(s) differ"
                out.append(f"<tr><td>{html.escape(caption)}<br>{pixels}, enlarged "
                           f"{scale}&times;</td><td><img src=\"{name}\" alt=\""
                           f"{html.escape(caption)}\"></td></tr>")
            out.append("</table>")
            if more:
                out.append(f"<p>{more} more drawing(s) of this font differ, not drawn here.</p>")
        out.append("</body></html>")
        workfolder.write_output(self.page, "\n".join(out) + "\n", self.folder)
        if not self.published:
            self.published = True
            workfolder.retire(self.folder, self.earlier)
        if self.count:
            workfolder.seal(self.folder, [self.pictures.name])
        else:
            workfolder.retire(self.folder, [self.pictures.name])  # empty: no drawing differs
        return self.page


def for_option(folder, work, scratch, force=False):
    """The Pictures of a tool's --pictures FOLDER (None without it), beside the work folder
    `work`; its `abandon` is added to `scratch`, what an interrupted run undoes. Raises
    winerun.Failed when the folder is refused."""
    if not folder:
        return None
    try:
        pictures = Pictures(folder, work, force)
    except workfolder.Refused as refused:
        raise winerun.Failed(f"--pictures: {refused}") from None
    scratch.append(pictures)
    return pictures
