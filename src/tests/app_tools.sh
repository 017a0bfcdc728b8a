#!/usr/bin/env bash
# External tools in the window: Ctrl+Shift+1 and Ctrl+Shift+2 run global tools 1 and 2 on a file
# whose name holds a command substitution, which must stay a name; a flooding tool is stopped with
# its whole process group by Escape during a macro and by closing the window, and the editor's
# memory stays bounded while it floods.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; pkill -KILL -g "${flood_group:-999999999}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf"
cat >"$conf/automation.json" <<'JSON'
{"version": 1, "tools": {"tools": [
  {"name": "Unused", "command": "true"},
  {"name": "Sorted", "command": "sort", "args": "%f", "output": "InsertAtCaret"},
  {"name": "Again", "mode": "Shell", "command": "cat", "args": "%f", "output": "InsertAtCaret"},
  {"name": "Flood", "mode": "Shell", "command": "yes", "args": "flooding the output panel", "output": "OutputWindow"}]}}
JSON
work="$dir/work"
mkdir "$work"
file="$work/notes \$(touch pwned).txt"
printf 'pear\napple\nfig\n' >"$file"

python3 - "$dir" <<'PY'
import sys
original = "pear\napple\nfig\n"
sorted_text = "".join(sorted(original.splitlines(keepends=True)))
first = sorted_text + original  # tool 1's output inserted at the caret
# Tool 2 reads the saved file and inserts it where the first insertion left the caret.
second = sorted_text + first + original
open(sys.argv[1] + "/expected1", "w").write(first)
open(sys.argv[1] + "/expected2", "w").write(second)
PY
# The status bar (the caret's place, the line count) changes once a tool's output is inserted.
status_geometry=1120x22+0+738
start_app "$file"
window_pixels "$status_geometry" "$dir/status.rgb"
press ctrl+shift+1
eventually pixels_changed "$status_geometry" "$dir/status.rgb" || fail "tool 1 inserted nothing"
press ctrl+s
wait_for_bytes "$file" "$dir/expected1" || fail "the file saved after tool 1 is not Python's"
window_pixels "$status_geometry" "$dir/status.rgb"
press ctrl+shift+2
eventually pixels_changed "$status_geometry" "$dir/status.rgb" || fail "tool 2 inserted nothing"
press ctrl+s
wait_for_bytes "$file" "$dir/expected2" || fail "the file saved after tool 2 is not Python's"
[ ! -e "$work/pwned" ] && [ ! -e pwned ] || fail "a file name ran a command"
shot tools-inserted
quit_app

# Flooding during a macro: Escape stops the macro and the tool's whole group.
flood_pids() { pgrep -f -x 'yes flooding the output panel' || true; }
cat >"$dir/spin.json" <<'JSON'
{"format": "penwright-macros", "version": 1, "macros": [{"name": "Spin", "source": "Key Right\nKey Left\n"}]}
JSON
printf 'x\n' >"$dir/flood.txt"
start_app -m "100000000,Spin,$dir/spin.json" "$dir/flood.txt"
press ctrl+shift+3
flooding() { [ -n "$(flood_pids)" ]; }
eventually flooding || fail "the flooding tool did not start"
pid=$(flood_pids | head -n 1)
flood_group=$(ps -o pgid= -p "$pid" | tr -d ' ')
rss() { awk '/^VmRSS/ {print $2}' "/proc/$app/status"; }
before=$(rss)
sleep 3
after=$(rss)
[ $((after - before)) -lt 200000 ] || fail "memory grew from $before KiB to $after KiB while the tool flooded"
shot tools-flooding
press Escape
group_gone() { ! pgrep -g "$flood_group" >/dev/null; }
eventually group_gone || fail "Escape left the tool's group running"

# Closing the window ends a flooding tool too.
press ctrl+shift+3
eventually flooding || fail "the flooding tool did not start again"
pid=$(flood_pids | head -n 1)
flood_group=$(ps -o pgid= -p "$pid" | tr -d ' ')
stop_app "$app"
app=
eventually group_gone || fail "the tool's group outlived the window"
echo "tools ok"
