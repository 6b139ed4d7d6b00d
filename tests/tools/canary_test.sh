#!/usr/bin/env bash
# The canary test: every tool in every mode, run with the user's own files (canaries) placed in
# every folder it reads or writes: the font folder, beside and inside its outputs, the work
# folder and every subfolder a run left there, out/, the user font folder. Each mode is run
# fresh, run again, stopped with Ctrl-C (SIGINT to its process group, as a terminal sends it)
# and run twice at once; the fidelity runs also with their folders swapped (--work given the
# pictures' folder and the reverse). Afterwards every canary must be byte for byte what it was,
# and a stopped or refused run must leave the earlier results as they were. Then outputs named
# over a file of the user's are refused (status 2) before anything is built, the measured font
# even with --force. Stand-ins for the build, the packages and Wine (harness.sh) and for the
# built programs (drawing_stand_ins.sh).
source "$(dirname "$0")/harness.sh"
source "$(dirname "$0")/drawing_stand_ins.sh"
export CHECK_STATUS=0 WRITES="a1 ka1 a2 ka2" DIFFER=1

play=$tmp/play
font=$play/fonts/face.ttf
out_dir=$copy/out
user_fonts=$XDG_DATA_HOME/fonts
# (a height and a colour pair given twice: each drawn once)
# shellcheck disable=SC2054
fidelity=(--font "$font" --heights 12,12 --colours 000000:FFFFFF --colours 000000:ffffff
  --work "$play/work")
repertoire=(--repertoire --font "$font" --range 0041-0042 --heights 12 --work "$play/work")
text=(--text "$play/fonts/lines.txt" --font "$font" --heights 12 --work "$play/work")

# Every mode of every tool, a row each: a name, then the tool and its arguments. A new mode (or a
# new tool) is a new row here; every scenario below then runs it. Rows of run-fidelity are also
# run with their --work and --pictures folders swapped.
modes=(
  "characters|run-fidelity ${fidelity[*]}"
  "characters, --json and --pictures|run-fidelity ${fidelity[*]} --json $play/res/r.json
    --pictures $play/pics --show 1"
  "characters, --keep, --json in the work folder|run-fidelity ${fidelity[*]} --keep
    --json $play/work/r.json --pictures $play/pics"
  "characters, --json to standard output|run-fidelity ${fidelity[*]} --mono --json -"
  "repertoire, --json and --pictures|run-fidelity ${repertoire[*]} --json $play/res/r.json
    --pictures $play/pics --show 1"
  "repertoire, --keep|run-fidelity ${repertoire[*]} --keep --pictures $play/pics"
  "repertoire, --fonts-from --fonts-root|run-fidelity --repertoire --fonts-from
    $play/fonts/faces.list --fonts-root $play/fonts --range 0041 --heights 12 --work $play/work
    --json $play/res/r.json"
  "text, --json and --pictures|run-fidelity ${text[*]} --json $play/res/r.json
    --pictures $play/pics --show 1"
  "text, --keep|run-fidelity ${text[*]} --keep --json $play/work/r.json"
  "check|run-check --no-install"
  "check, installing the test font|run-check"
  "install-font|install-font"
)

# Paths of the copy with no space in them, so a row's words are its arguments.
[[ $tmp != *" "* ]] || { echo "SKIP: the temporary folder's path has a space"; exit 0; }

tool_path() {
  case $1 in
    install-font) printf '%s' "$copy/fonts/install-font" ;;
    *) printf '%s' "$copy/tools/$1" ;;
  esac
}

# reset: the user's folders as a new user has them, with the font to measure; no canaries.
reset() {
  rm -rf "$play" "$out_dir" "$user_fonts" "$tmp/canaries"
  mkdir -p "$play/fonts" "$play/res" "$user_fonts"
  cp "$copy/fonts/Morvanteline.ttf" "$font"
  printf 'AB\n\nA\n' >"$play/fonts/lines.txt"
  printf '# the font to measure, from the folder of the list\nface.ttf\n' >"$play/fonts/faces.list"
  : >"$tmp/canaries"
}

# plant: a canary in every folder the tools read or write that has none yet (found again each
# time, so the folders a run left get theirs), and a few whose names a run might take for its
# own: a folder font0-2 and pictures-2 of the user's, with a file inside.
plant() {
  local dir
  if [[ -f $play/work/.morvanteline-work ]]; then mkdir -p "$play/work/font0-2"; fi
  if [[ -f $play/pics/.morvanteline-work ]]; then mkdir -p "$play/pics/pictures-2"; fi
  while IFS= read -r dir; do
    [[ -e $dir/canary.txt ]] && continue
    head -c 64 /dev/urandom >"$dir/canary.txt"
    sha256sum "$dir/canary.txt" >>"$tmp/canaries"
  done < <(find "$play" "$out_dir" "$user_fonts" -type d 2>/dev/null || true)
}

# check_canaries WHAT: every canary byte for byte as planted.
check_canaries() {
  local bad
  bad=$(sha256sum --quiet -c "$tmp/canaries" 2>&1) || fail "$1: canaries changed or lost: $bad"
}

# results: the hashes of the results the user has (what the runs wrote outside the work folder
# and its manifests), for "left as they were".
results() {
  { find "$play/res" "$play/pics" "$out_dir" -type f ! -name '.morvanteline-work' \
    ! -name canary.txt 2>/dev/null || true; } | sort | xargs -r sha256sum
}

# go TOOL ARGS...: one run; sets status, out, err.
go() {
  local tool=$1
  shift
  status=0
  (cd "$tmp" && "$(tool_path "$tool")" "$@") >"$tmp/out" 2>"$tmp/err" || status=$?
  out=$(cat "$tmp/out") err=$(cat "$tmp/err")
}

