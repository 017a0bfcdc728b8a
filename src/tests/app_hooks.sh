#!/usr/bin/env bash
# The load and save hooks in the window: Ctrl+O plays the load macro on the opened file; Ctrl+S and
# Ctrl+Shift+S play the save macro first and then write the file, to the path Save As chose, once.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf"
cat >"$conf/automation.json" <<'JSON'
{"version": 1, "load_hook": "OnLoad", "save_hook": "OnSave"}
JSON
cat >"$conf/macros.json" <<'JSON'
{"format": "penwright-macros", "version": 1, "macros": [
  {"name": "OnLoad", "source": "Key Ctrl+End\n\"loaded\"\n"},
  {"name": "OnSave", "source": "Key Ctrl+Home\n\"saved \"\n"}]}
JSON
fake_chooser
printf 'text\n' >"$dir/a.txt"
PATH="$dir/bin:$PATH" start_app

# Ctrl+O: the load macro adds its line to the opened text; the file stays as it was until a save.
echo "$dir/a.txt" >"$dir/answer"
# The opened file's second line, where the load macro's text shows.
region "$dir/line2.rgb" 200 17 54 109
press ctrl+o
await_change "$dir/line2.rgb" 200 17 54 109
shot hooks-loaded
expect_file "$dir/a.txt" 'text\n'
press ctrl+s
expect_file "$dir/a.txt" 'saved text\nloaded'

# Ctrl+Shift+S: the save macro plays again, and the chosen file gets the text; a.txt keeps its bytes.
echo "$dir/b.txt" >"$dir/answer"
press ctrl+shift+s
expect_file "$dir/b.txt" 'saved saved text\nloaded'
expect_file "$dir/a.txt" 'saved text\nloaded'

# An untitled document: Save asks for a name once, the hook plays once, and the file is written.
press ctrl+n
enter 'new'
echo "$dir/c.txt" >"$dir/answer"
: >"$dir/calls"
press ctrl+s
expect_file "$dir/c.txt" 'saved new'
# A second dialog would be asked for in the frames after the first one answered.
await_frames
shot hooks-untitled
[ "$(wc -l <"$dir/calls")" = 1 ] || fail "the Save As dialog was asked for $(wc -l <"$dir/calls") times"
expect_file "$dir/c.txt" 'saved new'
quit_app
