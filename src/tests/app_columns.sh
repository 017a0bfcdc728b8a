#!/usr/bin/env bash
# The Column commands in the real window, bound to chords in config.toml: a block made with
# Alt+Shift+arrows cut to the clipboard, a sum copied, Insert Number chosen from the Column menu with
# the mouse and confirmed by keyboard, Convert to Fixed Column confirmed with a click on "OK"; each
# result beside cut, awk, printf and column.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
write_shortcuts \
  column.cut-columns Ctrl+Alt+1 \
  column.sum-columns-selection Ctrl+Alt+2 \
  column.convert-to-fixed-column Ctrl+Alt+4
clipboard() { timeout 5 xclip -o -selection clipboard; }
same_text() {  # name, expected file, actual file
  cmp -s "$2" "$3" || { echo "$1: expected"; od -c "$2" | head; echo "got"; od -c "$3" | head; exit 1; } >&2
}

# Cut Columns: columns 1 to 3 of every line; the clipboard holds the cells joined by LF.
printf 'abcdef\nghijkl\nmnopqr\n' >"$dir/cut.txt"
cut --complement -c 2-4 "$dir/cut.txt" >"$dir/cut-expected"
cut -c 2-4 "$dir/cut.txt" | head -c -1 >"$dir/cells-expected"
start_app "$dir/cut.txt"
press Right alt+shift+Right alt+shift+Right alt+shift+Right alt+shift+Down alt+shift+Down
shot columns-block
press ctrl+alt+1 ctrl+s
clipboard >"$dir/cells"
same_text "the cut cells" "$dir/cells-expected" "$dir/cells"
wait_for_bytes "$dir/cut.txt" "$dir/cut-expected"
quit_app

# Sum Columns/Selection over the whole text, beside awk.
printf '1 2.5\n-4 10.25e1\n.5\t7\n' >"$dir/sum.txt"
awk '{ for (i = 1; i <= NF; i++) s += $i } END { printf "%.10f", s }' "$dir/sum.txt" | sed -e 's/0*$//' -e 's/\.$//' >"$dir/sum-expected"
start_app "$dir/sum.txt"
press ctrl+alt+2
clipboard >"$dir/sum"
shot columns-sum
same_text "the sum" "$dir/sum-expected" "$dir/sum"
quit_app

# Insert Number from the Column menu by mouse, then typed: from the caret's row to the last,
# right-aligned as printf '%*d' does.
: >"$dir/numbers.txt"
for i in $(seq 1 12); do printf 'row %d\n' "$i" >>"$dir/numbers.txt"; done
head -c -1 "$dir/numbers.txt" >"$dir/n" && mv "$dir/n" "$dir/numbers.txt"
{
  head -n 2 "$dir/numbers.txt"
  tail -n +3 "$dir/numbers.txt" | { k=5; while IFS= read -r line || [ -n "$line" ]; do printf '%*d%s\n' 2 "$k" "$line"; k=$((k + 1)); done; }
} | head -c -1 >"$dir/numbers-expected"
start_app "$dir/numbers.txt"
press Down Down
click_at 322 12   # the Column menu
click_at 360 135  # its Insert Number item
shot columns-insert-number
type_text '5'
press Return ctrl+s
wait_for_bytes "$dir/numbers.txt" "$dir/numbers-expected"
quit_app

# Convert to Fixed Column by its chord, "OK" clicked: column -t with no output separator.
printf 'id,name,qty\n1,apple,3\n22,kiwi,10\n' >"$dir/fixed.csv"
column -t -s, -o '' "$dir/fixed.csv" >"$dir/fixed-expected"
start_app "$dir/fixed.csv"
press ctrl+alt+4
shot columns-fixed
click_at 519 444  # "OK" of the centred dialog
press ctrl+s
wait_for_bytes "$dir/fixed.csv" "$dir/fixed-expected"
quit_app
