#!/usr/bin/env bash
# Backups and restores as a user meets them: Backup Project of a project with a member outside its
# folder (a backup whose list holds it skips it and says so; "Select all" leaves it unticked and says
# why), Restore Project Backup of an archive whose entries declare more than the budget (refused
# before anything is written, the refusal kept in the output panel with the archive's name), and Stop on a large restore while it runs (the files it wrote before
# it ended are listed, whole, and no temporary file stays).
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
need_scratch_kb 3500000
write_shortcuts project.open-project-workspace Ctrl+Alt+2 project.backup-project-workspace Ctrl+Alt+6 \
  project.restore-project-workspace Ctrl+Alt+7
fake_chooser
export PENWRIGHT_DEBUG_LOG=$dir/debug.log
mkdir "$dir/proj" "$dir/other"
printf 'alpha\n' >"$dir/proj/a.txt"
printf 'beta\n' >"$dir/proj/b.txt"
outside=$dir/other/outside.txt
printf 'elsewhere\n' >"$outside"
project=$dir/proj/Demo.zevararuzovar
python3 - "$project" "$outside" <<'PY'
import json, sys
json.dump({"version": 1, "name": "Demo", "backup_include": ["a.txt", sys.argv[2]],
           "members": [{"kind": "folder", "path": ".", "filter": None, "recursive": True},
                       {"kind": "file", "path": sys.argv[2]}]}, open(sys.argv[1], "w"))
PY
# The text tesseract reads in the window's GEOMETRY (WxH+X+Y), enlarged three times. Lines that hold
# the scratch folder's random name read surely only on their own: read with the whole screen, some
# names spoil the line, and a static screen reads the same at every try.
text_in() {
  import -window "$win" -crop "$1" +repage -resize 300% "$dir/crop.png"
  tesseract "$dir/crop.png" - 2>/dev/null
}
holds_in() { text_in "$1" | tr -s ' \n' ' ' | grep -qF "$2"; }
# The status bar's message (it goes after a few seconds) holds TEXT.
status_holds() { holds_in 1120x20+0+736 "$1"; }
# The output panel (at the window's foot, above the status bar) holds TEXT.
panel=1120x170+0+566
panel_holds() { holds_in "$panel" "$1"; }
# Waits for the Backup window to list the outside file, in its first rows.
outside_listed() { holds_in 460x100+60+135 "outside the project folder"; }
await_backup_listing() { eventually outside_listed || { shot backup-listing; fail "the Backup window lists no outside file"; }; }
zip_names() { python3 -c "import zipfile, sys; print(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))" "$1"; }

PATH="$dir/bin:$PATH" start_app
open_project_by ctrl+alt+2 "$project"
# Backup Project with the outside file still listed: the rest is backed up, the outside one skipped.
printf '%s\n' "$dir/first.zip" >"$dir/answer"
press ctrl+alt+6
await_backup_listing
shot backup-listed
press shift+Tab space
eventually test -s "$dir/first.zip" || fail "no backup was written"
[ "$(zip_names "$dir/first.zip")" = "Demo.zevararuzovar a.txt" ] || fail "the backup holds $(zip_names "$dir/first.zip")"
# The backup is on disk a frame before the panel shows it.
eventually panel_holds "outside the project folder" && panel_holds skipped \
  || { shot backup-skipped; fail "the output panel does not say the outside file was skipped"; }
shot backup-skipped
# "Select all" ticks the files inside the project folder only.
printf '%s\n' "$dir/second.zip" >"$dir/answer"
press ctrl+alt+6
await_backup_listing
press space
shot backup-select-all
press shift+Tab space
eventually test -s "$dir/second.zip" || fail "no second backup was written"
[ "$(zip_names "$dir/second.zip")" = "Demo.zevararuzovar a.txt b.txt" ] \
  || fail "Select all backed up $(zip_names "$dir/second.zip")"
json_check "$project" "d['backup_include'] == ['a.txt', 'b.txt']" || fail "Select all ticked the outside file"

# Three entries of one deflate stream of 1.5 GiB of zeros: 4.5 GiB declared, refused before a write.
python3 - "$dir/bomb.zip" <<'PY'
import struct, sys, zlib
size = 3 << 29
deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
zeros = bytes(1 << 24)
stream = b"".join(deflater.compress(zeros) for _ in range(size >> 24)) + deflater.flush()
crc = 0
for _ in range(size >> 24):
    crc = zlib.crc32(zeros, crc)
body, central = b"", b""
for i in range(3):
    name = b"bomb%03d.bin" % i
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(stream), size, len(name),
                           0, 0, 0, 0, 0, len(body)) + name
    body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(stream), size, len(name), 0)
    body += name + stream
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 3, 3, len(central), len(body), 0)
open(sys.argv[1], "wb").write(body + central + end)
PY
printf '%s\n' "$dir/bomb.zip" >"$dir/answer"
press ctrl+alt+7
on_screen bomb002.bin
press space Tab space Tab space Tab ctrl+a
type_text "$dir/bomb-target"
shot bomb-chosen
# Restore, found from the "Replace existing files" box: not as the third "Restore" from the top, which
# counts on the title and the label beside the typed folder reading.
click_from Replace 372 37
eventually status_holds "bomb002.bin does not fit in what is left of the 4294967296 bytes" \
  || { shot bomb-status; fail "the restore of the bomb was not refused for its declared sizes"; }
shot bomb-refused
[ ! -e "$dir/bomb-target" ] || fail "the refused restore wrote $(ls -A "$dir/bomb-target")"
# The window has closed and the status goes soon: the output panel keeps the refusal, naming the archive.
eventually panel_holds "/bomb.zip failed: bomb002.bin does not fit" \
  || { shot bomb-panel; fail "the output panel does not name the refused archive"; }

# A large restore, stopped once its first files are in place.
mkdir "$dir/big"
for i in $(seq -w 1 24); do head -c 67108864 /dev/urandom >"$dir/big/big$i.bin"; done
(cd "$dir/big" && zip -q -0 "$dir/big.zip" ./*.bin)
printf '%s\n' "$dir/big.zip" >"$dir/answer"
press ctrl+alt+7
on_screen "(67108864"
for _ in $(seq 24); do press space Tab; done
press ctrl+a
type_text "$dir/big-target"
# Restore by keyboard, past "Replace existing files".
press Tab Tab space
written() { compgen -G "$dir/big-target/big*.bin" >/dev/null; }
eventually written || fail "the restore wrote nothing"
shot restore-running
# The keyboard moved from Restore to Stop.
press space
eventually status_holds "Restore failed: Stopped" || { shot stop-status; fail "Stop did not stop the restore"; }
shot restore-stopped
left=$(find "$dir/big-target" -name '*.brisa_tmp' | wc -l)
[ "$left" = 0 ] || fail "the stopped restore left $left temporary files"
kept=0
for file in "$dir/big-target"/big*.bin; do
  cmp -s "$file" "$dir/big/${file##*/}" || fail "${file##*/} was restored damaged"
  kept=$((kept + 1))
done
[ "$kept" -lt 24 ] || fail "the restore ended before Stop"
# The output panel lists each of them, one "restored" line a file.
listed() { text_in "$panel" | grep -c '^restored .*/big-target/big'; }
lists_kept() { [ "$(listed)" = "$kept" ]; }
eventually lists_kept || fail "the output panel lists $(listed) restored files of the $kept written"
echo "the stopped restore wrote $kept of 24 files" >&2
stop_app "$app" || fail "penwright did not close"
app=
