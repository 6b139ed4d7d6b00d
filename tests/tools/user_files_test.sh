#!/usr/bin/env bash
# Nothing of the user's is lost or overwritten, and nothing stale is taken for a run's result,
# run from a copy with stand-ins for the build, the package tools and Wine (harness.sh) and
# programs that stand in for the built ones:
# - run-fidelity, run twice in one work folder, keeps the results it wrote there (--json), a
#   user's notes and folder, and removes its own scratch;
# - run-check and fonts/install-font never replace a font file of the user's named
#   Morvanteline.ttf unless told to (--force), and stop before building;
# - run-check removes the pictures its last run made before it runs, only those, and after a
#   failed check says which pictures this run wrote.
source "$(dirname "$0")/harness.sh"

# The built programs' stand-ins. The check writes the pictures named in $WRITES, then ends with
# $CHECK_STATUS (3: a failed check, with the program's report); the fidelity tools draw nothing.
mkdir -p "$copy/build/default/src" "$copy/build/mingw/src" "$copy/build/default/tests/wine" \
  "$copy/build/mingw/tests/wine"
cat >"$copy/build/default/src/Morvanteline" <<'STUB'
#!/bin/bash
for p in $WRITES; do printf 'BM %s %s' "$p" "$RANDOM" >"$p.bmp"; done
if ((CHECK_STATUS == 3)); then echo "Assertion failed: GetPixel(hDC, 14, 25) == white" >&2; fi
exit "$CHECK_STATUS"
STUB
cp "$copy/build/default/src/Morvanteline" "$copy/build/mingw/src/Morvanteline.exe"
printf '#!/bin/sh\nexit 0\n' >"$copy/build/default/tests/wine/fidelity"
cp "$copy/build/default/tests/wine/fidelity" "$copy/build/mingw/tests/wine/fidelity.exe"
chmod +x "$copy/build/default/src/Morvanteline" "$copy/build/mingw/src/Morvanteline.exe" \
  "$copy/build/default/tests/wine/fidelity" "$copy/build/mingw/tests/wine/fidelity.exe"
export WRITES='' CHECK_STATUS=3

# --- run-fidelity: two runs in one work folder -------------------------------------------------
work=$tmp/W
measure=(--font "$copy/fonts/Morvanteline.ttf" --heights 12 --colours 000000:FFFFFF --work "$work")
run run-fidelity "${measure[@]}" --json "$work/results.json" --keep
[[ $status -eq 0 && -s $work/results.json && -d $work/font0 && -d $work/template ]] ||
  fail "first run-fidelity run: status $status, $(ls -A "$work" 2>&1), error '$err'"
