#!/usr/bin/env bash
# The menu bar under a real X server: an Alt tap, F10 with the arrows, and mouse clicks open menus
# and choose commands; AltGr on a German layout (typing @ or the AltGr tap alone) never does.
# Screenshots of the open menus are kept in $PENWRIGHT_SHOTS when it is set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT

export PENWRIGHT_DEBUG_LOG="$dir/log"
start_xvfb

start_app

# Waits for the log to hold exactly the expected command lines.
expect_commands() {
  local want=$1 got
  for _ in $(seq 30); do
    got=$(grep '^command ' "$dir/log" 2>/dev/null || true)
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  echo "commands were:" >&2; printf '%s\n' "$got" >&2; exit 1
}

step() { xdotool key --delay 120 "$@"; sleep 0.3; }

step alt
shot alt-tap
step Down
shot file-menu
step Return
expect_commands 'command file.new-file'

step F10 Down Down Return
expect_commands "$(printf '%s\n' 'command file.new-file' 'command file.new-custom')"

# Mouse: press on the File title, then click its first entry.
xdotool mousemove --sync 20 13 click 1
sleep 0.4
shot file-by-mouse
xdotool mousemove --sync 60 48 click 1
expect_commands "$(printf '%s\n' 'command file.new-file' 'command file.new-custom' 'command file.new-file')"

# AltGr on a German layout: @ (AltGr+q) and AltGr+f neither open a menu, nor does a lone AltGr tap
# highlight the bar; Return and Down afterwards must choose nothing.
setxkbmap de
sleep 0.5
step ISO_Level3_Shift+q Return
step ISO_Level3_Shift+f Return
step ISO_Level3_Shift Down Return
shot altgr
sleep 0.5
expect_commands "$(printf '%s\n' 'command file.new-file' 'command file.new-custom' 'command file.new-file')"
# A real Alt tap still works on that layout.
step alt Down Return
expect_commands "$(printf '%s\n' 'command file.new-file' 'command file.new-custom' 'command file.new-file' 'command file.new-file')"

# The AltGr keys typed into the document; it is not saved, so the window is killed.
kill -KILL "$app"
wait "$app" 2>/dev/null || true
app=
