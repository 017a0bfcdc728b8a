#!/usr/bin/env bash
# Text typed at once after a chord that opens a field reaches that field, every character in order and
# none in the document, however busy the machine: Go To, Quick Find, the find bar, the replace bar, a
# prompt (Insert/Fill Columns) and a project window (Add To Project, New Folder), each ROUNDS times (20 unless PENWRIGHT_FIELD_ROUNDS says). Each round goes out in one burst, with
# 10 ms between characters, and ends with a mark typed into the text where the field sent the caret;
# the saved file shows where every key went. So do the keyboard routes that type nothing: F10 and a
# menu's letter (the nine titles in turn), and 15 Tabs round the find or the replace bar.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
rounds=${PENWRIGHT_FIELD_ROUNDS:-20}
write_shortcuts project.new-project-workspace Ctrl+Alt+1 project.add-to-project.new-folder Ctrl+Alt+5 \
  column.insert-fill-columns Ctrl+Alt+6
lines=()
for i in $(seq 1 120); do lines+=("L$i x${i}y"); done
printf '%s\n' "${lines[@]}" >"$dir/a.txt"
start_app "$dir/a.txt"
# A project in the file's folder, for the project window's rounds.
project=$dir/Demo.zevararuzovar
press ctrl+alt+1
press ctrl+a
type_text Demo
press Return
json_check "$project" "d['name'] == 'Demo'" || fail "New Project wrote no project"
# The file as it is to be: each line of the array, then the unended last line.
last=
expect_lines() {
  printf '%s\n' "${lines[@]}" >"$dir/expected"
  printf '%s' "$last" >>"$dir/expected"
  for _ in $(seq 300); do cmp -s "$dir/expected" "$dir/a.txt" && return 0; sleep 0.1; done
  diff "$dir/expected" "$dir/a.txt" >&2 || true
  echo "the round's events and frames:" >&2
  tail -n +"$from" "$PENWRIGHT_DEBUG_FRAMES" | grep -v '^pointer' >&2
  fail "round $r: keys went astray"
}
burst() { xdotool type --delay 10 "$1"; }
# chord, then the line number typed into Go To, Enter, and the mark at the line's start.
goto_round() {
  xdotool key ctrl+g; burst "$1"; xdotool key Return; burst "$2"; xdotool key ctrl+s
  lines[$1 - 1]="$2${lines[$1 - 1]}"
}
# chord, then the line's unique word typed into the find field, Enter, Escape, and the mark typed
# over the match the search selected.
find_round() {
  xdotool key "$1"; burst "x${2}y"; xdotool key Return Escape; burst "$3"; xdotool key ctrl+s
  lines[$2 - 1]="L$2 $3"
}
# To the file's end, the chord, then the text typed into the prompt's field and Enter, which inserts it
# at the caret's column of the last line.
column_round() {
  xdotool key ctrl+End ctrl+alt+6; burst "$1"; xdotool key Return ctrl+s
  last+=$1
}
# chord, then the name typed into Add Folder's field and Enter, which adds a group of that name.
folder_round() {
  xdotool key ctrl+alt+5; burst "$1"; xdotool key Return
  groups+=("$1")
  json_check "$project" "[m['name'] for m in d['members'] if m['kind'] == 'group'] == $(printf "'%s', " "${groups[@]}" | sed 's/^/[/; s/, $/]/')" \
    || fail "round $r: the group is not named $1"
}
# F10, a title's letter and Escape: the menu opens and closes, nothing reaches the text, and the mark
# typed after it lands at the file's end.
menu_round() {
  xdotool key --delay 10 F10 "$1" Escape; xdotool key ctrl+End; burst "$2"; xdotool key ctrl+s
  last+=$2
}
# The find or the replace bar's chord, 15 Tabs round the bar and Escape, then the mark at the file's end.
tab_round() {
  xdotool key "$1"; xdotool key --delay 10 $(printf 'Tab %.0s' $(seq 15)) Escape
  xdotool key ctrl+End; burst "$2"; xdotool key ctrl+s
  last+=$2
}
titles=(f e s p v o c t h)
groups=()
n=0
from=1
mark() { from=$(($(log_lines) + 1)); }
for r in $(seq 1 "$rounds"); do
  mark; n=$((n + 1)); goto_round "$n" "g$r."; expect_lines
  mark; n=$((n + 1)); find_round ctrl+f "$n" "f$r."; expect_lines
  mark; n=$((n + 1)); find_round alt+F3 "$n" "a$r."; expect_lines
  mark; n=$((n + 1)); find_round ctrl+h "$n" "h$r."; expect_lines
  mark; column_round "c$r."; expect_lines
  mark; folder_round "n$r"; expect_lines
  mark; menu_round "${titles[(r - 1) % 9]}" "m$r."; expect_lines
  mark; tab_round "$( ((r % 2)) && echo ctrl+f || echo ctrl+h)" "t$r."; expect_lines
  # The replace bar stays open for the next round's chords to find it so.
done
stop_app "$app"
app=
