#!/usr/bin/env bash
# Why a document is read-only decides what lifts it: a Shift_JIS file opened lossily in Windows-1252 is
# read-only until View As reads it as Shift_JIS, then takes typing and saves; a binary file in the hex
# view shows no "Read Only" (its bytes are edited and saved) until Edit > Read Only is chosen. Every
# result is checked on disk. Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"

# The right-hand part of the status bar, where "Read Only" shows.
status_right() { import -window "$win" -crop 400x20+0+738 "$1"; }

# "、abc": 0x81 is no character in Windows-1252.
printf '[files]\nfallback_encoding = "WIN-1252"\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
printf '\201\101abc\n' >"$dir/j.txt"
start_app "$dir/j.txt"
type_text 'R'
press ctrl+s
expect_file "$dir/j.txt" '\201\101abc\n'
# View > View As (File Encoding) > East Asian > Japanese Shift_JIS, by mouse.
click_at 216 12
click_at 285 645
send mousemove 500 645
send mousemove 530 689
send click 1
send mousemove 700 689
send mousemove 734 114
send click 1
shot view-as-shift-jis
type_text 'Z'
press ctrl+s
expect_file "$dir/j.txt" 'Z\201\101abc\n'
quit_app

printf '[files]\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
printf 'AB\000CD' >"$dir/bin.dat"
start_app "$dir/bin.dat"
status_right "$dir/hex.png"
shot binary-in-hex-view
# Edit > Read Only, by mouse, shows a check for the guarded text: off, then on again, and now the
# status bar says so.
click_at 62 12
shot edit-menu-hex
click_at 98 497
click_at 62 12
click_at 98 497
status_right "$dir/user.png"
shot binary-made-read-only
! same_pixels "$dir/hex.png" "$dir/user.png" || { echo "Read Only was already shown for the binary file" >&2; exit 1; }
click_at 62 12
click_at 98 497
# The bytes stay editable: two spaces inserted at the hex caret, saved.
press ctrl+shift+d
press ctrl+a
type_text '2'
press Return
press ctrl+s
expect_file "$dir/bin.dat" '  AB\000CD'
quit_app
