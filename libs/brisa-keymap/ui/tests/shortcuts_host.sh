#!/bin/bash
# The shortcuts window with a set store and the keyboard view, used by mouse (dark) or by the
# keyboard alone (light): Ctrl recolours K; K gets Tab 9 with Ctrl held on by its toggle, taking it
# from its holders; a new set "Mine"; its JSON export read back as "Again", whose export holds the
# same overrides; OK writes the store.
# Usage: shortcuts_host.sh HOST_PROGRAM mouse|keyboard (dark by mouse, light by keyboard)
set -euo pipefail
host=$1
mode=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../../src/tests/xvfb_env.sh"
source "$here/../../../../src/tests/settled_input.sh"
begin_window_test

out="$dir/out"
widgets="$out/widgets.tsv"
has_widget() { grep -q "^$1"$'\t' "$widgets" 2>/dev/null; }
label_of() { awk -F'\t' -v id="$1" '$1 == id { print $6; exit }' "$widgets"; }
label_is() { [ "$(label_of "$1")" = "$2" ]; }
label_starts() { [[ "$(label_of "$1")" == "$2"* ]]; }
centre_of() { awk -F'\t' -v id="$1" '$1 == id { printf "%d %d\n", ($2 + $4) / 2, ($3 + $5) / 2; exit }' "$widgets"; }
row_of() { awk -F'\t' -v label="$1" '$1 ~ /^shortcuts\.row\./ && $6 == label { print $1; exit }' "$widgets"; }
# The command row whose box holds the point: row_at X Y.
row_at() { awk -F'\t' -v x="$1" -v y="$2" '$1 ~ /^shortcuts\.row\./ && $2 <= x && x <= $4 && $3 <= y && y <= $5 { print $1; exit }' "$widgets"; }
# The label of the topmost command row.
first_row() { awk -F'\t' '$1 ~ /^shortcuts\.row\./ && (!n || $3 < y) { y = $3; l = $6; n = 1 } END { print l }' "$widgets"; }
focus_box() { awk -F'\t' '$1 == "focus" { print $2, $3, $4, $5; exit }' "$widgets"; }
# The keyboard is on the widget: the focus rectangle lies within the widget's box; with "holds", on
# what holds it (the table around a row): the widget's box lies within the focus rectangle.
# One awk, not a Python start: the moves below look hundreds of times.
focus_on() {
  awk -F'\t' -v id="$1" -v holds="${2:-}" '
    $1 == "focus" && !seen_f { for (i = 2; i <= 5; i++) f[i] = $i; seen_f = 1 }
    $1 == id && !seen_w { for (i = 2; i <= 5; i++) w[i] = $i; seen_w = 1 }
    END {
      if (holds) { for (i = 2; i <= 5; i++) { t = f[i]; f[i] = w[i]; w[i] = t } }
      exit !(seen_f && seen_w && f[2] >= w[2] - 2 && f[3] >= w[3] - 2 && f[4] <= w[4] + 2 && f[5] <= w[5] + 2)
    }' "$widgets" 2>/dev/null
}
focus_holds() { focus_on "$1" holds; }
click_id() {
  eventually has_widget "$1" || fail "no widget $1"
  local x y
  read -r x y < <(centre_of "$1")
  # The pointer arrives a frame before the press, as a hand's does.
  settled xdotool mousemove --window "$win" "$x" "$y"
  ${settle-settled} xdotool click 1
}
# True when the window's last frame is followed by no other at once (the host writes "more" then)
# and holds no input back.
window_settled() { tail -n 1 "$PENWRIGHT_DEBUG_FRAMES" | grep -qx 'frame [0-9]*'; }
# Presses KEY until the keyboard is on the widget, at most COUNT times: move_to ID KEY COUNT.
move_to() {
  for _ in $(seq "$3"); do
    focus_on "$1" && return 0
    settled xdotool key "$2"
    # Until the window has drawn the move's last frame: a move can pass another widget for a frame,
    # and a look then would press once too often.
    eventually window_settled || fail "the window went on drawing after $2"
  done
  focus_on "$1" || fail "$2 does not reach $1"
}
tab_to() { move_to "$1" Tab "${2:-40}"; }
# To a widget of the set bar the short way round: back from the table, on from nowhere or (wrapping)
# from below it.
to_set_bar() {
  local focus_top keyboard_top
  focus_top=$(focus_box | cut -d' ' -f2)
  keyboard_top=$(awk -F'\t' '$1 == "shortcuts.key.Escape" { print $3; exit }' "$widgets")
  if awk -v a="${focus_top:-1e9}" -v b="$keyboard_top" 'BEGIN { exit !(a + 0 < b + 0) }'; then
    move_to "$1" shift+Tab 30
  else
    move_to "$1" Tab 120
  fi
}

