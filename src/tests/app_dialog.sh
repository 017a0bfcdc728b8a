#!/usr/bin/env bash
# The real zenity Open dialog: the window goes on with its frames while the dialog shows (an outside
# change of an open file is noticed and its banner drawn), and the chosen file opens in a tab.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
command -v zenity >/dev/null || { echo "zenity is not installed" >&2; exit 1; }
start_xvfb
printf 'watched\n' >"$dir/watched.txt"
printf 'chosen\n' >"$dir/chosen.txt"
start_app "$dir/watched.txt"

press ctrl+o
dialog=$(timeout 20 xdotool search --sync --name '^Open$' | head -n 1)
# Out of the way (there is no window manager), so that the window's own pixels can be compared.
xdotool windowmove --sync "$dialog" 0 780
# The banner row under the tabs, where the outside change is reported.
banner=(1120 36 0 92)
region "$dir/banner.rgb" "${banner[@]}"
region "$dir/tabs.rgb" 1120 24 0 66
printf 'changed outside\n' >"$dir/watched.txt"
await_change "$dir/banner.rgb" "${banner[@]}"
shot dialog-open

# Type the path into the chooser's location field and accept it.
xdotool windowfocus --sync "$dialog"
xdotool key --delay 80 ctrl+l
xdotool type --delay 30 "$dir/chosen.txt"
# The chooser ignores Return until it has read the typed folder, which it does in the background.
for _ in $(seq 50); do
  xdotool search --name '^Open$' >/dev/null 2>&1 || break
  xdotool key Return
  sleep 0.2
done
! xdotool search --name '^Open$' >/dev/null 2>&1 || fail "the Open dialog did not close"
# The chosen file's tab shows before it takes the keys.
await_change "$dir/tabs.rgb" 1120 24 0 66
xdotool windowfocus --sync "$win"
enter 'X'
press ctrl+s
printf 'Xchosen\n' >"$dir/expected"
shot dialog-chosen
wait_for_bytes "$dir/chosen.txt" "$dir/expected"
kill -KILL "$app"
wait "$app" 2>/dev/null || true
app=