# Wine ran with a home and a temporary folder in the work folder, none of the user's.
while read -r home config temporary; do
  [[ $home == "$work"/* && $config == "$home"/* && $temporary == "$work"/* ]] ||
    fail "Wine ran with HOME $home, XDG_CONFIG_HOME $config, TMPDIR $temporary"
done <"$tmp/wine-env.log"
[[ -s $tmp/wine-env.log ]] || fail "Wine was not run"
mkdir -p "$work/mine"
echo "the user's notes" >"$work/notes.txt"
echo kept >"$work/mine/kept.txt"
cp "$work/results.json" "$tmp/results.json" || true
run run-fidelity "${measure[@]}" --json "$work/results-b.json"
[[ $status -eq 0 && -s $work/results-b.json ]] ||
  fail "second run-fidelity run: status $status, error '$err'"
cmp -s "$work/results.json" "$tmp/results.json" || fail "the first run's results were lost"
[[ $(cat "$work/notes.txt") == "the user's notes" && $(cat "$work/mine/kept.txt") == kept ]] ||
  fail "the user's notes or folder in the work folder were lost"
[[ $err == *"not made by these tools: mine/, notes.txt, results.json"* ]] ||
  fail "the second run does not say what it left: '$err'"
[[ ! -e $work/font0 && ! -e $work/template ]] ||
  fail "the first run's scratch (--keep) is still there: $(ls -A "$work")"
# Results in what the run makes there, or in place of its manifest: refused before anything
# is built.
run run-fidelity "${measure[@]}" --keep
for place in "template/r.json|lies in $work/template, which this tool made" \
  ".morvanteline-work|the folder's manifest"; do
  run run-fidelity "${measure[@]}" --json "$work/${place%|*}"
  [[ $status -eq 2 && $err == *"${place#*|}"* && ! -s $calls ]] ||
    fail "--json $work/${place%|*}: status $status, error '$err', calls: $(cat "$calls")"
done

# --- the test font over a file of the user's --------------------------------------------------
fonts=$XDG_DATA_HOME/fonts
installed=$fonts/Morvanteline.ttf
mkdir -p "$fonts"
echo mine >"$tmp/theirs.ttf"
# (what is in the font's place, how it is made)
places=(
  "a file of the user's|echo mine >'$installed'"
  "a link to a file of the user's|ln -s '$tmp/theirs.ttf' '$installed'"
)
for place in "${places[@]}"; do
  what=${place%%|*}
  rm -f "$installed"
  eval "${place#*|}"
  before=$(ls -l "$installed"; sha256sum <"$installed")
  status=0
  (cd "$tmp" && "$copy/fonts/install-font") 2>"$tmp/err" || status=$?
  [[ $status -eq 2 && $(cat "$tmp/err") == *"$installed"*"--force"* ]] ||
    fail "install-font over $what: status $status, error '$(cat "$tmp/err")'"
  [[ $(ls -l "$installed"; sha256sum <"$installed") == "$before" ]] ||
    fail "install-font changed $what"
  run run-check
  [[ $status -eq 2 && ($err == *"not the test font"* || $err == *"is a link"*) ]] ||
    fail "run-check over $what: status $status, error '$err'"
  [[ $err == *"run-check --force"* && ! -s $calls ]] ||
    fail "run-check over $what does not point to --force, or built: $(cat "$calls")"
  [[ $(ls -l "$installed"; sha256sum <"$installed") == "$before" ]] ||
    fail "run-check changed $what"
done
[[ $(cat "$tmp/theirs.ttf") == mine ]] || fail "a file behind a link was written through"
# --force replaces it (the link itself, not the file it points to); the check then runs.
WRITES="a1 ka1 a2 ka2" CHECK_STATUS=0 run run-check --force
{ [[ $status -eq 0 && ! -L $installed ]] && cmp -s "$copy/fonts/Morvanteline.ttf" "$installed"; } ||
  fail "run-check --force: status $status, error '$err'"
[[ $(cat "$tmp/theirs.ttf") == mine ]] || fail "--force wrote through the link"
# Installing over the test font itself needs no --force.
CHECK_STATUS=0 run run-check
[[ $status -eq 0 ]] || fail "run-check with the test font installed: status $status, '$err'"
# Without HOME (nor XDG_DATA_HOME) there is no user font folder: said plainly, status 2.
for tool in tools/run-check fonts/install-font; do
  status=0
  (cd "$tmp" && env -u HOME -u XDG_DATA_HOME "$copy/$tool") >/dev/null 2>"$tmp/err" || status=$?
  [[ $status -eq 2 && $(cat "$tmp/err") == *"neither HOME nor XDG_DATA_HOME is set"* &&
    $(cat "$tmp/err") != *"unbound variable"* ]] ||
    fail "$tool without HOME: status $status, error '$(cat "$tmp/err")'"
done
# --remove over a font of the user's: it stays, and the status is a refusal's (2), not a failed
# check's.
echo mine >"$installed"
status=0
"$copy/fonts/install-font" --remove 2>"$tmp/err" || status=$?
[[ $status -eq 2 && $(cat "$installed") == mine ]] ||
  fail "install-font --remove over the user's font: status $status, '$(cat "$tmp/err")'"
rm -f "$installed"
for args in "--remove --force" "extra"; do
  status=0
  # shellcheck disable=SC2086
  "$copy/fonts/install-font" $args 2>"$tmp/err" || status=$?
  [[ $status -eq 2 ]] || fail "install-font $args: status $status"
done

# --- run-check: no stale picture ---------------------------------------------------------------
out_dir=$copy/out
rm -rf "$out_dir"
WRITES="a1 ka1 a2 ka2" CHECK_STATUS=0 run run-check --no-install
[[ $status -eq 0 && -f $out_dir/a1.bmp && -f $out_dir/ka2.bmp ]] ||
  fail "a passing run-check: status $status, $(ls -A "$out_dir")"
echo notes >"$out_dir/notes.txt"
# (pictures the run writes before its check fails, what it must say)
cases=(
  "|this run wrote none of the four pictures"
  "a1|this run wrote a1.bmp in"
  "a1 ka1 a2|this run wrote a1.bmp, ka1.bmp and a2.bmp in"
)
for case in "${cases[@]}"; do
  WRITES="a1 ka1 a2 ka2" CHECK_STATUS=0 run run-check --no-install
  WRITES=${case%|*} run run-check --no-install
  present=$(find "$out_dir" -name '*.bmp' -printf '%f\n' | sort | xargs)
  expected=$(for p in ${case%|*}; do echo "$p.bmp"; done | sort | xargs)
  [[ $status -eq 1 && $present == "$expected" && $out == *"${case#*|}"* ]] ||
    fail "run-check failing after writing '${case%|*}': status $status, pictures '$present'," \
      "output '$out'"
done
[[ $(cat "$out_dir/notes.txt") == notes ]] || fail "run-check touched a file of the user's"
# A file of a picture's name that run-check did not write (or that was changed since): refused
# before anything is built, everything in out/ as it was; --force replaces it.
WRITES="a1 ka1 a2 ka2" CHECK_STATUS=0 run run-check --no-install
echo "the user's picture" >"$out_dir/ka2.bmp"
before=$(cd "$out_dir" && sha256sum -- *.bmp notes.txt)
WRITES="a1" run run-check --no-install
[[ $status -eq 2 && ! -s $calls && $(cd "$out_dir" && sha256sum -- *.bmp notes.txt) == "$before" ]] ||
  fail "run-check with a picture of the user's: status $status, $(ls -A "$out_dir")"
[[ $err == *"out/ka2.bmp: the file exists and was not written by these tools"*"--force"* ]] ||
  fail "run-check does not name the user's picture: '$err'"
WRITES="a1" run run-check --no-install --force
[[ $status -eq 1 && $out == *"this run wrote a1.bmp in"*"ka2.bmp there is not from this run"* &&
  $(cat "$out_dir/ka2.bmp") == "the user's picture" && ! -e $out_dir/ka1.bmp &&
  $(cat "$out_dir/notes.txt") == notes ]] ||
  fail "run-check --force, the user's picture not drawn: status $status, '$out', $(ls -A "$out_dir")"
WRITES="a1 ka1 a2 ka2" run run-check --no-install --force
[[ $status -eq 1 && $(cat "$out_dir/ka2.bmp") == "BM ka2 "* ]] ||
  fail "run-check --force over the user's picture: status $status, '$out', $(ls -A "$out_dir")"

finish
