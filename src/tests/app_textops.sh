#!/usr/bin/env bash
# The text operations in the real window: two files compared with Alt+F11, every difference copied
# to the right with its "→" button and both saved with Alt+F12 (then equal on disk); Sort All Files
# by a chord from config.toml beside GNU sort; Reformat Paragraph (Ctrl+Shift+T) in the middle
# paragraph beside Python's textwrap; Advanced Sort and Paragraph Setup shown by their chords.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"
cat >"$PENWRIGHT_CONFIG_DIR/config.toml" <<'EOF2'
shortcuts = [
  { command = "file.sort.sort-all-files", keys = ["Ctrl+Alt+5"] },
  { command = "file.sort.advanced-sort-options", keys = ["Ctrl+Alt+6"] },
  { command = "format.paragraph-formatting.paragraph-setup-formatting", keys = ["Ctrl+Alt+7"] },
]
EOF2

# Compare: lines replaced in place only, so diff's hunks are all changes.
printf 'alpha\nbeta\ngamma\ndelta\nepsilon\nzeta\neta\ntheta\n' >"$dir/left.txt"
printf 'alpha\nBETA\ngamma\ndelta\nEPSILON\nZETA\neta\nTHETA\n' >"$dir/right.txt"
diff "$dir/left.txt" "$dir/right.txt" | grep -E '^[0-9]' >"$dir/hunks" || true
[ "$(wc -l <"$dir/hunks")" = 3 ] || { echo "diff reports $(cat "$dir/hunks")" >&2; exit 1; }
# The last file opened is the active tab: it is the left side.
start_app "$dir/right.txt" "$dir/left.txt"
press alt+F11
# A tinted row where diff reports a change (rows 2, 5, 6 and 8), none where it does not (row 3).
tint() { convert "$dir/compare.png" -format "%[pixel:p{300,$1}]" info:; }
for _ in $(seq 50); do  # until the window has been drawn
  import -window root "$dir/compare.png"
  plain=$(tint 212)
  [ "$(tint 188)" = "$plain" ] || break
  sleep 0.2
done
shot textops-compare
for y in 188 260 284 332; do [ "$(tint "$y")" != "$plain" ] || { echo "row at $y is not tinted" >&2; exit 1; }; done
# "→" of each difference; after a copy the others stay where they were.
click_at 537 188
click_at 537 260
click_at 537 332
shot textops-compare-copied
press Escape alt+F12
wait_for_bytes "$dir/right.txt" "$dir/left.txt"
quit_app

# Sort All Files by its chord, then Save All.
printf 'pear\nApple\n10\n9\napple\n' >"$dir/one.txt"
printf 'b 2\n\tc\na 10\nA\n' >"$dir/two.txt"
LC_ALL=C sort "$dir/one.txt" >"$dir/one-expected"
LC_ALL=C sort "$dir/two.txt" >"$dir/two-expected"
start_app "$dir/one.txt" "$dir/two.txt"
press ctrl+alt+5 alt+F12
wait_for_bytes "$dir/one.txt" "$dir/one-expected"
wait_for_bytes "$dir/two.txt" "$dir/two-expected"
press ctrl+alt+6
shot textops-advanced-sort
press Escape ctrl+alt+7
shot textops-paragraph-setup
press Escape
quit_app

# Reformat Paragraph with the caret in the middle paragraph.
first='Short lines here\nare joined.\n'
middle='The quick brown fox jumps over the lazy dog and keeps running through the long\ngrass of the meadow,\npast the old mill where the river bends and the water runs slow and deep and green all summer long.\n'
last='Untouched\ntoo.\n'
printf "$first\n$middle\n$last" >"$dir/para.txt"
{
  printf "$first\n"
  printf "$middle" | python3 -c 'import sys, textwrap; print(textwrap.fill(" ".join(sys.stdin.read().split()), width=80, break_long_words=False, break_on_hyphens=False))'
  printf "\n$last"
} >"$dir/para-expected"
start_app "$dir/para.txt"
press ctrl+Home Down Down Down Down
press ctrl+shift+t
shot textops-reformat
press ctrl+s
wait_for_bytes "$dir/para.txt" "$dir/para-expected"
quit_app
