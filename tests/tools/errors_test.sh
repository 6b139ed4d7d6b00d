#!/usr/bin/env bash
# Clear errors instead of tracebacks, run from a copy with stand-ins for the build, the package
# tools and Wine (harness.sh) and programs that stand in for the built ones:
# - a damaged font named to run-fidelity is refused with what is wrong with it (status 2),
#   before anything is built, and the measuring script refuses it the same way;
# - Ctrl-C stops run-fidelity's programs and Wine servers, removes the run's scratch files,
#   prints one line and gives status 130; Ctrl-C during a shell tool's build does the same;
# - docs/make_pictures.py (named in docs/check.md) says in one line what is missing.
source "$(dirname "$0")/harness.sh"

# The built programs' stand-ins: the fidelity tools draw nothing, or with $SLOW set note their
# process number and wait; the check fails (status 3).
mkdir -p "$copy/build/default/src" "$copy/build/mingw/src" "$copy/build/default/tests/wine" \
  "$copy/build/mingw/tests/wine"
cat >"$copy/build/default/tests/wine/fidelity" <<STUB
#!/bin/bash
if [[ -n \${SLOW:-} ]]; then echo \$\$ >>"$tmp/slow.pids"; exec sleep 60; fi
STUB
cp "$copy/build/default/tests/wine/fidelity" "$copy/build/mingw/tests/wine/fidelity.exe"
printf '#!/bin/sh\necho "Assertion failed: x" >&2\nexit 3\n' >"$copy/build/default/src/Morvanteline"
cp "$copy/build/default/src/Morvanteline" "$copy/build/mingw/src/Morvanteline.exe"
chmod +x "$copy"/build/*/src/* "$copy"/build/*/tests/wine/*

# --- damaged fonts ------------------------------------------------------------------------------
font=$copy/fonts/Morvanteline.ttf
size=$(stat -c %s "$font")
head -c 12 "$font" >"$tmp/header-only.ttf"
head -c $((size - 100)) "$font" >"$tmp/cut.ttf"
# The test font with its cmap table's tag changed: no cmap.
/usr/bin/python3 - "$copy/tests/wine" "$font" "$tmp/no-cmap.ttf" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import sfnt
data = open(sys.argv[2], "rb").read()
cmap = sfnt.Face(data).entry("cmap")
open(sys.argv[3], "wb").write(sfnt.with_field(data, cmap.at, "4s", b"cmaq"))
PY
printf 'ttcf\0\1\0\0\0\0\0\1\0\0\1\0' >"$tmp/face-past-end.ttc"
# (file, what the message must say)
cases=(
  "header-only.ttf|is cut short: its directory of"
  "cut.ttf|is cut short or damaged: its table '"
  "no-cmap.ttf|has no 'cmap' table"
  "face-past-end.ttc|is cut short: face 0 starts at byte 256, past the end of the file (16 bytes)"
)
for case in "${cases[@]}"; do
  file=$tmp/${case%%|*} expected=${case#*|}
  run run-fidelity --font "$file"
  [[ $status -eq 2 && $err == *"--font $file: $expected"* && $err == *"nothing was built"* ]] ||
    fail "run-fidelity --font ${case%%|*}: status $status, error '$err'"
  [[ $(grep -c . <<<"$err") -le 3 && $err != *Traceback* ]] || fail "not a short message: '$err'"
  [[ ! -s $calls ]] || fail "run-fidelity with ${case%%|*} called: $(cat "$calls")"
done
# A damaged font named in a --fonts-from list, for the repertoire run: refused the same way.
printf 'cut.ttf\n' >"$tmp/fonts.list"
run run-fidelity --repertoire --fonts-from "$tmp/fonts.list"
[[ $status -eq 2 && $err == *"--font $tmp/cut.ttf: is cut short or damaged"* && ! -s $calls ]] ||
  fail "run-fidelity --repertoire --fonts-from with a cut font: status $status, error '$err'"
# The measuring script itself, given a damaged font: the same message, no traceback; with no
# other font the run fails.
stub=$copy/build/default/src/Morvanteline
status=0
/usr/bin/python3 "$copy/tests/wine/corpus_fidelity.py" --wine-fidelity "$stub" \
  --wine-check "$stub" --native-fidelity "$stub" --native-check "$stub" --work "$tmp/W0" \
  --font "$tmp/cut.ttf" \
  >"$tmp/out" 2>"$tmp/err" || status=$?
[[ $status -eq 2 &&
  $(tail -1 "$tmp/err") == "error: no font could be measured: $tmp/cut.ttf is cut short or damaged: "* &&
  $(cat "$tmp/err") != *Traceback* ]] ||
  fail "corpus_fidelity.py with a cut font: status $status, '$(cat "$tmp/err")'"

# --- Ctrl-C during a measuring run --------------------------------------------------------------
# SIGINT to the measuring process alone (run-fidelity becomes it): the programs it started must
# end all the same. The 22 characters, then the repertoire run (its drawing processes).
for mode in "" --repertoire; do
  work=$tmp/W$mode
  rm -f "$tmp/slow.pids"
  : >"$calls"
  set -m
  # shellcheck disable=SC2086
  SLOW=1 "$copy/tools/run-fidelity" $mode --font "$font" --heights 12 --work "$work" \
    >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  set +m
  for _ in $(seq 100); do
    [[ -f $tmp/slow.pids && $(wc -l <"$tmp/slow.pids") -ge 2 ]] && break
    sleep 0.1
  done
  [[ $(wc -l <"$tmp/slow.pids") -eq 2 ]] || fail "$mode: the fidelity stand-ins did not both start"
  kill -INT "$pid"
  status=0
  wait "$pid" || status=$?
  err=$(cat "$tmp/err")
  stopped="interrupted: the run was stopped; the files it made in $work were removed"
  [[ $status -eq 130 && $(tail -1 <<<"$err") == "$stopped" ]] ||
    fail "run-fidelity $mode interrupted: status $status, error '$err'"
  [[ $err != *Traceback* && $err != *error:* ]] || fail "an interrupted run reports errors: '$err'"
  while read -r child; do
    ! kill -0 "$child" 2>/dev/null || fail "a program of the interrupted run still runs ($child)"
  done <"$tmp/slow.pids"
  grep -q '^wineserver -k' "$calls" || fail "the Wine servers were not ended: $(cat "$calls")"
  [[ $(ls -A "$work") == .morvanteline-work ]] ||
    fail "the interrupted $mode run left scratch files: $(ls -A "$work")"
done

# --- Ctrl-C during a shell tool's build ---------------------------------------------------------
# SIGINT to the tool's process group, as a terminal sends it.
printf '#!/bin/sh\necho "cmake $*" >>"%s"\nexec sleep 60\n' "$calls" >"$tmp/bin/cmake"
: >"$calls"
set -m
"$copy/tools/run-check" --no-install >"$tmp/out" 2>"$tmp/err" &
pid=$!
set +m
for _ in $(seq 100); do
  [[ -s $calls ]] && break
  sleep 0.1
done
sleep 0.2
kill -INT -- "-$pid"
status=0
wait "$pid" || status=$?
[[ $status -eq 130 && $(tail -1 "$tmp/err") == "run-check: interrupted" ]] ||
  fail "run-check interrupted while building: status $status, error '$(cat "$tmp/err")'"

# --- docs/make_pictures.py ---------------------------------------------------------------------
pictures=$tmp/run
mkdir -p "$pictures"
/usr/bin/python3 -c '
import sys
from PIL import Image
for name in ("a1", "ka1", "a2", "ka2"):
    Image.new("RGB", (30, 30), "white").save(f"{sys.argv[1]}/{name}.bmp")' "$pictures"
# A Pillow that cannot be imported, found before the real one.
mkdir -p "$tmp/no-pil/PIL"
echo 'raise ImportError("No module named PIL")' >"$tmp/no-pil/PIL/__init__.py"
mkdir -p "$tmp/bad" "$tmp/taken"
echo "not a picture" >"$tmp/bad/a1.bmp"
# (arguments, environment, status, what standard error must say)
cases=(
  "$pictures $tmp/png||0|"
  "$tmp/absent $tmp/png||2|$tmp/absent/a1.bmp is missing"
  "$tmp/bad $tmp/png||2|$tmp/bad/a1.bmp cannot be read as a picture"
  "$pictures $tmp/taken/a1.bmp/x||2|cannot write the pictures in"
  "$pictures $tmp/png|PYTHONPATH=$tmp/no-pil|2|needs Pillow (the Debian package python3-pil"
  "$pictures||2|Makes the README's pictures"
)
touch "$tmp/taken/a1.bmp"
for case in "${cases[@]}"; do
  IFS='|' read -r args environment expected message <<<"$case"
  status=0
  # shellcheck disable=SC2086
  env $environment /usr/bin/python3 "$repo/docs/make_pictures.py" $args 2>"$tmp/err" ||
    status=$?
  [[ $status -eq $expected && $(cat "$tmp/err") == *"$message"* &&
    $(cat "$tmp/err") != *Traceback* ]] ||
    fail "make_pictures.py $args ($environment): status $status, '$(cat "$tmp/err")'"
done
[[ $(find "$tmp/png" -name '*.png' | wc -l) -eq 4 ]] || fail "make_pictures.py wrote: $(ls "$tmp/png")"

finish
