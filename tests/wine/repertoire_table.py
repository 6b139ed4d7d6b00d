#!/usr/bin/python3
"""The figures of repertoire runs (repertoire.py --json) as a Markdown table, one row per font,
height and quality (default: as the font's gasp table says; mono: black and white asked for):
characters drawn, not in the font, then per form the drawings identical, differing and not
compared, and the blocks of the differing characters.

  repertoire_table.py RESULT.json... > table.md

The rows of several files (for instance one run per height) are merged by font and height; the
heights of a font whose every drawing is identical share one row.
"""

import json
import sys

import repertoire


MOST_BLOCKS = 8  # blocks named in a cell; the others are counted
TOTAL = "all fonts"


def blocks(code_points):
    """'Hebrew 37, Thai 128': the characters by Unicode block, in code point order."""
    count = {}
    for block, _, cps in repertoire.group_characters(code_points):
        count[block] = count.get(block, 0) + len(cps)
    named = [f"{block} {n}" for block, n in count.items()]
    if len(named) > MOST_BLOCKS:
        rest = sum(list(count.values())[MOST_BLOCKS:])
        named = named[:MOST_BLOCKS] + [f"{rest} more in {len(named) - MOST_BLOCKS} more blocks"]
    return ", ".join(named)


def short_name(title):
    """'Noto Sans CJK JP (NotoSansCJK-Bold.ttc, face 0)' from the report's title, which names
    the font's full path: faces of one family in several files stay apart."""
    family, _, where = title.partition(" (")
    where = where.rstrip(")").rsplit("/", 1)[-1]
    file, _, face = where.partition(" face ")
    return f"{family} ({file}{', face ' + face if face else ''})" if file else family


def rows(reports):
    """{(font, height, mono): row}: the fonts in the order first seen, each by quality (default
    first) and height."""
    table = {}
    for report in reports:
        mono = report.get("mono", False)
        for font in report["fonts"]:
            for name, counts in font["counts"].items():
                form, height, _ = name.split()
                row = table.setdefault((short_name(font["font"]), int(height), mono), {
                    "drawn": font["characters_drawn"], "missing": font["not_in_font"],
                    "forms": {}, "differing": {}})
                row["forms"][form] = counts
                row["differing"][form] = {
                    d["key"][3] for d in font["differing"]
                    if d["key"][0] == form and d["key"][1] == int(height)}
    order = {font: i for i, font in enumerate(dict.fromkeys(key[0] for key in table))}
    return dict(sorted(table.items(), key=lambda item: (order[item[0][0]], item[0][2],
                                                        item[0][1])))


def cell(counts, each=False):
    if counts is None:
        return "—"
    text = f"{counts['identical']:,} / {counts['differing']:,}"
    text += f" / **{counts['not_compared']:,}**" if counts["not_compared"] else " / 0"
    return text + (" each" if each else "")


def clean(row):
    return all(c["differing"] == 0 and c["not_compared"] == 0 for c in row["forms"].values())


def collapse(table):
    """The rows of a font and quality in one, heights listed, when every drawing of them is
    identical; the rows of a font with a difference or a drawing not compared stay apart."""
    groups = {}
    for (font, height, mono), row in table.items():
        groups.setdefault((font, mono), []).append((height, row))
    out = {}
    for (font, mono), rows_ in groups.items():
        if len(rows_) > 1 and all(clean(row) for _, row in rows_):
            heights = ", ".join(str(height) for height, _ in rows_)
            out[(font, heights, mono)] = dict(rows_[0][1], each=True)
        else:
            out.update(((font, height, mono), row) for height, row in rows_)
    return out


def total_rows(table):
    """One row per height and quality over every font: the sums of the figures."""
    totals = {}
    for (_, height, mono), row in table.items():
        total = totals.setdefault((TOTAL, height, mono), {
            "drawn": 0, "missing": 0, "forms": {}, "differing": {}})
        total["drawn"] += row["drawn"]
        total["missing"] += row["missing"]
        for form, counts in row["forms"].items():
            into = total["forms"].setdefault(form, dict.fromkeys(counts, 0))
            for name, value in counts.items():
                into[name] += value
    return dict(sorted(totals.items(), key=lambda item: (item[0][2], item[0][1])))


def markdown(table):
    lines = ["| font | height | quality | characters drawn | not in the font (BMP) | horizontal: "
             "identical / differing / not compared | vertical: identical / differing / not "
             "compared | differing characters by block |",
             "|---|---|---|---|---|---|---|---|"]
    for (font, height, mono), row in table.items():
        classes = "; ".join(f"{form}: {blocks(cps)}"
                            for form, cps in row["differing"].items() if cps)
        each = row.get("each", False)
        lines.append(f"| {font} | {height} | {'mono' if mono else 'default'} | "
                     f"{row['drawn']:,} | {row['missing']:,} | "
                     f"{cell(row['forms'].get('h'), each)} | "
                     f"{cell(row['forms'].get('v'), each)} | "
                     f"{classes or ('' if font == TOTAL else 'none')} |")
    return "\n".join(lines)


def main(paths):
    if not paths:
        print(__doc__, file=sys.stderr)
        return 2
    reports = []
    for path in paths:
        try:
            with open(path) as f:
                reports.append(json.load(f))
        except (OSError, ValueError) as error:
            print(f"error: {path}: {error}", file=sys.stderr)
            return 2
    table = rows(reports)
    print(markdown({**collapse(table), **total_rows(table)}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
