#!/usr/bin/env bash
# Projects as a user drives them: New Project in a folder with files, Add Files, Add Folder and a second file
# through a stand-in chooser, Close Project by the keyboard (its session: paths, active), a restart
# that Open Project reopens, Close Project by the mouse, and New Project onto the same name again,
# which leaves the file as it was; quitting stores the session. Then Backup Project with Select all by
# the keyboard (checked by unzip, 7z and Python's zipfile), Restore Project Backup into a new folder
# by the mouse (diff -r), Project Settings writing a typed name at most twice, Tag Index Options, and Ctrl+O answered
# while a large backup runs. Last, Project › Recent Projects reopens the project with its session as
# stored: relative paths from the project folder, the stored tab active.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
write_shortcuts project.new-project-workspace Ctrl+Alt+1 project.open-project-workspace Ctrl+Alt+2 \
  project.close-project-workspace Ctrl+Alt+3 project.add-to-project.files Ctrl+Alt+4 \
  project.add-to-project.new-folder Ctrl+Alt+5 project.backup-project-workspace Ctrl+Alt+6 \
  project.restore-project-workspace Ctrl+Alt+7 project.project-settings Ctrl+Alt+8 project.tag-index-options Ctrl+Alt+9
fake_chooser
export PENWRIGHT_DEBUG_LOG=$dir/debug.log
mkdir "$dir/proj"
printf 'alpha\n' >"$dir/proj/a.txt"
printf 'beta\n' >"$dir/proj/b.txt"
project=$dir/proj/Demo.zevararuzovar
# session FILES ACTIVE ACTIVE_OPEN: the stored files, the active tab counted over all tabs, and among the files.
session() {
  json_check "$project" "[p.rsplit('/', 1)[-1] for p in d['session']['open']] == $1 and d['session']['active'] == $2 \
and d['session']['active_open'] == $3"
}

PATH="$dir/bin:$PATH" start_app "$dir/proj/a.txt"
# New Project: the name field has the keyboard with "Project"; the folder is the active file's.
press ctrl+alt+1
shot new-project
press ctrl+a
type_text 'Demo'
press Return
json_check "$project" "d['name'] == 'Demo' and d['members'][0]['path'] == '.'" || fail "New Project wrote no project"
# Add Files, then a second file opened: both through the chooser.
printf '%s\n' "$dir/proj/b.txt" >"$dir/answer"
press ctrl+alt+4
json_check "$project" "len(d['members']) == 2" || fail "Add Files added no member"
# Add Folder by the keyboard alone: the name has the keyboard; Shift+Tab to "Folder on disk", Space,
# Tab back to the name, Enter.
press ctrl+alt+5
press shift+Tab space Tab
type_text 'docs'
shot add-folder
press Return
json_check "$project" "d['members'][2] == {'kind': 'folder', 'path': 'docs', 'filter': None, 'recursive': True}" \
  || fail "Add Folder added no folder"
[ -d "$dir/proj/docs" ] || fail "Add Folder created no folder"
press ctrl+o
sleep 0.5
shot two-files
# Close Project: Continue has the keyboard.
press ctrl+alt+3
shot close-confirmation
press Return
session "['a.txt', 'b.txt']" 1 1 || fail "Close Project stored the wrong session"
quit_app

# A restart: Open Project reopens the session's files.
PATH="$dir/bin:$PATH" start_app
open_project_by ctrl+alt+2 "$project"
shot reopened
# Close Project by the mouse this time.
press ctrl+alt+3
click_word Continue
session "['a.txt', 'b.txt']" 2 1 || fail "Close Project by the mouse stored the wrong session"

# New Project onto the same name: refused, the form stays, the file is byte-identical.
cp "$project" "$dir/before"
press ctrl+alt+1
press ctrl+a
type_text 'Demo'
press Tab ctrl+a
type_text "$dir/proj"
press Return
shot create-again
cmp -s "$project" "$dir/before" || fail "New Project replaced the project file"
on_screen Create || fail "the New Project form was not put back"
# Escape closes the form; quitting with the project open stores the session, the untitled tab counted.
press Escape
open_project_by ctrl+alt+2 "$project"
stop_app "$app" || fail "penwright did not close"
app=
session "['a.txt', 'b.txt']" 2 1 || fail "the exit stored the wrong session"

