# Sourced by the window tests that find their targets as a user does, by reading the screen:
# tesseract reads the screenshot (enlarged three times) and click_word clicks the word's middle.
# Words are counted from the top, then from the left, starting at 1. Sourcing it sources xvfb_env.sh
# unless the script has: a second source makes a second scratch folder and leaves the first behind.
declare -F start_xvfb >/dev/null || source "$(dirname "${BASH_SOURCE[0]}")/xvfb_env.sh"
# The screen's words as tesseract reads them, one "X Y WORD" line each (the word's middle).
# PNG quality 10 is zlib level 1 without filters: the same pixels, written in a fraction of the time.
read_screen() {
  import -window root -resize 300% -quality 10 "$dir/ocr.png"
  tesseract "$dir/ocr.png" - tsv 2>/dev/null |
    awk -F'\t' 'NR > 1 && $12 != "" { printf "%d %d %s\n", ($7 + $9 / 2) / 3, ($8 + $10 / 2) / 3, $12 }' \
      >"$dir/ocr.words"
}
# A read is kept until the next input (forget_screen), so that a check and the click after it share
# one: a read costs seconds of CPU.
word_position() {
  local at=
  [ -s "$dir/ocr.words" ] && at=$(find_word "$@")
  if [ -z "$at" ]; then
    read_screen
    at=$(find_word "$@")
  fi
  echo "$at"
}
find_word() { awk -v w="$1" '$3 == w { print $1, $2 }' "$dir/ocr.words" | sort -k2,2n -k1,1n | sed -n "${2:-1}p"; }
# Waits twenty seconds and at least three reads for the screen to show the word (NTH as
# word_position takes it): on a busy machine one read can take most of the twenty seconds.
on_screen() {
  local end=$((SECONDS + 20)) reads=0
  while [ "$SECONDS" -lt "$end" ] || [ "$reads" -lt 3 ]; do
    [ -n "$(word_position "$@")" ] && return 0
    reads=$((reads + 1))
    sleep 0.3
  done
  shot "missing-$1"; fail "no \"$1\" on the screen"
}
# Waits up to a minute for the screen, read anew at each try, to show the word no more (NTH as
# word_position takes it): a busy X server may still show a frame from before the input.
off_screen() { eventually word_gone "$@"; }
word_gone() { forget_screen; [ -z "$(word_position "$@")" ]; }
click_word() { click_from "$1" 0 0 "${2:-1}"; }
# Clicks DX points right of the word's middle (a field beside its label).
click_right_of() { click_from "$1" "$2" 0 "${3:-1}"; }
# Clicks DX, DY points from the middle of the NTH word (1 when not given): for a control tesseract
# does not read, such as the white label of an accent button. click_from WORD DX DY [NTH]
click_from() {
  local at end=$((SECONDS + 20)) reads=0
  while :; do
    at=$(word_position "$1" "${4:-1}")
    reads=$((reads + 1))
    [ -n "$at" ] || { [ "$SECONDS" -ge "$end" ] && [ "$reads" -ge 3 ]; } && break
    sleep 0.5
  done
  [ -n "$at" ] || { shot "missing-$1"; echo "no \"$1\" on the screen" >&2; exit 1; }
  click $((${at% *} + $2)) $((${at#* } + $3))
}
