#!/usr/bin/env bash
# The tool and script windows in the window: a tool inserted, named and saved reaches
# automation.json; a script added through the chooser and run makes its edit and saves it.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
write_shortcuts tools.tool-configuration Ctrl+Alt+6 tools.scripting.scripts Ctrl+Alt+7
fake_chooser
printf 'doc\n' >"$dir/doc.txt"

PATH="$dir/bin:$PATH" start_app "$dir/doc.txt"
press ctrl+alt+6
click_from Tool 11 74  # Insert, from the title: tesseract reads nothing else of the empty window
# The new tool's name takes the keys at once, its text selected.
type_text 'Lister'
shot tool-configuration
click_from Options -217 172  # Save: the word Save read first is the "Save the active file first" box
json_check "$conf/automation.json" "[t['name'] for t in d['tools']['tools']] == ['Lister']" || fail "the tool was not saved"
quit_app

cat >"$dir/edit.js" <<'JS'
const d = editor.activeDocument;
d.top();
d.write("edited ");
editor.save();
JS
echo "$dir/edit.js" >"$dir/answer"
PATH="$dir/bin:$PATH" start_app "$dir/doc.txt"
press ctrl+alt+7
click_from Scripts 4 74  # Add…, from the title: tesseract reads nothing else of the empty window
json_check "$conf/automation.json" "[s['path'] for s in d['scripts']['scripts']] == ['$dir/edit.js']" \
  || fail "Add did not register the script"
shot scripts
click_from Scripts 227 140  # Run, from the title, which tesseract reads best
expect_file "$dir/doc.txt" 'edited doc\n' || fail "the script's edit was not saved"
quit_app
