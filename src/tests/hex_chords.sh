#!/usr/bin/env bash
# The hex view's chords reach its byte history as Edit > Undo and Redo do: a byte typed, Ctrl+Z and
# Ctrl+S save the file as it was; Ctrl+Shift+Z and Ctrl+S save the byte again; Ctrl+A and Ctrl+C put
# every byte on the clipboard as hex. Each save is compared with cmp. Screenshots go to
# $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
mkdir -p "$PENWRIGHT_CONFIG_DIR"

printf 'ab\000cd' >"$dir/b.bin"
cp "$dir/b.bin" "$dir/original"
printf 'Ab\000cd' >"$dir/typed"
start_app "$dir/b.bin"
# A save is done in the frame that reads Ctrl+S: the file is compared once that frame is drawn.
saved_as() {
  press ctrl+s
  cmp -s "$dir/b.bin" "$dir/$1" || fail "after $2 the file holds:$(od -An -c "$dir/b.bin")"
}
# The digits 4 and 1 over the first byte, in the hex pane that has the keyboard.
type_text 41
saved_as typed "typing 41"
press ctrl+z
shot hex-undone
saved_as original "Ctrl+Z"
press ctrl+shift+z
saved_as typed "Ctrl+Shift+Z"
press ctrl+a ctrl+c
copied=$(timeout 5 xclip -o -selection clipboard)
[ "$copied" = '41 62 00 63 64' ] || fail "Ctrl+A and Ctrl+C copied: $copied"
shot hex-all-copied
stop_app "$app"
app=
