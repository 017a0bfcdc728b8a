#!/usr/bin/env bash
# Editing a real file in the real window: caret keys, selections, Backspace and Enter, Ctrl+S; then a
# double-click selects a word and typing replaces it.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
printf 'alpha beta\ngamma\n' >"$dir/doc.txt"
start_app "$dir/doc.txt"

keys() { xdotool key --delay 60 "$@"; }
keys Right Right Right Right Right shift+Right shift+Right shift+Right shift+Right shift+Right
xdotool type --delay 60 '!'
keys Down Return
xdotool type --delay 60 'zz'
keys BackSpace shift+Left
xdotool type --delay 60 'Q'
keys Up
xdotool type --delay 60 '-'
keys ctrl+s
printf 'alpha!\ng-amma\nQ\n' >"$dir/expected"
shot editor-typed
wait_for_bytes "$dir/doc.txt" "$dir/expected"

# "alpha" starts the first line, at the left of the text area.
xdotool mousemove --window "$win" 68 100 click --repeat 2 --delay 80 1
sleep 0.3
xdotool type --delay 60 'omega'
keys ctrl+s
printf 'omega!\ng-amma\nQ\n' >"$dir/expected"
shot editor-word
wait_for_bytes "$dir/doc.txt" "$dir/expected"
stop_app "$app"
app=
