#!/usr/bin/env bash
# The Number Converter in the window: the selected «0xff» goes in, Insert on the Binary row
# replaces it, Copy on the Octal row reaches the clipboard.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/ocr_clicks.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
write_shortcuts tools.number-converter Ctrl+Alt+1

printf '0xff\n' >"$dir/a.txt"
start_app "$dir/a.txt"
keys shift+End ctrl+alt+1
shot converter
click_word Insert 4  # the Binary row
click_word Copy 3    # the Octal row
[ "$(xclip -o -selection clipboard)" = 377 ] || fail "Copy on the Octal row gave $(xclip -o -selection clipboard)"
shot converter-used
keys ctrl+s
expect_file "$dir/a.txt" '11111111\n' || fail "Insert on the Binary row did not replace the selection"
quit_app

