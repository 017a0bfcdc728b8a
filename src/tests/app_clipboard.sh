#!/usr/bin/env bash
# The system clipboard between the window and another X client: Ctrl+A Ctrl+C is read back with
# xclip, and text that xclip holds is pasted with Ctrl+V and saved.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${clip:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
printf 'copy me\nand é €\n' >"$dir/doc.txt"
start_app "$dir/doc.txt"

xdotool key --delay 60 ctrl+a ctrl+c
sleep 0.3
timeout 5 xclip -o -selection clipboard >"$dir/copied"
cmp -s "$dir/doc.txt" "$dir/copied" || { echo "the clipboard held: $(cat "$dir/copied")" >&2; exit 1; }

printf 'pasted ✓' | xclip -i -selection clipboard &
clip=$!
sleep 0.3
xdotool key --delay 60 ctrl+End ctrl+v ctrl+v ctrl+s
printf 'copy me\nand é €\npasted ✓pasted ✓' >"$dir/expected"
shot clipboard-pasted
wait_for_bytes "$dir/doc.txt" "$dir/expected"
stop_app "$app"
app=
