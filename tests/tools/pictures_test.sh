#!/usr/bin/env bash
# run-fidelity's pictures of differences and what --show and --keep say, run from a copy with
# stand-ins for the build, the package tools and Wine (harness.sh) and a stand-in fidelity tool
# that draws (drawing_stand_ins.sh): the reference's U+0041 has one pixel more than the
# stand-in's when $DIFFER is set. --pictures DIR gets one picture per differing
# drawing (stand-in, reference, difference, the differing pixel red) and a page with the figures;
# a second run replaces them and leaves the user's files in DIR; a DIR that is not the tool's is
# refused before anything is built. The repertoire run writes its pictures the same way.
source "$(dirname "$0")/harness.sh"

source "$(dirname "$0")/drawing_stand_ins.sh"
# The reference's stand-in is told apart by its name, not by WINEPREFIX: the runs must not
# depend on what the user's environment holds.
export WINEPREFIX=$tmp/not-used

work=$tmp/W pictures=$tmp/P
measure=(--font "$copy/fonts/Morvanteline.ttf" --heights 12 --colours 000000:FFFFFF
  --work "$work" --pictures "$pictures" --show 1)

# Differences: a picture for each, on a page with the figures; --show draws the first.
DIFFER=1 run run-fidelity "${measure[@]}" --keep
page=$pictures/index.html
[[ $status -eq 0 && -f $page && $out == *"pictures of the differing drawings: $page"* ]] ||
  fail "run-fidelity --pictures: status $status, error '$err'"
[[ $out == *"-- U+0041 A horizontal height 12 colours 000000:FFFFFF"* ]] ||
  fail "--show does not draw the differing drawing: '$out'"
for form in horizontal vertical; do
  grep -q "U+0041 A $form height 12 colours 000000:FFFFFF<br>1 pixel(s) differ" "$page" ||
    fail "the page does not show the $form drawing of U+0041"
done
grep -qF "4 drawings: identical 2/4 (50.0 %)" "$page" || fail "the page lacks the font's figures"
# Two pictures, each three panels of 24 x 24 enlarged 12 times below a band that names them;
# the difference panel has the one differing pixel in red (144 pixels enlarged), the other
# panels none, and each band holds its label's pixels.
/usr/bin/python3 - "$pictures" <<'PY' || fail "the pictures are not as drawn"
import sys
from pathlib import Path
from PIL import Image
import re
page = Path(sys.argv[1], "index.html").read_text()
files = [Path(sys.argv[1], name) for name in re.findall(r'<img src="([^"]+)"', page)]
assert len(files) == 2, files
for path in files:
    with Image.open(path) as image:
        image = image.convert("RGB")
        assert image.size == (3 * 288 + 4 * 6, 14 + 288 + 2 * 6), image.size
        red = [sum(image.getpixel((x, y)) == (230, 0, 0) for x in range(6 + i * 294, 294 + i * 294)
                   for y in range(20, 308)) for i in range(3)]
        assert red == [0, 0, 144], red
        labels = [sum(image.getpixel((x, y)) == (255, 255, 255) for x in range(6 + i * 294, 294 + i * 294)
                      for y in range(0, 14)) for i in range(3)]
        assert all(labels), labels
PY
kept="--keep: the template prefix and each font's prefix, copies and drawings are kept in $work"
[[ $err == *"$kept ("*" MB); the next run removes them"* ]] ||
  fail "--keep does not say what it keeps: '$err'"

# A height or a colour pair given twice is drawn and counted once, in both modes.
run run-fidelity --font "$copy/fonts/Morvanteline.ttf" --heights 12,12 --height 12 \
  --colours 000000:FFFFFF --colours 000000:ffffff --work "$work" --json "$tmp/characters.json"
[[ $status -eq 0 && $out == *"heights 12, colours 000000:FFFFFF"$'\n'*"4 drawings: identical 4/4"* ]] ||
  fail "repeated heights and colours: status $status, output '$out'"
run run-fidelity --repertoire --font "$copy/fonts/Morvanteline.ttf" --range 0041 --heights 12,12 \
  --colours 000000:FFFFFF --colours 000000:ffffff --work "$work" --json "$tmp/repertoire.json"
