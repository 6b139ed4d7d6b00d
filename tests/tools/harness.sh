# shellcheck shell=bash disable=SC2034
# Sourced by the tool tests (the repository's folder is $1): a copy of tools/, fonts/ and
# tests/wine/ in a private folder, with stand-ins on PATH that log their calls instead of
# building or installing (cmake, ctest, apt-get, sudo, and wine, wineserver and wineboot, which
# run a program named *.exe directly and log their HOME, XDG_CONFIG_HOME and TMPDIR in
# $tmp/wine-env.log), dpkg-query reporting every package installed except those
# in $MISSING (and those in $PENDING installed with their triggers pending), and a home, data and
# cache folder of its own, so that installing the test font touches nothing of the user's.
set -euo pipefail
repo=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copy=$tmp/repo
mkdir -p "$copy/tests" "$tmp/bin"
cp -r "$repo/tools" "$repo/fonts" "$repo/CMakeLists.txt" "$copy/"
cp -r "$repo/tests/wine" "$copy/tests/"
calls=$tmp/calls.log
for program in cmake ctest apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$program" "$calls" >"$tmp/bin/$program"
done
for program in wine wineserver wineboot; do
  # shellcheck disable=SC2016
  printf '#!/bin/sh\necho "%s $*" >>"%s"\necho "$HOME $XDG_CONFIG_HOME $TMPDIR" >>"%s"\n%s\n' \
    "$program" "$calls" "$tmp/wine-env.log" 'case $1 in *.exe) exec "$@" ;; esac' \
    >"$tmp/bin/$program"
done
cat >"$tmp/bin/dpkg-query" <<'STUB'
#!/bin/bash
package=${!#}
for m in $MISSING; do [[ $m == "$package" ]] && exit 1; done
for m in $PENDING; do [[ $m == "$package" ]] && printf 'install ok triggers-pending' && exit; done
printf 'install ok installed'
STUB
chmod +x "$tmp/bin"/*
export PATH="$tmp/bin:$PATH" MISSING='' PENDING=''
export MORV_DPKG_LOCKS="$tmp/dpkg-lock"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache"
unset FONTCONFIG_FILE FONTCONFIG_PATH
mkdir -p "$HOME"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run TOOL ARGS...: runs tools/TOOL of the copy in $tmp; sets status, out, err; the calls log
# starts empty.
run() {
  local tool=$1
  shift
  : >"$calls"
  status=0
  (cd "$tmp" && "$copy/tools/$tool" "$@") >"$tmp/out" 2>"$tmp/err" || status=$?
  out=$(cat "$tmp/out") err=$(cat "$tmp/err")
}

# finish: the test's verdict.
finish() {
  if ((failures)); then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo PASS
}
