#!/usr/bin/env bash
# Runs from the automation bars in the window: the running indicator's Stop ends a looping script and
# the text has the keys again; the toolbar's "▶ Play" plays the last macro; a tool that asks first
# shows "Run Marker?" and Run runs it. The toolbar and the lists panel, with every group and section
# and the indicator, are shot in Charcoal and Modern Light.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
mkdir -p "$conf"

# Every toolbar group and list section, a tool that asks before it runs, a last macro for "▶ Play", a
# template for every document, and a script that never ends.
cat >"$conf/automation.json" <<JSON
{"version": 1, "tb_macros": true, "tb_scripting": true, "tb_tools": true, "tb_user_tools": true,
 "script_list": true, "macro_list": true, "template_list": true, "last_macro": "Greet",
 "scripts": {"scripts": [{"path": "$dir/loop.js", "label": "Loop"}]},
 "tools": {"tools": [{"name": "Marker", "command": "touch", "args": "$dir/ran", "prompt_before": true}]}}
JSON
cat >"$conf/macros.json" <<'JSON'
{"format": "penwright-macros", "version": 1, "macros": [{"name": "Greet", "source": "\"hi \"\n"}]}
JSON
cat >"$conf/templates.json" <<'JSON'
{"format": "penwright-templates", "version": 1, "slots": [{"name": "Sign", "scope": {"kind": "global"}, "body": "Regards"}]}
JSON
echo 'while (true) {}' >"$dir/loop.js"
printf 'end\n' >"$dir/a.txt"
for theme in Dark Light; do
  printf '[appearance]\ntheme = "%s"\n' "$theme" >"$conf/config.toml"
  start_app -s "$dir/loop.js" "$dir/a.txt"
  on_screen Running
  shot "automation-bars-$theme"
  [ "$theme" = Light ] || quit_app
done

# The indicator's Stop, right of its "Running script loop.js". The text has the keys again once the
# indicator is gone.
click_from Running 119 0
off_screen Running || fail "the indicator stayed after Stop"
type_text 'typed '
click_word Play  # "▶ Play", the first Play from the top
click_word Marker
click_from 'Marker?' -27 64  # Run, under the title "Run Marker?"; its white label reads badly
eventually test -e "$dir/ran" || fail "Run did not run the tool"
press ctrl+s
expect_file "$dir/a.txt" 'typed hi end\n' || fail "the typing and the played macro did not land"
quit_app

# The same Stop by keyboard alone: Tab past the replace bar's last control (Replace All) reaches it, Enter presses
# it, and the keyboard goes on round the bar's ring to Find; Escape gives the text the keys again.
printf 'b\n' >"$dir/b.txt"
start_app -s "$dir/loop.js" "$dir/b.txt"
on_screen Running
press ctrl+h
press Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
shot stop-by-keyboard
press Return
off_screen Running || fail "Enter on the indicator's Stop left it running"
type_text 'q'
press Escape
type_text 'k'
press ctrl+s
expect_file "$dir/b.txt" 'kb\n' || fail "a key typed after Stop reached the text, or Escape did not return it there"
quit_app
