#!/usr/bin/env bash
# The macro properties window in the window: renaming the save hook's macro and deleting it reach
# macros.json and automation.json.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
write_shortcuts tools.macro.delete-macro-modify-properties Ctrl+Alt+5
printf '{"version": 1, "save_hook": "Beta", "last_macro": "Beta"}' >"$conf/automation.json"
cat >"$conf/macros.json" <<'JSON'
{"format": "penwright-macros", "version": 1, "macros": [
  {"name": "Alpha", "source": "\"a\"\n"},
  {"name": "Beta", "source": "\"b\"\n"}]}
JSON
printf 'doc\n' >"$dir/doc.txt"
start_app "$dir/doc.txt"

press ctrl+alt+5
click_word Beta
click_right_of Name 90
press ctrl+a
type_text 'Gamma'
# Tesseract reads neither button under the fields: they are found from the title, which it reads best.
click_from Delete 194 140  # Apply
shot properties-renamed
json_check "$conf/macros.json" "[m['name'] for m in d['macros']] == ['Alpha', 'Gamma']" || fail "the rename missed macros.json"
json_check "$conf/automation.json" "d.get('save_hook') == 'Gamma' and d.get('last_macro') == 'Gamma'" \
  || fail "the save hook did not follow the rename"
click_from Delete 271 140  # Delete Macro
json_check "$conf/macros.json" "[m['name'] for m in d['macros']] == ['Alpha']" || fail "Delete Macro missed macros.json"
json_check "$conf/automation.json" "d.get('save_hook') is None" || fail "Delete Macro left the save hook"
quit_app
