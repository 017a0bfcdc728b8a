#!/usr/bin/env bash
# Editing a real file in the real window: caret keys, selections, Backspace and Enter, Ctrl+S; then a
# double-click selects a word and typing replaces it.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
printf 'alpha beta\ngamma\n' >"$dir/doc.txt"
start_app "$dir/doc.txt"

press Right Right Right Right Right shift+Right shift+Right shift+Right shift+Right shift+Right
enter '!'
press Down Return
enter 'zz'
press BackSpace shift+Left
enter 'Q'
press Up
enter '-'
press ctrl+s
printf 'alpha!\ng-amma\nQ\n' >"$dir/expected"
shot editor-typed
wait_for_bytes "$dir/doc.txt" "$dir/expected"

# "alpha" starts the first line, at the left of the text area.
settled xdotool mousemove --window "$win" 68 100 click --repeat 2 --delay 80 1
enter 'omega'
press ctrl+s
printf 'omega!\ng-amma\nQ\n' >"$dir/expected"
shot editor-word
wait_for_bytes "$dir/doc.txt" "$dir/expected"
stop_app "$app"
app=
