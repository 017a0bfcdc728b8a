#!/usr/bin/env bash
# The Keyboard Shortcuts window in the real window: Edit › Preferences… › Editing › Keyboard
# Shortcuts…, a search, Ctrl+Alt+K captured on To Upper Case's chip while config.toml gives it to
# Duplicate Line, the prompt read back by OCR, Take It by Enter, undo and redo by keys, Summarize…'s
# status text, OK; config.toml read by Python's tomllib, then Ctrl+A, Ctrl+Alt+K, Ctrl+S in the
# editor write "ABC" and the debug log shows that Duplicate Line never ran. With "keys" (in the dark
# theme) everything in the dialog is done by keys alone: Tab to the table, Down, Enter on the chip,
# Shift+Tab round to OK. Screenshots go to $PENWRIGHT_SHOTS when set.
# Usage: app_shortcuts.sh PROGRAM [mouse|keys]
set -euo pipefail
program=$1
mode=${2:-mouse}
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
export PENWRIGHT_DEBUG_LOG="$dir/debug.log"
write_shortcuts edit.duplicate-line Ctrl+Alt+K
[ "$mode" = keys ] && printf '\n[appearance]\ntheme = "Dark"\n' >>"$conf/config.toml"
printf 'abc' >"$dir/text.txt"

start_app "$dir/text.txt"
# Edit › Preferences…, its Editing page and Keyboard Shortcuts…: Settings' page list takes no keys.
click_at 62 12
click_at 108 668
click_at 274 243
click_at 450 400
shot "shortcuts-opened-$mode"
# The search field has the keyboard.
type_text upper
if [ "$mode" = keys ]; then
  # On past the search-by-key toggle to the table, whose Down selects To Upper Case and whose Enter
  # captures in place of its focused chip.
  press Tab Tab Down Return
else
  click_at 563 190
fi
press ctrl+alt+k
shot "shortcuts-prompt-$mode"
# The bars under the table alone: a whole dark screen reads badly.
prompt_names() {
  import -window root -crop 900x60+110+590 -resize 300% "$dir/prompt.png"
  tesseract "$dir/prompt.png" - 2>/dev/null | grep -q "$1"
}
eventually prompt_names "used by Duplicate Line" || fail "the prompt does not name Duplicate Line"
press Return
press ctrl+z ctrl+shift+z
if [ "$mode" = keys ]; then
  # The answer left the keyboard on the table: back past the toggle, the search, "Filter:" and "Show:",
  # round to OK.
  press shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
  shot shortcuts-ok-keys
  press Return
else
  click_at 350 659
  shot shortcuts-summarize
  # The program's record of the status message: it goes after a few seconds, which a busy machine
  # can spend before a screen read.
  summarized() { grep -q '^status .*summaries of shortcut sets are not available' "$PENWRIGHT_DEBUG_LOG"; }
  eventually summarized || fail "Summarize... showed no status text"
  click_at 982 659
fi
# The settings are written shortly after the change.
overrides_saved() {
  python3 - "$conf/config.toml" <<'PY'
import sys, tomllib
rows = {r["command"]: r["keys"] for r in tomllib.load(open(sys.argv[1], "rb"))["shortcuts"]}
sys.exit(0 if rows == {"edit.duplicate-line": [], "format.to-upper-case": ["Ctrl+Alt+K"]} else 1)
PY
}
eventually overrides_saved || fail "config.toml does not hold the new shortcuts"
click_at 902 151
click_at 500 300
press ctrl+a ctrl+alt+k ctrl+s
expect_file "$dir/text.txt" 'ABC'
grep -q 'command format.to-upper-case' "$PENWRIGHT_DEBUG_LOG" || fail "To Upper Case did not run"
! grep -q 'command edit.duplicate-line' "$PENWRIGHT_DEBUG_LOG" || fail "Duplicate Line ran"
stop_app "$app"
