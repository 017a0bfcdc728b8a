#!/usr/bin/env bash
# JSON and XML in the real window, bound to chords in config.toml: Reformat and Compress JSON and
# XML to lines saved beside jq, Python and xmllint; the JSON Manager showing and hiding the
# Structure panel; a leaf click selecting exactly its value; an ill-formed XML in the error colour.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
write_shortcuts \
  format.reformat-json Ctrl+Alt+1 \
  format.compress-json Ctrl+Alt+2 \
  format.xml-convert-to-line-terminators Ctrl+Alt+3 \
  view.toolbars-windows.json-manager Ctrl+Alt+4 \
  view.toolbars-windows.xml-manager Ctrl+Alt+5 \
  format.to-upper-case Ctrl+Alt+6
# The pixels of the panel's place at the right edge of the window (1120 wide, at the top left).
panel_pixels() { import -window root -crop 270x500+845+60 "$1"; }
# How many pixels of the image have the light theme's error colour #D23C3C (within a little).
error_pixels() { convert "$1" -fuzz 12% -fill black +opaque '#D23C3C' -fill white -opaque '#D23C3C' -format '%[fx:int(mean*w*h)]' info:; }

# Reformat JSON (tab indent, LF) beside jq --tab and Python's json.tool; then Compress JSON beside jq -c.
printf '{"name": "größe", "list": [1, 2.5, {"k": null}], "empty": {}, "t": true}\n' >"$dir/doc.json"
jq --tab . "$dir/doc.json" >"$dir/pretty-expected"
python3 -m json.tool --tab --no-ensure-ascii "$dir/doc.json" | cmp -s - "$dir/pretty-expected"
jq -c . "$dir/doc.json" >"$dir/compact-expected"
start_app "$dir/doc.json"
press ctrl+alt+1 ctrl+s
wait_for_bytes "$dir/doc.json" "$dir/pretty-expected"
press ctrl+alt+2 ctrl+s
wait_for_bytes "$dir/doc.json" "$dir/compact-expected"
quit_app

# XML to lines: xmllint --format without its indentation.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<r a="1"><b>x y</b><c><d/><!-- n --></c></r>\n' >"$dir/doc.xml"
xmllint --format "$dir/doc.xml" | sed -e 's/^ *//' >"$dir/lines-expected"
start_app "$dir/doc.xml"
press ctrl+alt+3 ctrl+s
wait_for_bytes "$dir/doc.xml" "$dir/lines-expected"
quit_app

# The JSON Manager shows the panel and hides it again; a leaf click selects its value, which
# upper-casing then changes alone.
printf '{\n\t"first": "abc",\n\t"second": "def"\n}\n' >"$dir/leaf.json"
printf '{\n\t"first": "ABC",\n\t"second": "def"\n}\n' >"$dir/leaf-expected"
start_app "$dir/leaf.json"
panel_pixels "$dir/hidden.png"
press ctrl+alt+4
panel_shown() { panel_pixels "$dir/shown.png"; ! same_pixels "$dir/hidden.png" "$dir/shown.png"; }
eventually panel_shown || { echo "the JSON Manager showed no panel" >&2; exit 1; }
shot structure-json
# The rows under the heading: the root object, then its two members.
click_at 900 127  # "first": "abc"
press ctrl+alt+6 ctrl+s
wait_for_bytes "$dir/leaf.json" "$dir/leaf-expected"
press ctrl+alt+4
# The close button's red cross shows only with the panel (the editor's current line moved meanwhile).
panel_hidden() { panel_pixels "$dir/hidden-again.png"; [ "$(error_pixels "$dir/hidden-again.png")" -eq 0 ]; }
[ "$(error_pixels "$dir/shown.png")" -gt 0 ] && eventually panel_hidden ||
  { echo "the JSON Manager did not hide the panel" >&2; exit 1; }
quit_app

# An ill-formed XML: the panel shows the checker's message in the error colour.
printf '<a><b></a>\n' >"$dir/bad.xml"
start_app "$dir/bad.xml"
import -window root -crop 270x200+845+100 "$dir/before.png"
press ctrl+alt+5
error_shown() { import -window root -crop 270x200+845+100 "$dir/error.png"; [ "$(error_pixels "$dir/error.png")" -gt 20 ]; }
[ "$(error_pixels "$dir/before.png")" -eq 0 ] && eventually error_shown ||
  { echo "no text in the error colour" >&2; exit 1; }
shot structure-xml-error
quit_app
