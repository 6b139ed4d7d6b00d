#!/usr/bin/env bash
# The tools' command lines, run from a copy with stand-ins that log their calls (harness.sh):
# --help answers at once with status 0 and names every option the tool takes; a usage error
# gives status 2 with its message on standard error, before anything is built or installed;
# --no-install names exactly the packages the run needs that are missing, and installs nothing.
source "$(dirname "$0")/harness.sh"

tools=(run-check run-fidelity run-tests run-reliability run-benchmarks install-deps)
for tool in "${tools[@]}"; do
  started=$(date +%s%N)
  run "$tool" --help
  elapsed=$((($(date +%s%N) - started) / 1000000))
  [[ $status -eq 0 && $out == Usage:* && -z $err ]] ||
    fail "$tool --help: status $status, standard error '$err'"
  ((elapsed < 1000)) || fail "$tool --help took $elapsed ms"
  [[ ! -s $calls ]] || fail "$tool --help called: $(cat "$calls")"
  # Every option the tool's parser accepts is in its help.
  for option in $(grep -oE '^ +(-h \| )?--[a-z-]+\)' "$copy/tools/$tool" | grep -oE -- '--[a-z-]+'); do
    grep -qe "$option" <<<"$out" || fail "$tool --help does not mention $option"
  done
  # --version: the tool, the project's version and the commit, at once.
  run "$tool" --version
  [[ $status -eq 0 && $out =~ ^$tool\ \(Morvanteline\ [0-9]+\.[0-9]+\.[0-9]+,\ commit\  &&
    -z $err && ! -s $calls ]] || fail "$tool --version: status $status, '$out', '$err'"
  # Usage errors: an unknown option, a stray argument (also after --), a value for a flag.
  # run-fidelity takes a font without --font, so a stray argument is a font file that is not
  # there.
  stray="unexpected argument: stray"
  if [[ $tool == run-fidelity ]]; then stray="stray does not exist"; fi
  for args in "--no-such-option|unknown option: --no-such-option" \
    "stray|$stray" "-- stray|$stray" "--help=x|unknown option: --help=x"; do
    # shellcheck disable=SC2086
    run "$tool" ${args%|*}
    [[ $status -eq 2 && -z $out && $err == *"${args#*|}"* ]] ||
      fail "$tool ${args%|*}: status $status, output '$out', error '$err'"
    [[ ! -s $calls ]] || fail "$tool with a usage error called: $(cat "$calls")"
  done
done
# In a git checkout --version names its commit.
if git -C "$repo" rev-parse HEAD >/dev/null 2>&1; then
  commit=$(git -C "$repo" rev-parse --short=12 HEAD)
  for tool in "$repo/tools/run-check" "$repo/fonts/install-font"; do
    [[ $("$tool" --version) == *"commit $commit"* ]] ||
      fail "$tool --version: '$("$tool" --version)', not commit $commit"
  done
fi
# --opt=value is --opt value; "--" alone ends the options.
run run-fidelity --font="$tmp/absent.ttf"
[[ $status -eq 2 && $err == *"--font $tmp/absent.ttf: $tmp/absent.ttf does not exist"* ]] ||
  fail "run-fidelity --font=FILE: status $status, error '$err'"
run run-fidelity --heights=12,x
[[ $status -eq 2 && $err == *"not '12,x'"* ]] || fail "run-fidelity --heights=12,x: '$err'"
run run-check --no-install --
[[ $err != *"unexpected"* && $(head -1 "$calls") == "cmake --preset default" ]] ||
  fail "run-check --no-install --: status $status, error '$err'"
# The internal options of the measuring script are not the user's.
run run-fidelity --help
for internal in --wine-fidelity --wine-check --native-fidelity --native-check; do
  [[ $out != *"$internal"* ]] || fail "run-fidelity --help shows the internal $internal"
done

# Usage errors of run-fidelity: status 2, a message on standard error, nothing run.
mkdir -p "$tmp/users-folder"
echo notes >"$tmp/users-folder/notes.txt"
printf 'ttcf\0\1\0\0\0\0\0\2' >"$tmp/two-faces.ttc"
printf '\0\1\0\0rest' >"$tmp/font.ttf"
printf '# only a comment\n\n' >"$tmp/empty.list"
printf 'font.ttf\nabsent.ttf # a font that is not there\n' >"$tmp/one-absent.list"
cases=(
  "--font $tmp/absent.ttf|does not exist"
  "--font $copy/tools/run-check|not a TrueType or OpenType font"
  "--font $tmp/font.ttf:1|face 0 only"
  "--font $tmp/two-faces.ttc:2|holds 2 face(s)"
  "--font|needs a value"
  "--heights 12,x|--heights"
  "--heights 0|not 1 to 1000"
  "--colours 000000|RRGGBB:RRGGBB"
  "--colours 123abc:123ABC|must differ"
  "--min-identical 90|give --check too"
  "--check --min-identical 101|0 to 100"
  "--show -1|--show"
  "--json $tmp/absent/out.json|does not exist"
  "--work $tmp/users-folder|not empty and was not made by these tools"
  "--work $tmp/font.ttf|not a folder"
  "--fonts-from $tmp/absent.list|not a readable file"
  "--fonts-from $tmp/empty.list|names no font"
  "--fonts-from $tmp/one-absent.list|$tmp/absent.ttf does not exist"
  "--fonts-from $tmp/one-absent.list --fonts-root $copy|$copy/font.ttf does not exist"
  "--fonts-root $tmp|give --fonts-from"
  "--fonts-root $tmp/absent|not a folder"
  "--height 0|not 1 to 1000"
  "--range 0590-05FF|goes with --repertoire"
  "--range=0590-05FF|goes with --repertoire"
  "--height=0|not 1 to 1000"
  "--fonts-root=$tmp/absent|not a folder"
  "--fonts-from=$tmp/empty.list|names no font"
  "--repertoire --max-restarts=x|--max-restarts"
  "--repertoire --range=05FF-0590|after the last"
  "--repertoire=1|unknown option: --repertoire=1"
  "--mono=1|unknown option: --mono=1"
  "--repertoire -- --range|--font --range: --range does not exist"
  "--repertoire --range 05FF-0590|after the last"
  "--repertoire --range 10000-10FFF|FIRST-LAST in hexadecimal"
  "--repertoire --max-restarts x|--max-restarts"
  "--repertoire --check|--check"
  "--text|needs a value"
  "--text $tmp/absent.txt|not a readable file"
  "--text default --repertoire|neither --repertoire nor --check"
  "--text default --check|neither --repertoire nor --check"
  "--text default --range 0590-05FF|goes with --repertoire"
)
for case in "${cases[@]}"; do
  args=${case%|*} expected=${case#*|}
  # shellcheck disable=SC2086
  run run-fidelity $args
  [[ $status -eq 2 && -z $out && $err == *"$expected"* && $err == *"--help"* ]] ||
    fail "run-fidelity $args: status $status, output '$out', error '$err'"
  [[ ! -s $calls ]] || fail "run-fidelity $args called: $(cat "$calls")"
done
[[ $(cat "$tmp/users-folder/notes.txt") == notes ]] || fail "the user's file was touched"

# --no-install names exactly what the run needs and is missing, then stops before building.
export MISSING="wine fonts-noto-cjk clang"
run run-fidelity --font "$tmp/font.ttf" --no-install
[[ $status -eq 2 && $err == *"missing: wine "* && $err != *fonts-noto-cjk* && $err != *clang* ]] ||
  fail "measuring a user's font asks for: $err"
[[ ! -s $calls ]] || fail "--no-install called: $(cat "$calls")"
run run-fidelity --no-install
[[ $status -eq 2 && $err == *"missing: wine fonts-noto-cjk "* && $err != *clang* ]] ||
  fail "measuring the corpus asks for: $err"
run run-check --no-install
[[ $err != *"packages are missing"* && $(head -1 "$calls") == "cmake --preset default" ]] ||
  fail "run-check --no-install with the build's packages there: $err"
# A package whose triggers are pending (another package job is running) is installed.
MISSING='' PENDING="fontconfig cmake" run run-check --no-install
[[ $err != *"packages are missing"* && $(head -1 "$calls") == "cmake --preset default" ]] ||
  fail "run-check --no-install with triggers pending: $err"
# A build folder configured before with the same arguments is built without configuring it
# again (its build files rerun CMake themselves); a change of CMakePresets.json configures it.
mkdir -p "$copy/build/default"
touch "$copy/build/default/CMakeCache.txt"
touch -d 2000-01-01 "$copy/CMakePresets.json"
configured() { grep -c '^cmake --preset default$' "$calls" || true; }
run run-check --no-install
[[ $(configured) -eq 1 && -f $copy/build/default/.morv-configured ]] ||
  fail "a first run-check did not configure: $(cat "$calls")"
run run-check --no-install
[[ $(configured) -eq 0 && $(head -1 "$calls") == "cmake --build --preset default"* &&
  $err == *"build/default is configured"* ]] ||
  fail "run-check configured a configured folder again: $(cat "$calls")"
touch -d "@$(($(date +%s) + 5))" "$copy/CMakePresets.json"
run run-check --no-install
[[ $(configured) -eq 1 ]] || fail "a changed CMakePresets.json did not configure: $(cat "$calls")"
rm -rf "$copy/build" "$copy/CMakePresets.json"
# Packages to install while another package job holds dpkg's lock: said, nothing run.
/usr/bin/python3 -c '
import fcntl, sys, time
lock = open(sys.argv[1], "w")
fcntl.lockf(lock, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(60)' "$MORV_DPKG_LOCKS" "$tmp/locked" &
holder=$!
for _ in $(seq 100); do [[ -e $tmp/locked ]] && break; sleep 0.1; done
MISSING=wine run run-fidelity --font "$tmp/font.ttf"
kill "$holder"
[[ $status -eq 2 && $err == *"process $holder (python3), holds dpkg's lock"* && ! -s $calls ]] ||
  fail "installing while dpkg is locked: status $status, error '$err', calls $(cat "$calls")"
# Without --no-install the packages are named before apt-get installs them.
export MISSING="wine"
run run-fidelity --font "$tmp/font.ttf"
[[ $err == *"installing 1 Debian package(s) with apt-get"*": wine"* ]] ||
  fail "run-fidelity does not name what it installs: $err"
[[ $(head -1 "$calls") == *"apt-get update"* && $(sed -n 2p "$calls") == *"install -y --no-install-recommends wine" ]] ||
  fail "run-fidelity installed: $(cat "$calls")"
run install-deps --dry-run
[[ $status -eq 0 && $out == "" ]] || fail "install-deps --dry-run without --wine: '$out'"
run install-deps --wine --dry-run
[[ $status -eq 0 && $out == wine && ! -s $calls ]] || fail "install-deps --wine --dry-run: '$out'"

finish
