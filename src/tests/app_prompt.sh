#!/usr/bin/env bash
# A CRLF file with a UTF-8 byte-order mark: Enter inserts CRLF and saving keeps the mark. Closing it
# modified asks Unsaved Changes: Escape cancels it (nothing saved), Save saves; Exit then closes. Screenshots of the status bar and the prompt go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
printf '\357\273\277one\r\ntwo\r\n' >"$dir/bom.txt"
cp "$dir/bom.txt" "$dir/original"
start_app "$dir/bom.txt"
shot status-crlf-bom

enter 'x'
press Return ctrl+w
shot unsaved-changes
press Escape
cmp -s "$dir/bom.txt" "$dir/original" || { echo "the cancelled prompt changed the file" >&2; exit 1; }
press ctrl+w
# Enter answers the prompt (Save) and never reaches the editor behind it.
press Return
printf '\357\273\277x\r\none\r\ntwo\r\n' >"$dir/expected"
wait_for_bytes "$dir/bom.txt" "$dir/expected"
# Exit (Ctrl+Q) closes the window as its close button does; nothing is left to ask about.
xdotool key ctrl+q
await_exit "$app"
app=
