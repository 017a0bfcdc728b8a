#!/usr/bin/env bash
# Keys sent with no pause between them reach the document in the order they were typed: text, then
# Backspace and Enter, then Ctrl+S, even when one frame reads them all. The first keys go out as
# soon as the window shows.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
printf 'tail\n' >"$dir/doc.txt"
"$program" --new-instance "$dir/doc.txt" &
app=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Penwright$' | head -n 1)
xdotool windowfocus --sync "$win"
xdotool key --delay 0 a b c x BackSpace Return d e f ctrl+s
expect_file "$dir/doc.txt" 'abc\ndeftail\n'
rounds=
for round in 1 2 3 4 5; do
  xdotool key --delay 0 r "$round" ctrl+s
  rounds+="r$round"
  expect_file "$dir/doc.txt" "abc\\ndef${rounds}tail\\n"
done
stop_app "$app"
app=
