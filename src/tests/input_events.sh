#!/usr/bin/env bash
# Typed text and the clipboard chord as the toolkit layer reports them: the text events of a, é and
# €, and Ctrl+C followed by its copy request; then the window closes with status 0.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb

start_app
enter 'aé€'
press ctrl+c
grep -qx copy "$PENWRIGHT_DEBUG_EVENTS" || fail "Ctrl+C made no copy request"
# The text went into the untitled document; undone, it closes without asking.
press ctrl+z ctrl+z ctrl+z
stop_app "$app"
app=

got=$(grep -E '^(text|copy|key (A|C) )' "$PENWRIGHT_DEBUG_EVENTS")
expected=$(printf '%s\n' 'key A [A] down' 'text "a"' 'key A [A] up' 'text "é"' 'text "€"' 'key C [C] down ctrl' 'copy' 'key C [C] up')
[ "$got" = "$expected" ] || { echo "events were:" >&2; cat "$PENWRIGHT_DEBUG_EVENTS" >&2; exit 1; }
