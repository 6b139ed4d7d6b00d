"""The report of a fidelity run over real fonts (corpus_fidelity.py): per font its description,
figures (in total and by height, form, colour pair and character group), the characters it does
not map, the check's verdict on each side and the first differing drawings side by side; the
figures' record for --json; the total.
"""

import os
import unicodedata

import drawings
from corpus_fonts import CHECK_FAMILY
from corpus_tally import CODE_POINTS


def verdict_line(verdict, expected):
    """The check's outcome, marked as expected or not: status 3 is what any font but the test
    font gives, not a fault of the run."""
    if verdict.startswith(expected + ","):
        return f"{expected} as expected; " + verdict[len(expected) + 2:]
    return f"UNEXPECTED {verdict}"


def caption(form, height, pair, cp):
    """The drawing's name; the character itself only when it is visible (a control, format or
    line-breaking character, such as U+202E, would turn or break the line it is printed on)."""
    character = chr(cp)
    shown = "" if unicodedata.category(character) in ("Cc", "Cf", "Cs", "Co", "Cn", "Zl",
                                                      "Zp") else f"{character} "
    return (f"U+{cp:04X} {shown}{'vertical' if form == 'v' else 'horizontal'} "
            f"height {height} colours {pair}")


def kept_size(folders):
    """Bytes in the folders, each file once however many names it has (the prefixes share
    files through hard links)."""
    seen, total = set(), 0
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in files:
                info = os.lstat(os.path.join(root, name))
                if (info.st_dev, info.st_ino) not in seen:
                    seen.add((info.st_dev, info.st_ino))
                    total += info.st_size
    return total


def print_font(info, tallies, native, wine, elapsed, differing, show):
    """The font's figures. tallies: tally_drawings' (total, by height, by form, by colours, by
    group); native, wine: (drawings' folder, the check's verdict) of each side; differing: the
    differing drawings of mapped characters, of which the first `show` are printed. Returns
    whether the check's verdicts are the same."""
    tally, by_height, by_form, by_pair, by_group = tallies
    (native_dir, native_verdict), (wine_dir, wine_verdict) = native, wine
    missing = [cp for cp in CODE_POINTS if not info.maps(cp)]
    print(f"== {info.title}")
    print(f"   {'; '.join(info.notes)}")
    print(f"   {tally.line()}")
    if tally.all_blank():
        print("   ALL BLANK: every drawing of a character the font maps is blank on both sides; "
              "the run says nothing about how this font is drawn")
    if missing:
        print(f"   not in the font ({len(missing)} of {len(CODE_POINTS)} characters, drawn with "
              f"the missing-glyph shape, left out of the figures): "
              + " ".join(f"U+{cp:04X}" for cp in missing))
    print("   by height (identical, identical classes): " + "; ".join(
        f"{h}: {t.identical}, {t.same_classes}/{t.drawings}"
        for h, t in sorted(by_height.items())))
    print("   by form: " + "; ".join(
        f"{'horizontal' if f == 'h' else 'vertical'} {t.identical}/{t.drawings}"
        for f, t in by_form.items()) + ("" if info.cjk else
                                        " (vertical form left out: no CJK code page)"))
    print("   by colours: " + "; ".join(f"{p} {t.identical}/{t.drawings}"
                                        for p, t in by_pair.items()))
    print("   by characters: " + "; ".join(
        f"{g} {t.identical}/{t.drawings}" if t.drawings else f"{g} not in the font"
        for g, t in by_group.items()))
    same_verdict = native_verdict == wine_verdict
    expected = "status 0" if info.is_test_font() else "status 3"
    print(f"   check with this font named {CHECK_FAMILY!r} (expected: {expected}, "
          + ("the test font passes it)" if info.is_test_font() else
             "any font but the test font fails it)"))
    print(f"     stand-in:  {verdict_line(native_verdict, expected)}")
    print(f"     reference: {verdict_line(wine_verdict, expected)}")
    print(f"   verdict: {'same' if same_verdict else 'DIFFERENT'}   ({elapsed:.1f} s)", flush=True)
    for form, height, pair, cp, name in differing[:show]:
        print(f"   -- {caption(form, height, pair, cp)}")
        print(drawings.files_side_by_side(native_dir / name, wine_dir / name, pair))
    if show and not differing:
        print("   no drawing differs")
    return same_verdict


def pictured(differing, native_dir, wine_dir):
    """(caption, stand-in drawing, reference drawing) of each differing drawing, for
    difference_pictures.Pictures.add_font."""
    return [(caption(form, height, pair, cp), native_dir / name, wine_dir / name)
            for form, height, pair, cp, name in differing]


def counts_by_drawing(drawings):
    """The font's drawings of mapped characters counted per "FORM HEIGHT TEXT:BACK", as the
    repertoire run counts them (the JSON of both modes has this "counts")."""
    counts = {}
    for d in drawings:
        if not d["in_font"]:
            continue
        c = counts.setdefault(f"{d['form']} {d['height']} {d['colours']}",
                              {"drawings": 0, "identical": 0, "differing": 0, "not_compared": 0,
                               "blank_on_both_sides": 0})
        if d["blank"]:
            c["blank_on_both_sides"] += 1
            continue
        c["drawings"] += 1
        c["identical" if d["identical"] else "differing"] += 1
    return counts


def font_record(info, tally, native_verdict, wine_verdict, drawings=()):
    """The font's figures for --json; `drawings`: its entries of the report's "drawings"."""
    missing = [cp for cp in CODE_POINTS if not info.maps(cp)]
    return {"font": info.title, "notes": info.notes, "counts": counts_by_drawing(drawings),
            "drawings": tally.drawings,
            "identical": tally.identical, "same_classes": tally.same_classes,
            "not_in_font": tally.not_in_font,
            "not_in_font_identical": tally.not_in_font_identical,
            "blank_on_both_sides": tally.blank, "all_blank": tally.all_blank(),
            "characters_not_in_font": [f"U+{cp:04X}" for cp in missing],
            "check_stand_in": native_verdict, "check_reference": wine_verdict}