# paused TOOL ARGS...: starts a run in the background, in a process group of its own, and waits
# until its programs have started measuring (they wait for $PAUSE.go); sets pid.
paused() {
  local tool=$1
  shift
  rm -f "$tmp/pause" "$tmp/pause.go"
  set -m
  (cd "$tmp" && PAUSE=$tmp/pause exec "$(tool_path "$tool")" "$@") >"$tmp/out.bg" \
    2>"$tmp/err.bg" &
  pid=$!
  set +m
  for _ in $(seq 300); do
    [[ -s $tmp/pause ]] && break
    sleep 0.05
  done
  [[ -s $tmp/pause ]] || fail "$tool $*: the run did not reach its drawing programs"
}

# finished: the status of the background run.
finished() {
  status=0
  wait "$pid" || status=$?
  err=$(cat "$tmp/err.bg")
}

ok() { [[ $status -eq 0 ]] || fail "$1: status $status, error '$err'"; }

for row in "${modes[@]}"; do
  name=${row%%|*}
  read -r -a command <<<"$(tr '\n' ' ' <<<"${row#*|}")"
  reset
  plant
  go "${command[@]}"
  ok "$name, first run"
  check_canaries "$name, first run"
  if [[ $name == *"standard output"* ]]; then
    [[ $out == "{"*'"format": "morvanteline-fidelity"'* && $err == *"== total"* ]] ||
      fail "$name: standard output '${out:0:80}'"
  fi
  # A rerun, with canaries in the folders the first run left (its kept work folders, pictures).
  plant
  go "${command[@]}"
  ok "$name, rerun"
  check_canaries "$name, rerun"
  if [[ ${command[0]} != install-font ]]; then
    # Stopped in the middle: the earlier results whole, the canaries too.
    plant
    before=$(results)
    paused "${command[@]}"
    kill -INT -- "-$pid"
    touch "$tmp/pause.go"
    finished
    [[ $status -eq 130 ]] || fail "$name, Ctrl-C: status $status, error '$err'"
    check_canaries "$name, Ctrl-C"
    [[ $(results) == "$before" ]] || fail "$name, Ctrl-C: the earlier results changed"
    # Two at once: the second is refused and changes nothing; the first goes on.
    before=$(results)
    paused "${command[@]}"
    go "${command[@]}"
    [[ $status -eq 2 && $err == *"in use by another run"* ]] ||
      fail "$name, a second run at once: status $status, error '$err'"
    [[ $(results) == "$before" ]] || fail "$name, a second run at once changed the results"
    touch "$tmp/pause.go"
    finished
    ok "$name, the first of two runs at once"
    check_canaries "$name, two runs at once"
  fi
  if [[ ${command[0]} == run-fidelity && ${row#*|} == *--pictures* ]]; then
    # Swapped folders: refused before anything is built, both folders as they were.
    before=$(results)
    for swap in "--work $play/pics" "--pictures $play/work"; do
      # shellcheck disable=SC2086
      go "${command[@]}" $swap
      [[ $status -eq 2 && $err == *"name another folder"* ]] ||
        fail "$name with $swap: status $status, error '$err'"
    done
    [[ $(results) == "$before" ]] || fail "$name, swapped folders: the results changed"
    check_canaries "$name, swapped folders"
  fi
done

# Outputs named over the user's files: refused with status 2 before anything is built (no call
# of cmake), the file as it was. A row: the user's file, then the tool and its arguments.
reset
mkdir -p "$out_dir"
echo "the user's" >"$play/res/mine.json"
echo "the user's" >"$out_dir/ka1.bmp"
echo "the user's" >"$user_fonts/Morvanteline.ttf"
mkdir -p "$play/pics" && echo "the user's" >"$play/pics/index.html"
collisions=(
  "$font|run-fidelity ${fidelity[*]} --json $font"
  "$font|run-fidelity ${fidelity[*]} --json $font --force"
  "$font|run-fidelity ${repertoire[*]} --json $font --force"
  "$font|run-fidelity ${text[*]} --json $font --force"
  "$play/fonts/lines.txt|run-fidelity ${text[*]} --json $play/fonts/lines.txt --force"
  "$play/res/mine.json|run-fidelity ${text[*]} --json $play/res/mine.json"
  "$play/res/mine.json|run-fidelity ${fidelity[*]} --json $play/res/mine.json"
  "$play/res/mine.json|run-fidelity ${repertoire[*]} --json $play/res/mine.json"
  "$play/pics/index.html|run-fidelity ${fidelity[*]} --pictures $play/pics"
  "$out_dir/ka1.bmp|run-check --no-install"
  "$user_fonts/Morvanteline.ttf|run-check"
  "$user_fonts/Morvanteline.ttf|install-font"
)
for row in "${collisions[@]}"; do
  file=${row%%|*}
  read -r -a command <<<"$(tr '\n' ' ' <<<"${row#*|}")"
  before=$(sha256sum "$file")
  : >"$calls"
  go "${command[@]}"
  [[ $status -eq 2 && ! -s $calls ]] ||
    fail "${row#*|}: status $status, calls $(cat "$calls"), error '$err'"
  [[ $(sha256sum "$file") == "$before" ]] || fail "${row#*|} changed $file"
done
# A --json folder, or one that cannot be written: refused before anything is built.
chmod a-w "$play/res"
for place in "$play/res|a folder" "$play/res/r.json|cannot be written"; do
  if [[ ${place#*|} == "cannot be written" && $(id -u) -eq 0 ]]; then continue; fi
  : >"$calls"
  go run-fidelity "${fidelity[@]}" --json "${place%|*}"
  [[ $status -eq 2 && $err == *"${place#*|}"* && ! -s $calls ]] ||
    fail "--json ${place%|*}: status $status, error '$err'"
done
chmod u+w "$play/res"

finish