start_host() {
  rm -rf "$out"
  mkdir -p "$out"
  "$host" "$out" "$@" &
  app=$!
  eventually has_widget shortcuts.key.K || fail "the host shows no keyboard"
  win=$(eventually xdotool search --onlyvisible --name "^Shortcuts Host$" | head -n 1)
  xdotool windowfocus --sync "$win"
  eventually has_widget focus || fail "nothing holds the keyboard"
}

# The export's overrides as a table of id to key texts, from either of its two forms.
table='(lambda o: {e["command"]: e["keys"] for e in o} if isinstance(o, list) else o)'
check_result() {
  json_check "$out/export-1.json" "d['name'] == 'Mine' and $table(d['overrides'])['edit.cmd-9'] == ['Ctrl+J', 'Ctrl+K'] and $table(d['overrides'])['file.cmd-36'] == []" \
    || fail "the export does not hold the change"
  json_check "$out/export-2.json" "d['name'] == 'Again' and d['overrides'] == json.load(open(sys.argv[1].replace('export-2', 'export-1')))['overrides']" \
    || fail "the imported set's export differs"
  await_exit "$app"
  json_check "$out/store.json" "d['active'] == 'Again' and set(d['custom']) == {'Again', 'Mine'} and d['custom']['Again']['edit.cmd-9'] == ['Ctrl+J', 'Ctrl+K']" \
    || fail "the store was not written"
}

by_mouse() {
  start_host
  eventually label_is shortcuts.key.K "K" || fail "K is used without modifiers"
  xdotool keydown ctrl  # held: no release to settle on
  eventually label_starts shortcuts.key.K "Ctrl+K: Line 5, Select 36, " || fail "held Ctrl does not recolour K: $(label_of shortcuts.key.K)"
  settled xdotool keyup ctrl
  eventually label_is shortcuts.key.K "K" || fail "K stays coloured after Ctrl"
  click_id shortcuts.mod.cmd
  click_id shortcuts.key.K
  # A row takes the first click made right after the search was typed and cleared again.
  click_id shortcuts.search
  enter "Li"
  settled xdotool key BackSpace BackSpace
  ! has_widget shortcuts.new || fail "a command is selected before the click"
  click_id "$(row_of "$(first_row)")"
  eventually has_widget shortcuts.new || fail "the first click after clearing the search selects no row"
  # A click sent with the keys that clear the search, read in one frame on a busy machine, acts on
  # the whole list: it selects the row now under the pointer, not Tab 9 that the search put there.
  click_id shortcuts.search
  enter "Tab 9"
  eventually test "$(first_row)" = "Tab 9" || fail "the search does not show Tab 9 first"
  local x y
  read -r x y < <(centre_of "$(row_of "Tab 9")")
  settled xdotool mousemove --window "$win" "$x" "$y"
  settled xdotool key ctrl+a BackSpace click 1
  eventually test "$(first_row)" != "Tab 9" || fail "the cleared search still shows Tab 9 first"
  local under
  under=$(row_at "$x" "$y")
  [ -n "$under" ] && [ "$under" != "$(row_of "Tab 9")" ] || fail "no other row under the pointer once the search is cleared"
  eventually has_widget "shortcuts.add.${under#shortcuts.row.}" || fail "the click did not select the row under the pointer"
  ! has_widget "shortcuts.add.$(row_of "Tab 9" | sed 's/^shortcuts\.row\.//')" || fail "the click selected Tab 9 of the old search"
  click_id shortcuts.search
  enter "Tab 9"
  # The search leaves Edit's heading and Tab 9 first.
  eventually test "$(first_row)" = "Tab 9" || fail "the search does not show Tab 9 first"
  click_id "$(row_of "Tab 9")"
  click_id shortcuts.assignKey
  click_id shortcuts.conflict.take
  click_id shortcuts.set.new
  eventually has_widget shortcuts.setForm.name || fail "no set form"
  enter "Mine"
  click_id shortcuts.setForm.ok
  eventually label_is shortcuts.set "Set:"
  click_id shortcuts.set.export
  click_id shortcuts.set.export.json
  eventually test -f "$out/export-1.json" || fail "no export"
  cp "$out/export-1.json" "$out/import.json"
  click_id shortcuts.set.import
  eventually has_widget shortcuts.import.name || fail "no import review"
  shot shortcuts_host_review_dark
  click_id shortcuts.import.name
  press ctrl+a
  enter "Again"
  click_id shortcuts.import.ok
  eventually has_widget shortcuts.import.done || fail "the import did not finish"
  click_id shortcuts.import.done
  click_id shortcuts.set.export
  click_id shortcuts.set.export.json
  eventually test -f "$out/export-2.json" || fail "no second export"
  shot shortcuts_host_dark
  settle="" click_id shortcuts.ok  # the program ends: no frame follows
  check_result
}

