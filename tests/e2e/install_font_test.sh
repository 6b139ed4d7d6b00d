#!/usr/bin/env bash
# fonts/install-font puts the test font where the user's fontconfig finds it: run with a home,
# data and cache folder of its own, it must leave the committed file in the user font folder and
# make "Morvanteline" match itself.
set -euo pipefail
repo="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache"
unset FONTCONFIG_FILE FONTCONFIG_PATH
mkdir -p "$HOME"
"$repo/fonts/install-font"
cmp "$repo/fonts/Morvanteline.ttf" "$XDG_DATA_HOME/fonts/Morvanteline.ttf"
matched="$(fc-match -f '%{family}|%{file}' Morvanteline)"
if [[ "$matched" != "Morvanteline|$XDG_DATA_HOME/fonts/Morvanteline.ttf" ]]; then
  echo "fc-match Morvanteline gave: $matched" >&2
  exit 1
fi

# --remove takes away the installed copy, and fontconfig no longer finds Morvanteline there.
"$repo/fonts/install-font" --remove
if [[ -e "$XDG_DATA_HOME/fonts/Morvanteline.ttf" ]]; then
  echo "--remove left $XDG_DATA_HOME/fonts/Morvanteline.ttf" >&2
  exit 1
fi
if fc-list : family file | grep -F "$XDG_DATA_HOME/fonts/Morvanteline.ttf" >/dev/null; then
  echo "fontconfig still lists the removed font" >&2
  exit 1
fi
# Nothing installed: --remove has nothing to do and succeeds.
"$repo/fonts/install-font" --remove

# A font of the user's under the same file name is not the script's to remove: it stays.
printf 'the user'"'"'s own file\n' >"$XDG_DATA_HOME/fonts/Morvanteline.ttf"
if "$repo/fonts/install-font" --remove 2>/dev/null; then
  echo "--remove succeeded on a file it did not install" >&2
  exit 1
fi
[[ $(cat "$XDG_DATA_HOME/fonts/Morvanteline.ttf") == "the user's own file" ]] || {
  echo "--remove changed a file it did not install" >&2
  exit 1
}
# Nor is it replaced by installing (status 2), unless --force says so.
status=0
"$repo/fonts/install-font" 2>/dev/null || status=$?
if [[ $status -ne 2 || $(cat "$XDG_DATA_HOME/fonts/Morvanteline.ttf") != "the user's own file" ]]
then
  echo "installing over a file of the user's gave status $status or replaced it" >&2
  exit 1
fi
"$repo/fonts/install-font" --force 2>/dev/null
cmp "$repo/fonts/Morvanteline.ttf" "$XDG_DATA_HOME/fonts/Morvanteline.ttf"
[[ $(fc-match -f '%{family}' Morvanteline) == Morvanteline ]] || {
  echo "--force did not make Morvanteline match" >&2
  exit 1
}

# Usage errors: status 2, nothing installed.
rm -f "$XDG_DATA_HOME/fonts/Morvanteline.ttf"
status=0
"$repo/fonts/install-font" --bogus 2>/dev/null || status=$?
if [[ $status -ne 2 || -e "$XDG_DATA_HOME/fonts/Morvanteline.ttf" ]]; then
  echo "an unknown option gave status $status or installed the font" >&2
  exit 1
fi
