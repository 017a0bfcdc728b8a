#!/usr/bin/env bash
# The modal prompts raised for real and answered by keys and clicks: Revert to Saved, Go To, File
# Changed on Disk, Characters Cannot Be Saved, Characters Would Be Lost, Large File and Hex
# Insert/Delete; each answer is checked on disk. Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"

# The window is 1120x760 at the top left, so a prompt's buttons sit at fixed points.
# Unchanged a moment after the answer was drawn: a save would have begun by then.
untouched() { sleep 0.3; cmp -s "$1" "$2" || { echo "$3" >&2; exit 1; }; }
# The encoding field at the left of the status bar.
status_shot() { import -window "$win" -crop 300x20+0+738 "$1"; }

# Revert to Saved, Go To and File Changed on Disk on one plain file.
printf '[files]\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
printf 'alpha\nbeta\n' >"$dir/a.txt"
cp "$dir/a.txt" "$dir/a.orig"
start_app "$dir/a.txt"
type_text 'XYZ'
press ctrl+alt+r
shot revert-to-saved
press Escape
press ctrl+alt+r
click_at 721 419
untouched "$dir/a.txt" "$dir/a.orig" "reverting wrote the file"
press ctrl+Home
type_text 'Q'
press ctrl+s
expect_file "$dir/a.txt" 'Qalpha\nbeta\n'

press ctrl+g
type_text '2'
shot goto
press Return
type_text 'G'
press ctrl+s
expect_file "$dir/a.txt" 'Qalpha\nGbeta\n'

printf 'changed outside\n' >"$dir/a.txt"
cp "$dir/a.txt" "$dir/outside"
type_text 'W'
press ctrl+s
shot file-changed-on-disk
press Escape
untouched "$dir/a.txt" "$dir/outside" "Cancel in File Changed on Disk wrote the file"
press ctrl+s
click_at 731 419
expect_file "$dir/a.txt" 'Qalpha\nGWbeta\n'
printf 'second outside\n' >"$dir/a.txt"
type_text 'V'
press ctrl+s
click_at 614 419
press ctrl+Home
type_text 'R'
press ctrl+s
expect_file "$dir/a.txt" 'Rsecond outside\n'
quit_app

# A file that is not UTF-8 opens in the fallback encoding, which has no Omega.
printf '[files]\nfallback_encoding = "WIN-1252"\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
printf 'caf\351\n' >"$dir/w.txt"
cp "$dir/w.txt" "$dir/w.orig"
start_app "$dir/w.txt"
send type --delay 400 'Ω'
press ctrl+s
shot characters-cannot-be-saved
press Escape
untouched "$dir/w.txt" "$dir/w.orig" "Cancel in Characters Cannot Be Saved wrote the file"
press ctrl+s
click_at 697 426
expect_file "$dir/w.txt" '?caf\351\n'

# Convert To > Encoding > Western > U.S. ASCII: neither the Omega nor the e-acute fits.
status_shot "$dir/status-before.png"
press alt Down Up Up Up Right e w u
shot characters-would-be-lost
press Escape
status_shot "$dir/status-cancelled.png"
shot encoding-kept
same_pixels "$dir/status-before.png" "$dir/status-cancelled.png" || { echo "Cancel in Characters Would Be Lost changed the status bar" >&2; exit 1; }
press alt Down Up Up Up Right e w u
click_at 701 419
# Allowed once, the save asks nothing more and replaces both characters.
press ctrl+s
expect_file "$dir/w.txt" '?caf?\n'
quit_app

# Large File: a 2 KB file above a 1 KB threshold, loaded into memory and edited.
printf '[files]\nlarge_file_kb = 1\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
head -c 2048 /dev/zero | tr '\0' a >"$dir/big.txt"
start_app "$dir/big.txt"
shot large-file
click_at 594 426
press ctrl+Home
type_text 'L'
press ctrl+s
{ printf L; head -c 2048 /dev/zero | tr '\0' a; } >"$dir/big.expected"
wait_for_bytes "$dir/big.txt" "$dir/big.expected"
quit_app

# Hex Insert/Delete on a file with a NUL byte, which opens in the hex view: a count of 0 is refused
# in the prompt, then 2 spaces go in at the hex caret.
printf '[files]\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
printf 'AB\000CD' >"$dir/bin.dat"
cp "$dir/bin.dat" "$dir/bin.orig"
start_app "$dir/bin.dat"
press ctrl+shift+d
press ctrl+a
type_text '0'
press Return
shot hex-insert-delete-error
press ctrl+s
untouched "$dir/bin.dat" "$dir/bin.orig" "a refused count changed the file"
press ctrl+a
type_text '2'
shot hex-insert-delete
press Return
press ctrl+s
expect_file "$dir/bin.dat" '  AB\000CD'
quit_app
