#!/usr/bin/env bash
# A split tab in the real window: the divider sits in the middle of the editor area side by side
# (Alt+Backslash) and top and bottom (Alt+/), also after the window is resized.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
printf 'short\n' >"$dir/doc.txt"
start_app "$dir/doc.txt"

# Prints "ok" when the divider (the light theme's separator colour, 4 points) is mid-area. The area
# runs over the window's whole width; its height is the side-by-side divider's, kept in $dir/extent.
check_divider() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$win")
  eval "$geometry"
  import -window "$win" -depth 8 "rgb:$dir/win.rgb"
  python3 - "$dir/win.rgb" "$WIDTH" "$HEIGHT" "$1" "$dir/extent" <<'PY'
import sys
data, w, h, mode, extent = open(sys.argv[1], 'rb').read(), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
sep = (226, 226, 232)
px = lambda x, y: tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3])
def run(at, inside, lo, hi):
    """The run of separator pixels through the first one from lo on, along a line."""
    first = next((i for i in range(lo, hi) if at(i) == sep), None)
    if first is None: sys.exit(f'{mode}: no divider')
    last = first
    while last + 1 < hi and at(last + 1) == sep: last += 1
    return first, last
def centred(first, last, start, end):
    # A divider at half a pixel covers three whole pixels and two halves.
    if last - first + 1 not in (3, 4): sys.exit(f'{mode}: divider {last - first + 1} thick')
    before, after = first - start, end - last
    print('ok' if abs(before - after) <= 1 else f'{mode}: off centre, {before} before and {after} after')
if mode == 'side':
    y = h * 3 // 5
    first, last = run(lambda x: px(x, y), None, 0, w)
    top, bottom = y, y
    while top > 0 and px(first, top - 1) == sep: top -= 1
    while bottom + 1 < h and px(first, bottom + 1) == sep: bottom += 1
    open(extent, 'w').write(f'{top} {bottom}')
    centred(first, last, 0, w - 1)
else:
    top, bottom = map(int, open(extent).read().split())
    first, last = run(lambda y: px(w - 30, y), None, top, bottom + 1)
    centred(first, last, top, bottom)
PY
}
expect_ok() { local got; got=$(check_divider "$1"); [ "$got" = ok ] || { echo "$1: $got" >&2; shot "split-$1"; exit 1; }; }

press alt+backslash
expect_ok side
shot split-side
press alt+slash
expect_ok top
shot split-top
# Resized: Alt+Backslash turns the split side by side again, Alt+/ back to top and bottom.
xdotool windowsize --sync "$win" 901 613
press alt+backslash
expect_ok side
press alt+slash
expect_ok top
stop_app "$app"
app=