[[ $status -eq 0 && $(grep -c "height   12 000000:FFFFFF: identical 1 of 1" <<<"$out") -eq 4 ]] ||
  fail "repeated heights and colours, --repertoire: status $status, output '$out'"
# Both modes' JSON: one format and version, the same counts per form, height and colours.
/usr/bin/python3 - "$tmp/characters.json" "$tmp/repertoire.json" <<'PY' ||
import json, sys
for path, mode, identical in ((sys.argv[1], "characters", 2), (sys.argv[2], "repertoire", 1)):
    report = json.load(open(path))
    assert (report["format"], report["version"], report["mode"], report["complete"]) == \
        ("morvanteline-fidelity", 2, mode, True), report
    assert (report["heights"], report["colours"]) == ([12], ["000000:FFFFFF"]), report
    counts = report["fonts"][0]["counts"]
    assert sorted(counts) == ["h 12 000000:FFFFFF", "v 12 000000:FFFFFF"], counts
    assert all(c == {"drawings": identical, "identical": identical, "differing": 0,
                     "not_compared": 0, "blank_on_both_sides": 0} for c in counts.values()), counts
PY
  fail "the two modes' JSON differ: $(cat "$tmp/characters.json" | head -c 300)"

# No difference: the old pictures go, the user's file stays, and both say so.
echo "the user's notes" >"$pictures/notes.txt"
run run-fidelity "${measure[@]}"
[[ $status -eq 0 && $out == *"no drawing differs"* ]] ||
  fail "--show without a difference: status $status, output '$out'"
[[ -z $(find "$pictures" -name '*.png') && $(cat "$pictures/notes.txt") == "the user's notes" ]] ||
  fail "the second run left: $(find "$pictures")"
grep -q "No drawing differs." "$page" || fail "the page does not say that no drawing differs"

# Folders that are not the tool's to write: refused before anything is built.
mkdir -p "$tmp/users"
echo mine >"$tmp/users/mine.txt"
for place in "$tmp/users|not empty and was not made by these tools" \
  "$work|is the work folder" "$work/font0/p|the folder $work/font0 does not exist" \
  "$tmp/users/mine.txt|exists and is not a folder"; do
  run run-fidelity --font "$copy/fonts/Morvanteline.ttf" --work "$work" --pictures "${place%|*}"
  [[ $status -eq 2 && $err == *"${place#*|}"* && ! -s $calls ]] ||
    fail "--pictures ${place%|*}: status $status, error '$err'"
done
[[ $(cat "$tmp/users/mine.txt") == mine ]] || fail "a refused folder was touched"

# The repertoire run: the same pictures and page, the same --show; U+0042 is not in the font.
repertoire=(--repertoire --font "$copy/fonts/Morvanteline.ttf" --range 0041-0042 --heights 12
  --work "$work" --pictures "$pictures" --show 1)
DIFFER=1 run run-fidelity "${repertoire[@]}"
[[ $status -eq 0 && $out == *"pictures of the differing drawings: $page"* ]] ||
  fail "run-fidelity --repertoire --pictures: status $status, error '$err'"
[[ $out == *"-- U+0041 A horizontal height 12 colours 000000:FFFFFF"* &&
  $out != *"-- U+0041 A vertical"* ]] || fail "--repertoire --show 1: '$out'"
for form in horizontal vertical; do
  grep -q "U+0041 A $form height 12 colours 000000:FFFFFF<br>1 pixel(s) differ" "$page" ||
    fail "the repertoire page does not show the $form drawing of U+0041"
done
grep -qF "horizontal height   12 000000:FFFFFF: identical 0 of 1, differing 1" "$page" ||
  fail "the repertoire page lacks the font's figures"
[[ $(grep -c '<img src="pictures[-0-9]*/[0-9]*\.png"' "$page") -eq 2 &&
  $(find "$pictures" -name '*.png' | wc -l) -eq 2 &&
  $(cat "$pictures/notes.txt") == "the user's notes" ]] ||
  fail "the repertoire run's pictures: $(find "$pictures")"
[[ $(ls -A "$work") == .morvanteline-work ]] || fail "the repertoire run left: $(ls -A "$work")"
run run-fidelity "${repertoire[@]}"
[[ $status -eq 0 && $out == *"no drawing differs"* && -z $(find "$pictures" -name '*.png') ]] ||
  fail "--repertoire without a difference: status $status, output '$out'"

finish
