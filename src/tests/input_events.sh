#!/usr/bin/env bash
# Typed text and the clipboard chord as the toolkit layer reports them: the text events of a, é and
# €, and Ctrl+C followed by its copy request; then the window closes with status 0.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT

export PENWRIGHT_DEBUG_EVENTS="$dir/events"
start_xvfb

start_app
# xdotool binds a spare key to each character missing from the keymap and unbinds it after the
# delay; a loaded program that reads the key after that finds nothing, so the delay is generous.
xdotool type --delay 400 'aé€'
xdotool key ctrl+c
for _ in $(seq 50); do grep -q '^copy$' "$dir/events" 2>/dev/null && break; sleep 0.1; done
# The text went into the untitled document; undone, it closes without asking.
xdotool key --delay 50 ctrl+z ctrl+z ctrl+z
sleep 0.3
stop_app "$app"
app=

got=$(grep -E '^(text|copy|key (A|C) )' "$dir/events")
expected=$(printf '%s\n' 'key A [A] down' 'text "a"' 'key A [A] up' 'text "é"' 'text "€"' 'key C [C] down ctrl' 'copy' 'key C [C] up')
[ "$got" = "$expected" ] || { echo "events were:" >&2; cat "$dir/events" >&2; exit 1; }
