#!/usr/bin/env bash
# Characters the program's own fonts lack are drawn from the system's fonts: each of a file's lines
# of Han, kana, Hangul, Thai, Arabic, Hebrew and emoji looks unlike a blank line and unlike U+10FFFD,
# which no font holds; the emoji draw in colour. With Noto Color Emoji as the only system font, 😀 is
# drawn in colour at text size; with no system fonts at all the program still starts and edits.
# Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"

# Text line N runs from y 92 + 17 (N - 1) of the window, its first character at x 54.
line_cell() { convert "$1" -crop 30x17+54+$((92 + 17 * ($2 - 1))) +repage "$3"; }
# The pixels of an image with a chroma above a quarter (text is a grey, the emoji are not): their
# count, or the size of the box around them.
coloured() { convert "$1" -colorspace HCL -channel G -separate +channel -threshold 25% "${@:2}" info:; }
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
# The cursor goes to the last line, away from the lines compared; the fallback faces come between frames.
keys ctrl+End
sleep 1
import -window "$win" "$dir/scripts.png"
shot font-fallback-scripts
missing=${#chars[@]}; missing=$((missing + 1)); blank=$((missing + 1))
line_cell "$dir/scripts.png" "$missing" "$dir/missing.png"
line_cell "$dir/scripts.png" "$blank" "$dir/blank.png"
! same_pixels "$dir/missing.png" "$dir/blank.png" || { echo "U+10FFFD draws nothing" >&2; exit 1; }
for i in "${!chars[@]}"; do
  line_cell "$dir/scripts.png" $((i + 1)) "$dir/cell.png"
  ! same_pixels "$dir/cell.png" "$dir/blank.png" || { echo "${chars[i]} draws nothing" >&2; exit 1; }
  ! same_pixels "$dir/cell.png" "$dir/missing.png" ||
    { echo "${chars[i]} draws as a missing glyph" >&2; exit 1; }
  coloured=$(coloured "$dir/cell.png" -format '%[fx:int(mean*w*h)]')
  case ${chars[i]} in
    😀|🚀) [ "$coloured" -ge 30 ] || { echo "${chars[i]} is not in colour ($coloured)" >&2; exit 1; } ;;
    *) [ "$coloured" = 0 ] || { echo "${chars[i]} is coloured ($coloured)" >&2; exit 1; } ;;
  esac
done
stop_app "$app"
app=

# Only Noto Color Emoji: the face is a bitmap strike, scaled to the line and drawn untinted.
FONTCONFIG_FILE=$(fonts_conf emoji-only)
export FONTCONFIG_FILE
ln -s /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf "$dir/emoji-only/"
printf '😀\n\n\n' >"$dir/emoji.txt"
start_app "$dir/emoji.txt"
keys ctrl+End
sleep 1
import -window "$win" -crop 40x34+54+93 +repage "$dir/emoji.png"
shot font-fallback-emoji-only
size=$(coloured "$dir/emoji.png" -trim -format '%w %h')
read -r width height <<<"$size"
[ "$width" -ge 10 ] && [ "$width" -le 22 ] && [ "$height" -ge 10 ] && [ "$height" -le 22 ] ||
  { echo "😀 is not a coloured glyph at text size (${width}x$height)" >&2; exit 1; }
stop_app "$app"
app=

# No system fonts: the program's own fonts draw the window, and typing still reaches the file.
FONTCONFIG_FILE=$(fonts_conf no-fonts)
printf 'a\n' >"$dir/plain.txt"
start_app "$dir/plain.txt"
keys b ctrl+s
expect_file "$dir/plain.txt" 'ba\n'
shot font-fallback-no-fonts
stop_app "$app"
app=
