#!/usr/bin/env bash
# The main toolbar in the real window: its three styles at both sizes in a light and a dark theme,
# Save and New File clicked, the hover text, and the icons after a zoom and under the second
# renderer. Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR" "$dir/bin"
config() { printf '[appearance]\ntheme = "%s"\ntoolbar_style = "%s"\ntoolbar_large = %s\n' "$@" >"$PENWRIGHT_CONFIG_DIR/config.toml"; }
# The toolbar's rows (below the 26-point menu bar) as raw pixels.
toolbar_rgb() { window_pixels 1120x46+0+26 "$1"; }
# Pixels near the Save icon's blue (3D7FE0), which only the icon styles draw: of the toolbar now, or
# of the raw pixels toolbar_rgb saved.
blue_pixels() {
  [ $# -gt 0 ] || { toolbar_rgb "$dir/now.rgb"; set -- "$dir/now.rgb"; }
  python3 -c '
import sys
b = open(sys.argv[1], "rb").read()
print(sum(50 <= b[i] <= 69 and 120 <= b[i + 1] <= 139 and 210 <= b[i + 2] <= 239 for i in range(0, len(b), 3)))' "$1"
}
# A click at the centre of the toolbar's button: the n-th (from 0) of 30 or 38 points plus 3 between.
click_button() {
  local n=$1 width=$2 height=$3
  send mousemove $((8 + n * (width + 3) + width / 2)) $((26 + 4 + height / 2))
  send click 1
}

printf 'abc\n' >"$dir/a.txt"
for theme in Light Dark; do
  for style in icon text both; do
    for large in false true; do
      config "$theme" "$style" "$large"
      start_app "$dir/a.txt"
      toolbar_rgb "$dir/bar.rgb"
      md5sum <"$dir/bar.rgb" | cut -d' ' -f1 >>"$dir/sums"
      blue=$(blue_pixels "$dir/bar.rgb")
      if [ "$style" = text ]; then
        [ "$blue" -eq 0 ] || { echo "$theme $style $large: the text style draws icons" >&2; exit 1; }
      else
        [ "$blue" -gt 10 ] || { echo "$theme $style $large: no Save icon drawn ($blue)" >&2; exit 1; }
      fi
      shot "toolbar-$theme-$style-$large"
      stop_app "$app"
      app=
    done
  done
done
[ "$(sort -u "$dir/sums" | wc -l)" -eq 12 ] || { echo "some toolbars draw alike" >&2; exit 1; }

# Typing, then clicking Save, writes the file; the large toolbar's Save too.
fake_chooser
echo "$dir/new.txt" >"$dir/answer"
config Light icon false
PATH="$dir/bin:$PATH" start_app "$dir/a.txt"
type_text X
click_button 2 30 28
printf 'Xabc\n' >"$dir/expected"
wait_for_bytes "$dir/a.txt" "$dir/expected"
# Hovering Save shows "Save (Ctrl+S)" under the toolbar.
send mousemove 600 400
window_pixels 300x40+40+64 "$dir/before-hover.rgb"
send mousemove 89 44
eventually pixels_changed 300x40+40+64 "$dir/before-hover.rgb" || { echo "no hover text under Save" >&2; exit 1; }
shot toolbar-hover-save
# New File, then Save, goes through Save As: the fake chooser names the file.
click_button 0 30 28
type_text hello
click_button 2 30 28
printf 'hello' >"$dir/expected"
wait_for_bytes "$dir/new.txt" "$dir/expected"
# A zoom rebuilds the font atlas; the icons are textures of their own and still show. Each zoom is
# seen in the gutter's line number, which holds no caret.
for _ in 1 2; do
  window_pixels 40x40+0+72 "$dir/gutter.rgb"
  press alt+v
  click_at 271 144  # View › Increase Font Size
  eventually pixels_changed 40x40+0+72 "$dir/gutter.rgb" || { echo "the font size did not grow" >&2; exit 1; }
done
[ "$(blue_pixels)" -gt 10 ] || { echo "icons lost after zooming" >&2; exit 1; }
shot toolbar-zoomed
stop_app "$app"
app=

config Light icon true
start_app "$dir/a.txt"
type_text Y
click_button 2 38 36
printf 'YXabc\n' >"$dir/expected"
wait_for_bytes "$dir/a.txt" "$dir/expected"
stop_app "$app"
app=

# The second renderer draws the icons too.
PENWRIGHT_RENDERER=directx start_app "$dir/a.txt"
[ "$(blue_pixels)" -gt 10 ] || { echo "no icons under the second renderer" >&2; exit 1; }
shot toolbar-directx
stop_app "$app"
app=
echo ok
