#!/usr/bin/env bash
# The keyboard comes back where it came from when a native dialog or a window closes: text typed
# after Cancel in the file chooser of Tool Configuration › Browse… stays out of the document, and
# after Add Folder closes (by Enter or by Escape) the editor holds the keyboard again, so that Alt+Shift+O opens Open Project
# (the chooser is called) rather than a menu, and typed text reaches the document. F10 and a menu's
# letter, and Tabs in the find and the replace bar, never type into the document.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
write_shortcuts tools.tool-configuration Ctrl+Alt+7 project.new-project-workspace Ctrl+Alt+1 \
  project.add-to-project.new-folder Ctrl+Alt+5
fake_chooser
: >"$dir/answer"
printf 'line 1\nline 2\n' >"$dir/a.txt"
calls() { if [ -f "$dir/calls" ]; then wc -l <"$dir/calls"; else echo 0; fi; }
# Counted anew at each try: true once the chooser has been called more than COUNT times.
calls_past() { [ "$(calls)" -gt "$1" ]; }
PATH="$dir/bin:$PATH" start_app "$dir/a.txt"

# Tool Configuration: Insert a tool, Browse… for its program, Cancel (the chooser answers nothing).
press ctrl+alt+7
click_at 242 231
click_at 791 251
eventually calls_past 0 || fail "Browse… called no chooser"
await_frames
type_text abc
shot after-browse-cancel
press Escape
press ctrl+s
expect_file "$dir/a.txt" 'line 1\nline 2\n'

# A project, then Add Folder named by typing and closed by Enter.
press ctrl+alt+1
press ctrl+a
type_text Demo
press Return
json_check "$dir/Demo.zevararuzovar" "d['name'] == 'Demo'" || fail "New Project wrote no project"
press ctrl+alt+5
type_text grp
press Return
json_check "$dir/Demo.zevararuzovar" "[m['name'] for m in d['members'] if m['kind'] == 'group'] == ['grp']" \
  || fail "Add Folder added no group named grp"
type_text Z
press ctrl+s
expect_file "$dir/a.txt" 'Zline 1\nline 2\n'
# Closed by Escape while its field holds the keyboard.
press ctrl+alt+5
type_text unused
press Escape
type_text Y
press ctrl+s
expect_file "$dir/a.txt" 'ZYline 1\nline 2\n'
# F10 and each title's letter open its menu (Escape closes it) without a key reaching the text, which
# takes the keyboard back: the mark typed after each lands there.
doc='ZY'
for letter in f e s p v o c t h; do
  press F10 "$letter"
  shot "menu-by-f10-$letter"
  press Escape
  type_text "$letter."
  press ctrl+s
  doc+="$letter."
  expect_file "$dir/a.txt" "${doc}line 1\nline 2\n"
done
# The find and the replace bar keep Tab going round their controls: 15 Tabs type nothing, Escape
# gives the text the keyboard.
for chord in ctrl+f ctrl+h; do
  press "$chord"
  for i in $(seq 15); do
    press Tab
    [ "$i" -gt 3 ] || shot "tab-$chord-$i"
  done
  press Escape
  type_text "${chord#ctrl+}."
  press ctrl+s
  doc+="${chord#ctrl+}."
  expect_file "$dir/a.txt" "${doc}line 1\nline 2\n"
done
before=$(calls)
press alt+shift+o
eventually calls_past "$before" || fail "Alt+Shift+O did not open Open Project"
stop_app "$app"
app=
