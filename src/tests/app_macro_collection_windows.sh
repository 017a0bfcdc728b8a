#!/usr/bin/env bash
# The hook and collection windows in the window: Macros for File Load and Save, a macro picked for
# saves and OK write the save hook to automation.json; Unsaved Macros, Discard Changes and Load
# (through the file chooser) replace the working copy in macros.json.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
write_shortcuts tools.macro.set-macro-for-file-load-save Ctrl+Alt+4 tools.macro.load Ctrl+Alt+5
printf '{"version": 1, "macros_dirty": true}' >"$conf/automation.json"
cat >"$conf/macros.json" <<'JSON'
{"format": "penwright-macros", "version": 1, "macros": [{"name": "Greet", "source": "\"hi \"\n"}]}
JSON
cat >"$dir/other.json" <<'JSON'
{"format": "penwright-macros", "version": 1, "macros": [{"name": "First", "source": "\"1\"\n"}]}
JSON
fake_chooser
echo "$dir/other.json" >"$dir/answer"
printf 'end\n' >"$dir/a.txt"
PATH="$dir/bin:$PATH" start_app "$dir/a.txt"

press ctrl+alt+4
# Tesseract reads "After" best: the picker and OK are found from it.
click_from After 214 29  # the "Before a file is saved" picker, under the "After a file opens" one
shot hooks-picker
click_from After 129 74  # Greet, the list's second row
shot hooks-window
click_from After 5 107  # OK
json_check "$conf/automation.json" "d.get('save_hook') == 'Greet' and d.get('load_hook') is None" \
  || fail "OK did not write the save hook"

press ctrl+alt+5
shot unsaved-macros
click_word Discard
json_check "$conf/macros.json" "[m['name'] for m in d['macros']] == ['First']" || fail "Load did not replace the working copy"
[ "$(wc -l <"$dir/calls")" = 1 ] || fail "the chooser was asked $(wc -l <"$dir/calls") times"
quit_app
