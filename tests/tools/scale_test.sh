#!/usr/bin/env bash
# Lists of fonts at scale, run from a copy with stand-ins (harness.sh, drawing_stand_ins.sh):
# --jobs N prints and writes what one job does, in the fonts' order; a damaged face of a
# --fonts-from list is named and skipped while the others are measured; --shard K/N splits a
# list, and merge_json.py joins the shards' JSON files into the whole run's figures.
source "$(dirname "$0")/harness.sh"
source "$(dirname "$0")/drawing_stand_ins.sh"
export DIFFER=1

fonts=$tmp/fonts
mkdir -p "$fonts"
for name in one two three; do cp "$copy/fonts/Morvanteline.ttf" "$fonts/$name.ttf"; done
size=$(stat -c %s "$fonts/one.ttf")
head -c $((size - 100)) "$fonts/one.ttf" >"$fonts/cut.ttf"
printf 'one.ttf\ncut.ttf\ntwo.ttf\nthree.ttf\n' >"$fonts/list"

# without_times: the output without the lines that hold seconds.
without_times() { grep -v -e 'time:' -e ' s)$' -e 'booted in' <<<"$1"; }

for mode in "" --repertoire; do
  # shellcheck disable=SC2206
  common=($mode --fonts-from "$fonts/list" --heights 12 --colours 000000:FFFFFF --work "$tmp/W")
  run run-fidelity "${common[@]}" --jobs 1 --json "$tmp/one-job.json"
  one_job=$(without_times "$out")
  [[ $status -eq 0 && $err == *"--fonts-from: skipped $fonts/cut.ttf: is cut short or damaged"* ]] ||
    fail "$mode a damaged face in the list: status $status, error '$err'"
  [[ $(grep -c "^== Morvanteline" <<<"$out") -eq 3 ]] ||
    fail "$mode the three whole faces were not all measured: '$out'"
  run run-fidelity "${common[@]}" --jobs 3 --json "$tmp/three-jobs.json"
  [[ $status -eq 0 && $(without_times "$out") == "$one_job" ]] ||
    fail "$mode --jobs 3 printed other figures than --jobs 1: status $status," \
      "$(diff <(echo "$one_job") <(without_times "$out"))"
  # Two shards, joined: the same fonts and totals as the whole list.
  for k in 1 2; do
    rm -f "$tmp/shard$k.json"
    run run-fidelity "${common[@]}" --shard "$k/2" --json "$tmp/shard$k.json"
    [[ $status -eq 0 ]] || fail "$mode --shard $k/2: status $status, error '$err'"
  done
  run run-fidelity "${common[@]}" --shard 3/2
  [[ $status -eq 2 && $err == *"--shard takes K/N"* && ! -s $calls ]] ||
    fail "--shard 3/2: status $status, error '$err'"
  rm -f "$tmp/merged.json"
  status=0
  /usr/bin/python3 "$copy/tests/wine/merge_json.py" --json "$tmp/merged.json" "$tmp/shard1.json" \
    "$tmp/shard2.json" >"$tmp/out" 2>"$tmp/err" || status=$?
  [[ $status -eq 0 ]] || fail "$mode merge_json: status $status, error '$(cat "$tmp/err")'"
  /usr/bin/python3 - "$tmp/merged.json" "$tmp/one-job.json" <<'PY' || fail "$mode the joined shards differ from the whole run"
import json, sys
merged, whole = (json.load(open(p)) for p in sys.argv[1:])
key = lambda font: font["font"]
assert sorted(map(key, merged["fonts"])) == sorted(map(key, whole["fonts"])), merged["fonts"]
assert sorted((f["font"], json.dumps(f["counts"], sort_keys=True)) for f in merged["fonts"]) == \
    sorted((f["font"], json.dumps(f["counts"], sort_keys=True)) for f in whole["fonts"])
assert merged["shards"] == ["1/2", "2/2"] and merged["complete"], merged["shards"]
PY
  # An output over one of the files joined is refused, even with --force.
  status=0
  /usr/bin/python3 "$copy/tests/wine/merge_json.py" --json "$tmp/shard1.json" --force \
    "$tmp/shard1.json" >/dev/null 2>"$tmp/err" || status=$?
  [[ $status -eq 2 && $(cat "$tmp/err") == *"one of the files joined"* ]] ||
    fail "merge_json over its input: status $status, '$(cat "$tmp/err")'"
done
# A side that fails on one font (the reference's second start): that font is counted "not
# compared" and the others are measured; --check then fails.
for check in "" --check; do
  rm -f "$tmp/count"
  REFERENCE_FAILS_AT=2 REFERENCE_COUNT=$tmp/count run run-fidelity --fonts-from "$fonts/list" \
    --heights 12 --colours 000000:FFFFFF --work "$tmp/W" --jobs 1 $check
  expected=0
  if [[ -n $check ]]; then expected=1; fi
  [[ $status -eq $expected && $out == *"two.ttf)"*"NOT COMPARED (4 drawings)"*"the reference's stand-in fails here"* &&
    $(grep -c "^   verdict: same" <<<"$out") -eq 2 && $out == *"not compared (a side failed): 4 more drawings"* ]] ||
    { echo "$out" >&2; fail "a side failing on one font $check: status $status"; }
  if [[ -n $check ]]; then
    [[ $out == *"FAIL: "*"1 font(s) not compared"* ]] || fail "--check with a font not compared: '$out'"
  fi
done

# Shards of the two modes do not join (shard1.json is the repertoire run's, the last one).
run run-fidelity --fonts-from "$fonts/list" --heights 12 --colours 000000:FFFFFF --work "$tmp/W" \
  --shard 1/2 --json "$tmp/characters-shard.json"
cp "$tmp/shard1.json" "$tmp/repertoire-shard.json"
status=0
/usr/bin/python3 "$copy/tests/wine/merge_json.py" --json - "$tmp/characters-shard.json" \
  "$tmp/repertoire-shard.json" >/dev/null 2>"$tmp/err" || status=$?
[[ $status -eq 2 && $(cat "$tmp/err") == *"differ in 'mode'"* ]] ||
  fail "merge_json of both modes: status $status, '$(cat "$tmp/err")'"

finish
