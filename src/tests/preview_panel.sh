#!/usr/bin/env bash
# The preview panel in the real window: a Markdown file with a 70-cell table and inert script text,
# the style stepped three times, its edge dragged, the close button, an HTML file, and a 50 MB file
# that takes typing while it is prepared, then shows its first heading.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
source "$(dirname "$0")/settled_input.sh"
begin_window_test
write_shortcuts view.toggle-browser-view Ctrl+Alt+P view.live-preview.add-style Ctrl+Alt+Y
{
  printf '# Heading One\n\nSome **bold** and `code` text.\n\n<script>alert(1)</script>\n\n'
  printf '|'; for i in $(seq 70); do printf ' c%d |' "$i"; done; printf '\n|'
  for i in $(seq 70); do printf -- '---|'; done; printf '\n'
} >"$dir/a.md"
start_app "$dir/a.md"
read -r width height < <(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
press ctrl+alt+p
on_screen Preview
on_screen "<script>alert(1)</script>"
shot preview-markdown
# The header names the style: each press shows another, the third the first again.
header() { region "$1" 300 24 700 66; }
header "$dir/style0.rgb"
for step in 1 2 3; do
  press ctrl+alt+y
  header "$dir/style$step.rgb"
done
cmp -s "$dir/style0.rgb" "$dir/style1.rgb" && fail "the first press kept the style"
cmp -s "$dir/style1.rgb" "$dir/style2.rgb" && fail "the second press kept the style"
cmp -s "$dir/style0.rgb" "$dir/style3.rgb" || fail "the third press did not come back to the first style"
# Its left edge dragged left widens the panel; dragged far right it stops at 220 points.
edge_strip() { region "$1" 100 300 600 300; }
edge_strip "$dir/narrow.rgb"
send mousemove 701 400
send mousedown 1
send mousemove 680 400
send mousemove 601 400
send mouseup 1
pause 0.3
edge_strip "$dir/wide.rgb"
cmp -s "$dir/narrow.rgb" "$dir/wide.rgb" && fail "dragging the edge did not widen the panel"
send mousedown 1
send mousemove 700 400
send mousemove 1100 400
send mouseup 1
pause 0.3
shot preview-narrowest
# The close button at the header's right end.
click_at $((width - 23)) 80
# A busy machine may draw the closed panel a few frames later.
preview_gone() { forget_screen; read_screen; [ -z "$(find_word Preview)" ]; }
eventually preview_gone || { shot preview-not-closed; fail "the close button left the panel open"; }
quit_app

printf '<html><head><title>Page</title><script>evil()</script></head><body><p>First para</p><ul><li>item</li></ul></body></html>\n' >"$dir/b.html"
start_app "$dir/b.html"
press ctrl+alt+p
on_screen "First"
# The lines of text under the header ("Page", "First para", "• item").
ink_rows() {
  import -window "$win" -crop "380x120+705+100" +repage "$dir/body.png"
  convert "$dir/body.png" -colorspace gray -threshold 50% -negate -scale 1x120! -depth 8 gray:- |
    od -An -tu1 -v | tr -s ' ' '\n' | awk 'NF { ink = $1 > 0; if (ink && !was) n++; was = ink } END { print n + 0 }'
}
three_rows() { [ "$(ink_rows)" -ge 3 ]; }
eventually three_rows || { shot preview-html-lines; fail "the HTML preview shows $(ink_rows) lines"; }
shot preview-html
quit_app

# 50 MB of Markdown: typing lands while the preview is prepared, then the first heading shows.
{
  printf '# First heading\n\n'
  head -c 50000000 < <(yes $'Some **bold** words and `code` in a paragraph of text that repeats.\n')
} >"$dir/big.md"
start_app "$dir/big.md"
press ctrl+alt+p
press End
type_text "zq"
shot preview-preparing
press ctrl+s
saved() { [ "$(head -c 17 "$dir/big.md")" = "# First headingzq" ]; }
eventually saved || fail "the text typed while the preview was prepared did not land"
heading_shown() { forget_screen; read_screen; awk '$1 > 700 && $3 ~ /headingzq/' "$dir/ocr.words" | grep -q .; }
for _ in $(seq 20); do heading_shown && break; sleep 1; done
heading_shown || { shot preview-big-missing; fail "the first heading of the large file does not show"; }
shot preview-big
quit_app
