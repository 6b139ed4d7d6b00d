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
