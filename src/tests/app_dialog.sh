#!/usr/bin/env bash
# The real zenity Open dialog: the window goes on with its frames while the dialog shows (an outside
# change of an open file is noticed and its banner drawn), and the chosen file opens in a tab.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
command -v zenity >/dev/null || { echo "zenity is not installed" >&2; exit 1; }
start_xvfb
printf 'watched\n' >"$dir/watched.txt"
printf 'chosen\n' >"$dir/chosen.txt"
start_app "$dir/watched.txt"

xdotool key ctrl+o
dialog=$(timeout 20 xdotool search --sync --name '^Open$' | head -n 1)
# Out of the way (there is no window manager), so that the window's own pixels can be compared.
xdotool windowmove --sync "$dialog" 0 780
sleep 1
import -window "$win" "$dir/before.png"
printf 'changed outside\n' >"$dir/watched.txt"
sleep 2.5
import -window "$win" "$dir/after.png"
shot dialog-open
differ=$(compare -metric AE "$dir/before.png" "$dir/after.png" null: 2>&1 || true)
[ "${differ%% *}" -gt 0 ] || { echo "the window drew nothing new while the dialog showed" >&2; exit 1; }

# Type the path into the chooser's location field and accept it.
xdotool windowfocus --sync "$dialog"
xdotool key --delay 80 ctrl+l
xdotool type --delay 30 "$dir/chosen.txt"
sleep 0.5
xdotool key Return
for _ in $(seq 50); do xdotool search --name '^Open$' >/dev/null 2>&1 || break; sleep 0.1; done
xdotool windowfocus --sync "$win"
sleep 0.5
xdotool type --delay 60 'X'
xdotool key ctrl+s
printf 'Xchosen\n' >"$dir/expected"
shot dialog-chosen
wait_for_bytes "$dir/chosen.txt" "$dir/expected"
kill -KILL "$app"
wait "$app" 2>/dev/null || true
app=
