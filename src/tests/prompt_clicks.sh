#!/usr/bin/env bash
# Every button of Unsaved Changes answers a click (Ctrl+W, the tab's close button and Ctrl+Q), and
# Tab, Shift+Tab and Space reach Don't Save from the keyboard; the Cancel buttons of the other prompts
# (Revert to Saved, Hex Insert/Delete, File Changed on Disk, Characters Cannot Be Saved, Characters
# Would Be Lost, Large File) answer clicks too. Every answer is checked on disk. Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"

# The window is 1120x760 at the top left, so a prompt's buttons sit at fixed points; a 420-point
# prompt with one line of message has its Cancel at the left, Don't Save and Save at the right.
cancel_at=(385 413) dont_save_at=(626 413)
# Runs the input command and waits for the prompt it opens to show in the middle of the window,
# where its buttons take clicks from the next frame on: prompted press ctrl+w
middle=(480 140 320 340)
prompted() { region "$dir/middle.rgb" "${middle[@]}"; "$@"; await_change "$dir/middle.rgb" "${middle[@]}"; }

printf 'a\n' >"$dir/a.txt"
printf 'b\n' >"$dir/b.txt"
start_app "$dir/b.txt" "$dir/a.txt"
# Cancel by mouse: the prompt goes, the tab stays and takes the keys.
enter 'Q'
prompted press ctrl+w
shot unsaved-changes
click_at "${cancel_at[@]}"
enter 'C'
press ctrl+s
expect_file "$dir/a.txt" 'QCa\n'
# Don't Save by mouse: the tab closes unsaved, and b.txt behind it takes the keys.
enter 'D'
prompted press ctrl+w
click_at "${dont_save_at[@]}"
enter 'B'
press ctrl+s
expect_file "$dir/a.txt" 'QCa\n'
expect_file "$dir/b.txt" 'Bb\n'
# From the keyboard: Save opens focused; Shift+Tab moves to Don't Save and Space chooses it.
enter 'K'
prompted press ctrl+w
press shift+Tab
shot unsaved-changes-dont-save-focused
press space
expect_file "$dir/b.txt" 'Bb\n'
quit_app

# The close button of the changed tab (c.txt, the second and active one), then Ctrl+Q with the
# changed d.txt left, each answered with Don't Save by mouse.
printf 'c\n' >"$dir/c.txt"
printf 'd\n' >"$dir/d.txt"
await_no_window
start_app "$dir/d.txt" "$dir/c.txt"
enter 'T'
prompted click_at 376 78
shot unsaved-changes-from-tab
click_at "${dont_save_at[@]}"
enter 'N'
prompted press ctrl+q
shot unsaved-changes-on-quit
click_at "${dont_save_at[@]}"
await_exit "$app"
app=
expect_file "$dir/c.txt" 'c\n'
expect_file "$dir/d.txt" 'd\n'

# Revert to Saved: Cancel by mouse keeps the edit, which a save then writes.
printf 'r\n' >"$dir/r.txt"
await_no_window
start_app "$dir/r.txt"
enter 'E'
prompted press ctrl+alt+r
click_at 385 419
enter 'F'
press ctrl+s
expect_file "$dir/r.txt" 'EFr\n'
quit_app

# Hex Insert/Delete on a binary file: Cancel by mouse inserts nothing, Apply by mouse inserts one space.
printf 'AB\000CD' >"$dir/bin.dat"
await_no_window
start_app "$dir/bin.dat"
prompted press ctrl+shift+d
click_at 425 430
press ctrl+s
expect_file "$dir/bin.dat" 'AB\000CD'
prompted press ctrl+shift+d
shot hex-insert-delete-by-mouse
click_at 682 430
press ctrl+s
expect_file "$dir/bin.dat" ' AB\000CD'
quit_app

# File Changed on Disk and Characters Cannot Be Saved: after Cancel by mouse the editor takes the
# next key (it cannot while a prompt is open), and the main buttons write what the file then holds.
printf '[files]\nfallback_encoding = "WIN-1252"\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
printf 'caf\351\n' >"$dir/w.txt"
await_no_window
start_app "$dir/w.txt"
printf 'outside\n' >"$dir/w.txt"
enter 'O'
prompted press ctrl+s
shot file-changed-on-disk-by-mouse
click_at 365 419
enter 'P'
prompted press ctrl+s
click_at 731 419
expect_file "$dir/w.txt" 'OPcaf\351\n'
enter 'Ω'
prompted press ctrl+s
shot characters-cannot-be-saved-by-mouse
click_at 375 426
enter 'Q'
prompted press ctrl+s
click_at 697 426
expect_file "$dir/w.txt" 'OP?Qcaf\351\n'
quit_app

# Characters Would Be Lost: Cancel by mouse keeps WIN-1252, so the e-acute is saved as it was.
printf 'caf\351\n' >"$dir/w.txt"
await_no_window
start_app "$dir/w.txt"
prompted press alt Down Up Up Up Right e w u
shot characters-would-be-lost-by-mouse
click_at 375 419
enter 'S'
press ctrl+s
expect_file "$dir/w.txt" 'Scaf\351\n'
quit_app

# Large File: Cancel by mouse leaves the big file unopened, so the small one opened beside it takes the keys.
printf '[files]\nlarge_file_kb = 1\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
head -c 2048 /dev/zero | tr '\0' a >"$dir/big.txt"
cp "$dir/big.txt" "$dir/big.orig"
printf 's\n' >"$dir/s.txt"
await_no_window
start_app "$dir/s.txt" "$dir/big.txt"
shot large-file-by-mouse
click_at 365 426
enter 'X'
press ctrl+s
expect_file "$dir/s.txt" 'Xs\n'
cmp -s "$dir/big.txt" "$dir/big.orig" || { echo "Cancel in Large File changed the big file" >&2; exit 1; }
shot large-file-cancelled
quit_app
