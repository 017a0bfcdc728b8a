#!/usr/bin/env bash
# The menu bar under a real X server: an Alt tap, F10 with the arrows or a title's letter, and mouse clicks open menus
# and choose commands; AltGr on a German layout (typing @ or the AltGr tap alone) never does.
# Screenshots of the open menus are kept in $PENWRIGHT_SHOTS when it is set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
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

press alt
shot alt-tap
press Down
shot file-menu
press Return
expect_commands 'command file.new-file'

press F10 Down Down Return
expect_commands "$(printf '%s\n' 'command file.new-file' 'command file.new-custom')"
# F10 and the title's letter open its menu on its first entry.
press F10 f
shot file-menu-by-f10-f
press Return
expect_commands "$(printf '%s\n' 'command file.new-file' 'command file.new-custom' 'command file.new-file')"

# Mouse: press on the File title, then click its first entry.
click_at 20 13
shot file-by-mouse
click_at 60 48
expect_commands "$(printf '%s\n' 'command file.new-file' 'command file.new-custom' 'command file.new-file' 'command file.new-file')"

# AltGr on a German layout: @ (AltGr+q) and AltGr+f neither open a menu, nor does a lone AltGr tap
# highlight the bar; Return and Down afterwards must choose nothing.
setxkbmap de
press ISO_Level3_Shift+q Return
press ISO_Level3_Shift+f Return
press ISO_Level3_Shift Down Return
shot altgr
expect_commands "$(printf '%s\n' 'command file.new-file' 'command file.new-custom' 'command file.new-file' 'command file.new-file')"
# A real Alt tap still works on that layout.
press alt Down Return
expect_commands "$(printf '%s\n' 'command file.new-file' 'command file.new-custom' 'command file.new-file' 'command file.new-file' 'command file.new-file')"

# The AltGr keys typed into the document; it is not saved, so the window is killed.
kill -KILL "$app"
wait "$app" 2>/dev/null || true
app=
