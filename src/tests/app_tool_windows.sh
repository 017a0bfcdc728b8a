#!/usr/bin/env bash
# The Number Converter in the window: the selected «0xff» goes in, Insert on the Binary row
# replaces it, Copy on the Octal row reaches the clipboard. The UUID Generator: Insert twice with
# Upper case ticked between gives two different UUIDs, the second in upper case, and the choice is
# kept in automation.json. Then by keyboard alone: the bound key opens it, Tab reaches Upper case
# (Space unticks it) and then Insert, and Enter inserts a lower-case UUID.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
source "$(dirname "$0")/settled_input.sh"
# Waits up to ten seconds for the saved file to reach SIZE bytes: await_size FILE SIZE
await_size() {
  for _ in $(seq 100); do [ "$(stat -c %s "$1")" -ge "$2" ] && return 0; pause 0.1; done
  fail "$1 holds $(stat -c %s "$1") bytes, not $2"
}
write_shortcuts tools.number-converter Ctrl+Alt+1 tools.uuid-generator Ctrl+Alt+2

printf '0xff\n' >"$dir/a.txt"
start_app "$dir/a.txt"
press shift+End
press ctrl+alt+1  # apart: in one frame the command could come before the selection
shot converter
click_word Insert 4  # the Binary row
click_word Copy 3    # the Octal row
[ "$(xclip -o -selection clipboard)" = 377 ] || fail "Copy on the Octal row gave $(xclip -o -selection clipboard)"
shot converter-used
press ctrl+s
expect_file "$dir/a.txt" '11111111\n' || fail "Insert on the Binary row did not replace the selection"
quit_app

printf '' >"$dir/u.txt"
start_app "$dir/u.txt"
press ctrl+alt+2
shot uuid
# Tesseract reads none of the three buttons under the check box (the white label of the accent
# Insert least of all): Insert is found from the check box's label.
click_from Upper 108 40
click_word Upper
click_from Upper 108 40
shot uuid-used
press Escape ctrl+s
await_size "$dir/u.txt" 72
python3 - "$dir/u.txt" "$conf/automation.json" <<'PY' || fail "the UUIDs are wrong: $(cat "$dir/u.txt")"
import json, re, sys, uuid
text = open(sys.argv[1]).read()
first, second = text[:36], text[36:]
assert re.fullmatch(r"[0-9a-f-]{36}", first) and re.fullmatch(r"[0-9A-F-]{36}", second), text
assert uuid.UUID(first).version == 4 and uuid.UUID(second).version == 4
assert first.upper() != second
assert json.load(open(sys.argv[2]))["uuid_upper"] is True
PY
quit_app

printf '' >"$dir/k.txt"
start_app "$dir/k.txt"
press ctrl+alt+2
press Tab space
press Tab Tab Tab  # Generate, Copy, Insert
shot uuid-keyboard  # the highlight is on Insert
press Return
press Escape ctrl+s
await_size "$dir/k.txt" 36
python3 - "$dir/k.txt" "$conf/automation.json" <<'PY' || fail "Tab, Space and Enter did not insert a lower-case UUID: $(cat "$dir/k.txt")"
import json, re, sys, uuid
text = open(sys.argv[1]).read()
assert re.fullmatch(r"[0-9a-f-]{36}", text) and uuid.UUID(text).version == 4, text
assert json.load(open(sys.argv[2]))["uuid_upper"] is False
PY
quit_app
