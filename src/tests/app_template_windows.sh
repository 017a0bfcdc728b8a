#!/usr/bin/env bash
# The Templates window and the ways in to a saved template: Create Template, a name and a body,
# Save writes templates.json; then Alt+0, Edit › Insert Template › Named Templates and the Insert
# Template window (a filter, then Enter) each insert it.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
write_shortcuts tools.display-modify-templates Ctrl+Alt+3 edit.insert-template.named-templates Ctrl+Alt+4

printf '' >"$dir/a.txt"
start_app "$dir/a.txt"
press ctrl+alt+3
shot templates
click_word Create
# The new template's name takes the keys at once, its text selected; Tab goes on to Applies to,
# then to the body.
type_text 'Greeting'
press Tab Tab
type_text 'Hello'
shot templates-edited
click_from Add -10 37  # Save, under Add Slot
eventually test -s "$conf/templates.json" || fail "Save wrote no templates.json"
python3 - "$conf/templates.json" <<'PY' || fail "templates.json does not hold the template: $(cat "$conf/templates.json")"
import json, sys
slots = json.load(open(sys.argv[1]))["slots"]
assert slots[0]["name"] == "Greeting" and slots[0]["body"] == "Hello", slots[0]
PY

press alt+0
click_word Edit
click_word Template  # the Insert Template row
click_word Named
shot named-templates
click_word Greeting
press ctrl+alt+4
type_text 'gree'
shot insert-template
press Return
press ctrl+s
expect_file "$dir/a.txt" 'HelloHelloHello' || fail "the three ways in did not insert the template"
quit_app
