#!/usr/bin/env bash
# The macro commands in the window: Quick Record and Stop Recording store the typed steps in
# macros.json, Ctrl+M plays them again, Save All and Load go through the file chooser, and a list
# switch reaches automation.json at once.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
write_shortcuts tools.macro.quick-record Ctrl+Alt+1 tools.macro.stop-recording Ctrl+Alt+2 tools.macro.save-all Ctrl+Alt+3 \
  tools.macro.load Ctrl+Alt+4 view.toolbars-windows.macro-list Ctrl+Alt+5
printf '{"version": 1, "show_post_record": false}' >"$conf/automation.json"
fake_chooser
printf 'abcdef\n' >"$dir/a.txt"
PATH="$dir/bin:$PATH" start_app "$dir/a.txt"
# Ctrl+M's macro runs beside the frames; once it has ended the status bar says "Played ..." for a
# while, and the caret stands after its last step (LINE and COLUMN): played LINE COLUMN.
status_text() { import -window "$win" -crop 1120x22+0+738 -resize 200% "$dir/status.png"; tesseract "$dir/status.png" - 2>/dev/null; }
played() { grep -qE "Played|Ln ?$1, ?Col ?$2\b" <<<"$(status_text)"; }

# Quick Record: typing, a Shift+Right run over "ab" and a letter typed over it; Ctrl+Alt+2 stores the macro.
press ctrl+alt+1
type_text 'xy'
press shift+Right shift+Right
type_text Z
press ctrl+alt+2
json_check "$conf/macros.json" \
  "[(m['name'], m['source']) for m in d['macros']] == [('Quick Macro', '\"xy\"\nStartSelect\nKey Right\nKey Right\nEndSelect\n\"Z\"\n')]" \
  || fail "macros.json does not hold the recorded steps"
shot macro-recorded

# Ctrl+M plays it again from the caret after the Z.
press ctrl+m
eventually played 1 7 || fail "the recorded macro did not play: $(status_text)"
press ctrl+s
expect_file "$dir/a.txt" 'xyZxyZef\n'

# Save All writes the working copy to the chosen file and remembers it.
echo "$dir/saved.json" >"$dir/answer"
press ctrl+alt+3
wait_for_bytes "$dir/saved.json" "$conf/macros.json" || fail "Save All did not write the working copy"
json_check "$conf/automation.json" "d['macro_file'] == '$dir/saved.json' and d['macros_dirty'] is False" \
  || fail "automation.json does not name the saved collection"

# Load replaces the macros; Ctrl+M then plays the collection's last macro.
cat >"$dir/other.json" <<'JSON'
{"format": "penwright-macros", "version": 1, "macros": [
  {"name": "First", "source": "\"[first]\"\n"},
  {"name": "Last", "source": "Key Ctrl+End\n\"[last]\"\n"}]}
JSON
echo "$dir/other.json" >"$dir/answer"
press ctrl+alt+4
json_check "$conf/macros.json" "[m['name'] for m in d['macros']] == ['First', 'Last']" \
  || fail "Load did not replace the macros"
json_check "$conf/automation.json" "d['macro_file'] == '$dir/other.json'" || fail "Load did not set macro_file"
press ctrl+m
eventually played 2 7 || fail "the loaded macro did not play: $(status_text)"
press ctrl+s
expect_file "$dir/a.txt" 'xyZxyZef\n[last]'
shot macro-loaded

# The macro list switch is stored at once, and flips back.
press ctrl+alt+5
json_check "$conf/automation.json" "d['macro_list'] is True" || fail "the macro list switch was not stored"
shot macro-list
press ctrl+alt+5
json_check "$conf/automation.json" "d['macro_list'] is False" || fail "the macro list switch did not flip back"
quit_app
