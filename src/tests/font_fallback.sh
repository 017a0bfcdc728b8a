#!/usr/bin/env bash
# Characters the program's own fonts lack are drawn from the system's fonts: each of a file's lines
# of Han, kana, Hangul, Thai, Arabic, Hebrew and emoji looks unlike a blank line and unlike U+10FFFD,
# which no font holds; the emoji draw in colour. With Noto Color Emoji as the only system font, 😀 is
# drawn in colour at text size; with no system fonts at all the program still starts and edits.
# Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"

# Reads the window once and prints what is wrong with its text lines, or nothing: text line N runs
# from y 92 + 17 (N - 1), its first character at x 54. A pixel is coloured when its chroma is above a
# quarter (text is a grey, the emoji are not). Lines: "N colour CHAR" (at least 30 coloured
# pixels) and "N grey CHAR" (none), "N missing" and "N blank" (the cells the others must differ
# from), and "emoji" (the coloured box of the first character, 40x34 at 54,93, 10 to 22 points each way).
window_fault() {
  import -window "$win" "ppm:$dir/window.ppm"
  convert "$dir/window.ppm" -colorspace HCL -channel G -separate +channel -threshold 25% -depth 8 "gray:$dir/chroma"
  python3 - "$dir/window.ppm" "$dir/chroma" "$@" <<'PY'
import sys
fields = open(sys.argv[1], "rb").read().split(maxsplit=4)
width, pixels, chroma = int(fields[1]), fields[4], open(sys.argv[2], "rb").read()
px = lambda x, y: (pixels[(y * width + x) * 3:(y * width + x) * 3 + 3], chroma[y * width + x] > 127)
coloured = lambda p: p[1]
def box(x, y, w, h): return [[px(x + i, y + j) for i in range(w)] for j in range(h)]
def cell(n): return box(54, 92 + 17 * (n - 1), 30, 17)
checks = [a.split(" ") for a in sys.argv[3:]]
named = {c[1]: cell(int(c[0])) for c in checks if c[1:] in (["missing"], ["blank"])}
if "missing" in named and named["missing"] == named["blank"]: sys.exit(print("U+10FFFD draws nothing"))
for n, kind, char in (c for c in checks if len(c) == 3):
    c = cell(int(n))
    if c == named["blank"]: sys.exit(print(f"{char} draws nothing"))
    if c == named["missing"]: sys.exit(print(f"{char} draws as a missing glyph"))
    count = sum(coloured(p) for row in c for p in row)
    if kind == "colour" and count < 30: sys.exit(print(f"{char} is not in colour ({count})"))
    if kind == "grey" and count: sys.exit(print(f"{char} is coloured ({count})"))
if ["emoji"] in checks:
    at = [(i, j) for j, row in enumerate(box(54, 93, 40, 34)) for i, p in enumerate(row) if coloured(p)]
    w = max(i for i, _ in at) - min(i for i, _ in at) + 1 if at else 0
    h = max(j for _, j in at) - min(j for _, j in at) + 1 if at else 0
    if not (10 <= w <= 22 and 10 <= h <= 22): print(f"😀 is not a coloured glyph at text size ({w}x{h})")
PY
}
# Waits up to ten seconds for window_fault to find nothing (the fallback faces are drawn within a few
# frames of their first use), and fails with what it found then.
await_drawn_right() {
  local fault until=$((SECONDS + 10))
  while fault=$(window_fault "$@"); [ -n "$fault" ] && [ "$SECONDS" -lt "$until" ]; do pause 0.3; done
  [ -z "$fault" ] || fail "$fault"
}
# A hermetic font configuration holding only the folder given, with its own cache.
fonts_conf() {
  mkdir -p "$dir/$1" "$dir/cache-$1"
  printf '<?xml version="1.0"?>\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n' \
    "$dir/$1" "$dir/cache-$1" >"$dir/$1.conf"
  echo "$dir/$1.conf"
}

chars=(中 語 あ 한 ก ع ש 😀 🚀)
{ printf '%s\n' "${chars[@]}"; printf '\xf4\x8f\xbf\xbd\n\n\n'; } >"$dir/scripts.txt"
start_app "$dir/scripts.txt"
# The cursor goes to the last line, away from the lines compared.
press ctrl+End
lines=()
for i in "${!chars[@]}"; do
  case ${chars[i]} in 😀|🚀) kind=colour ;; *) kind=grey ;; esac
  lines+=("$((i + 1)) $kind ${chars[i]}")
done
await_drawn_right "${lines[@]}" "$((${#chars[@]} + 1)) missing" "$((${#chars[@]} + 2)) blank"
shot font-fallback-scripts
stop_app "$app"
app=

# Only Noto Color Emoji: the face is a bitmap strike, scaled to the line and drawn untinted.
FONTCONFIG_FILE=$(fonts_conf emoji-only)
export FONTCONFIG_FILE
ln -s /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf "$dir/emoji-only/"
printf '😀\n\n\n' >"$dir/emoji.txt"
await_no_window
start_app "$dir/emoji.txt"
press ctrl+End
await_drawn_right emoji
shot font-fallback-emoji-only
stop_app "$app"
app=

# No system fonts: the program's own fonts draw the window, and typing still reaches the file.
FONTCONFIG_FILE=$(fonts_conf no-fonts)
printf 'a\n' >"$dir/plain.txt"
await_no_window
start_app "$dir/plain.txt"
press b ctrl+s
expect_file "$dir/plain.txt" 'ba\n'
shot font-fallback-no-fonts
stop_app "$app"
app=