# Backup Project by the keyboard alone: "Select all" has the keyboard, Shift+Tab wraps to "Save Backup…".
PATH="$dir/bin:$PATH" start_app
open_project_by ctrl+alt+2 "$project"
printf '%s\n' "$dir/backup.zip" >"$dir/answer"
press ctrl+alt+6
press space
shot backup
press shift+Tab space
eventually test -s "$dir/backup.zip" || fail "no backup was written"
unzip -tq "$dir/backup.zip" >/dev/null || fail "unzip -t refused the backup"
7z t "$dir/backup.zip" >/dev/null || fail "7z t refused the backup"
python3 -c "import zipfile, sys; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; \
assert z.namelist() == ['Demo.zevararuzovar', 'a.txt', 'b.txt'], z.namelist()" "$dir/backup.zip" \
  || fail "the backup holds the wrong entries"

# Restore Project Backup: every entry ticked by the keyboard, the new folder typed, "Restore" clicked.
mkdir "$dir/expect"
cp "$dir/proj/a.txt" "$dir/proj/b.txt" "$project" "$dir/expect/"
printf '%s\n' "$dir/backup.zip" >"$dir/answer"
press ctrl+alt+7
# The window opens once the archive has been read; keys sent before then would go to the text.
on_screen Restore 2
press space Tab space Tab space Tab ctrl+a
type_text "$dir/restored"
shot restore
# Restore, found from the "Replace existing files" box: not as the third "Restore" from the top, which
# counts on the title and the label beside the typed folder reading.
click_from Replace 372 37
eventually test -f "$dir/restored/b.txt" || fail "nothing was restored"
diff -r "$dir/expect" "$dir/restored" || fail "the restored folder differs from the project"

# Project Settings: the name field has the keyboard; typing writes the file at most twice.
press ctrl+alt+8
inode() { stat -c %i "$project"; }
before=$(inode)
( last=$before; while :; do now=$(inode 2>/dev/null) || continue; [ "$now" = "$last" ] || { echo "$now"; last=$now; }; sleep 0.005; done ) \
  >"$dir/writes" &
watcher=$!
type_text 'Renamed'
sleep 1
shot settings
press Escape
sleep 0.3
kill "$watcher"
echo "typing the name wrote the project file $(wc -l <"$dir/writes") times" >&2
json_check "$project" "d['name'] == 'Renamed'" || fail "Project Settings did not save the name"
[ "$(wc -l <"$dir/writes")" -le 2 ] || fail "typing a name wrote the project file $(wc -l <"$dir/writes") times"
# Tag Index Options: only the tag fields, the command's first.
press ctrl+alt+9
type_text 'uctags'
shot tag-options
press Tab Escape
json_check "$project" "d['tags']['command'] == 'uctags' and d['name'] == 'Renamed'" || fail "Tag Index Options did not save"

# A large backup runs off the window's thread: Ctrl+O is answered meanwhile.
need_scratch_kb 600000
head -c 240000000 /dev/urandom >"$dir/proj/big.bin"
printf '%s\n' "$dir/big.zip" >"$dir/answer"
calls=$(wc -l <"$dir/calls")
press ctrl+alt+6
press space shift+Tab space
# The chooser runs beside the window: its answer stays until it was read.
chooser_called() { [ "$(wc -l <"$dir/calls")" -gt "$calls" ]; }
eventually chooser_called || fail "Back Up asked for no archive"
: >"$dir/answer"
calls=$(wc -l <"$dir/calls")
press ctrl+o
sleep 0.3
[ -s "$dir/big.zip" ] && fail "the backup ended before Ctrl+O could be tried"
[ "$(wc -l <"$dir/calls")" -gt "$calls" ] || fail "Ctrl+O was not answered while the backup ran"
shot backing-up
# Deflating 240 MB takes a busy machine minutes (the test's time limit allows for them).
end=$((SECONDS + 300))
while [ "$SECONDS" -lt "$end" ] && [ ! -s "$dir/big.zip" ]; do sleep 0.1; done
unzip -tq "$dir/big.zip" >/dev/null || fail "the large backup is not a valid archive"
stop_app "$app" || fail "penwright did not close"
app=

# Project › Recent Projects by the keyboard: the menu's last entry, its first project. The session is
# stored relative to the project folder with the first file active: both come back as stored.
python3 - "$project" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d['session'] = {'open': ['a.txt', 'b.txt'], 'active': 0, 'active_open': 0}
json.dump(d, open(sys.argv[1], 'w'))
PY
PATH="$dir/bin:$PATH" start_app "$dir/proj/b.txt"
press alt Right Right Right Down Up Right
shot recent-projects
press Return
# The File View shows the opened project under its name.
on_screen Renamed || fail "Recent Projects opened no project"
stop_app "$app" || fail "penwright did not close"
app=
# At exit the tabs are b.txt (from the command line) and a.txt, which is active.
session "['b.txt', 'a.txt']" 1 1 || fail "Recent Projects did not reopen the stored session as stored"
