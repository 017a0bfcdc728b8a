#!/usr/bin/env bash
# Ctrl with digits, punctuation and keypad keys runs its command (or nothing) and never types the
# key into the document, which is checked on disk after a save; on a German layout AltGr+Q still
# types "@". Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"
printf 'x\n' >"$dir/doc.txt"
start_app "$dir/doc.txt"

# Each chord twice where it toggles; Ctrl+0 at the end makes the system clipboard the active one again.
press ctrl+plus ctrl+minus ctrl+equal ctrl+period ctrl+period ctrl+1 ctrl+9 ctrl+0 \
  ctrl+comma ctrl+semicolon ctrl+KP_Add ctrl+KP_Subtract
enter 'y'
press ctrl+s
shot ctrl-chords
printf 'yx\n' >"$dir/expected"
wait_for_bytes "$dir/doc.txt" "$dir/expected"

# The program reads the new keymap before any key sent after it.
if setxkbmap de 2>/dev/null; then
  press ctrl+1 ctrl+0 ctrl+period ctrl+period ISO_Level3_Shift+q ctrl+s
  shot altgr-at
  printf 'y@x\n' >"$dir/expected"
  wait_for_bytes "$dir/doc.txt" "$dir/expected"
fi
stop_app "$app"
app=