# Export → Keyboard Shortcuts (JSON), the menu's first entry, from wherever the keyboard is.
export_by_keys() {
  to_set_bar shortcuts.set.export
  press Return
  eventually focus_on shortcuts.set.export.json || fail "the export menu's first entry does not hold the keyboard"
  press Return
}

by_keyboard() {
  start_host --light
  focus_on shortcuts.search || fail "the search field does not hold the keyboard at the start"
  enter "Tab 9"
  # The search leaves Edit's heading and Tab 9 first.
  eventually test "$(first_row)" = "Tab 9" || fail "the search does not show Tab 9 first"
  # Into the table, whose Down selects the first command row.
  for _ in $(seq 10); do focus_holds "$(row_of "Tab 9")" && break; press Tab; done
  focus_holds "$(row_of "Tab 9")" || fail "Tab does not reach the table"
  press Down
  # Back out of the table, so that Tab 9 stays selected, round to the keyboard's K.
  move_to shortcuts.key.K shift+Tab 80
  press space
  # The arrows go by rows: up to the function keys, left to Escape, whose Tab neighbours are the
  # modifier toggles; then right along the top row and on to the key panel.
  press Up Up Up
  move_to shortcuts.key.Escape Left 14
  move_to shortcuts.mod.cmd shift+Tab 4
  press space
  tab_to shortcuts.key.Escape 4
  move_to shortcuts.key.F12 Right 16
  move_to shortcuts.assignKey Right 3
  press space
  eventually focus_on shortcuts.conflict.take || fail "Take It does not hold the keyboard"
  press Return
  # The answer gives the table the keyboard: the set bar is a few steps back.
  to_set_bar shortcuts.set.new
  press Return
  eventually focus_on shortcuts.setForm.name || fail "the set form's name does not hold the keyboard"
  enter "Mine"
  press Return
  export_by_keys
  eventually test -f "$out/export-1.json" || fail "no export"
  cp "$out/export-1.json" "$out/import.json"
  tab_to shortcuts.set.import
  press Return
  eventually has_widget shortcuts.import.name || fail "no import review"
  eventually focus_on shortcuts.import.name || fail "the review's name does not hold the keyboard"
  press ctrl+a
  enter "Again"
  tab_to shortcuts.import.ok
  press Return
  eventually has_widget shortcuts.import.done || fail "the import did not finish"
  eventually focus_on shortcuts.import.done || fail "Done does not hold the keyboard"
  press Return
  export_by_keys
  eventually test -f "$out/export-2.json" || fail "no second export"
  shot shortcuts_host_light
  move_to shortcuts.ok shift+Tab 10  # back from the set bar, round to the last button
  xdotool key Return
  check_result
}

case $mode in
  mouse) by_mouse ;;
  keyboard) by_keyboard ;;
  *) fail "usage: shortcuts_host.sh HOST_PROGRAM mouse|keyboard" ;;
esac
