#!/usr/bin/env bash
# Printing in the real window on a private cupsd, checked with pdftotext: by mouse, File › Print, a
# row of the Printer combo and Print; by keyboard alone, Ctrl+P with three copies of pages 2-3,
# collated; pages 0-2 refused with nothing sent; Page Setup by keyboard stored in config.toml, a
# margin typed past its range brought into it; the
# Editor Font window's filter, a row chosen by Enter and the built-in font again; keys typed while
# the print job waits for a stalled server act at once; Print All Files of three tabs; a printer that
# does not answer named as such.
set -euo pipefail
program=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
source "$here/../../tests/ocr_clicks.sh"
source "$here/cups_env.sh"
begin_window_test
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; stop_cupsd; rm -rf "$dir"' EXIT
fail() { shot print-failed; echo "$1" >&2; exit 1; }
write_shortcuts view.set-font.set-editor-font Ctrl+Alt+9 file.print-all-files Ctrl+Alt+8
conf=$PENWRIGHT_CONFIG_DIR/config.toml

start_cupsd
add_queue pwt_file
add_queue pwt_two
lpadmin -d pwt_file
w=$dir/files
mkdir -p "$w"
printf 'one\n\ftwo\n\fthree\n' >"$w/notes.txt"
echo alpha >"$w/alpha.txt"
echo beta >"$w/beta.txt"

# The status bar's text as tesseract reads it (its message stands at the right end): a small read,
# done while a 4-second message shows.
status_text() {
  import -window "$win" -crop 1120x24+0+736 +repage -resize 300% "$dir/status.png"
  tesseract "$dir/status.png" - 2>/dev/null | tr -s ' \n' ' '
}
# A window that opens gives its first control the keys a frame later: presses the chord, then waits.
open_with() { press "$1"; await_frames; }
# Waits up to ten seconds for the status bar to read TEXT.
status_reads() {
  for _ in $(seq 20); do [[ "$(status_text)" == *"$1"* ]] && return 0; sleep 0.2; done
  echo "the status bar reads [$(status_text)]" >&2
  return 1
}
# The words of the pages as printed, in order.
pages_printed() { printed_words "$1" | grep -ow 'one\|two\|three' | tr '\n' ' ' | sed 's/ $//'; }

start_app "$w/alpha.txt" "$w/beta.txt" "$w/notes.txt"

# By mouse: File › Print, the second printer of the combo, Print.
# The window stands at the screen's top left and the Print window at its centre, so its controls
# have fixed places: the combo at 530,331, its second row 19 points below its first, Print at 668,453.
click_word File
click_word Print
await_frames
shot print-dialog
click_at 530 331
shot print-printer-list
click_at 530 376
click_at 668 453
status_reads "Sent 1 document(s) to pwt_two" || fail "no status after Print"
shot print-sent
queue_done pwt_two
[ "$(pages_printed pwt_two)" = "one two three" ] || fail "pwt_two printed [$(pages_printed pwt_two)]"
eventually grep -q '^printer = "pwt_two"' "$conf" || fail "the chosen printer is not stored"

# By keyboard alone: Copies 3, Pages 2-3, Enter in Pages prints.
rm "$cups_out/pwt_two.pdf"
open_with ctrl+p
press Tab
type_text 3
press Tab Tab
type_text 2-3
shot print-keyboard
press Return
queue_done pwt_two
[ "$(pages_printed pwt_two)" = "two three two three two three" ] || fail "the copies came as [$(pages_printed pwt_two)]"

# Pages 0-2: the error, and nothing is sent.
rm "$cups_out/pwt_two.pdf"
open_with ctrl+p
press Tab Tab Tab
type_text 0-2
press Return
status_reads "Enter a page or a range such as 2-5" || fail "no error for pages 0-2"
shot print-bad-range
[ -z "$(lpstat -o 2>/dev/null)" ] && [ ! -e "$cups_out/pwt_two.pdf" ] || fail "pages 0-2 sent a job"

# Page Setup from the Print window by keyboard: Letter, landscape.
press Tab
open_with Return
press Return Down Return Tab space
shot print-page-setup
eventually grep -q '^paper = "Letter"' "$conf" || fail "Letter is not stored"
eventually grep -q '^landscape = true' "$conf" || fail "landscape is not stored"
# A margin typed past the slider's range is brought into it, and the status bar says so.
# Ctrl+click on the Margins slider (the window opens at a fixed place) makes it a text field.
send mousemove 168 160 keydown ctrl click 1 keyup ctrl
press ctrl+a BackSpace
type_text 999
press Return
status_reads "999 became 50" || fail "no word of the margin brought into range"
shot print-margin-clamped
eventually grep -q '^margin_mm = 50' "$conf" || fail "the margin stored is $(grep margin_mm "$conf")"
press Escape Escape

# Editor Font: the filter, then Enter on the first row.
open_with ctrl+alt+9
type_text mono
shot print-editor-font
press Tab Tab Return
eventually grep -q '^editor_font_file = ' "$conf" || fail "the chosen font is not stored"
font=$(sed -n 's/^editor_font_file = "\(.*\)"$/\1/p' "$conf")
[ -f "$font" ] || fail "editor_font_file names no file: $font"
status_reads "Editor font: " || fail "no status for the font"
press shift+Tab Return
eventually sh -c "! grep -q '^editor_font_file' '$conf'" || fail "the built-in font left the key"
shot print-built-in-font
press Escape

# A server that stalls once Print was pressed: the window closes and typing acts at once.
rm -f "$cups_out/pwt_two.pdf"
open_with ctrl+p
kill -STOP "$cupsd"
press Tab Return
type_text typed
press ctrl+s
eventually grep -q typed "$w/notes.txt" || fail "the keys waited for the print job"
shot print-stalled
kill -CONT "$cupsd"
queue_done pwt_two

# Print All Files sends each of the three tabs as a job of its own; Enter in Copies prints.
open_with ctrl+alt+8
shot print-all-files
press Tab Return
status_reads "Sent 3 document(s) to pwt_two" || fail "no status after Print All Files"
queue_done pwt_two
# cupsd's page log names each job, one line a job.
jobs_logged() { tail -n 3 "$dir/cups/log/page_log" | awk '{ print $(NF - 2) }' | tr '\n' ' '; }
all_logged() { [ "$(jobs_logged)" = "alpha.txt.pdf beta.txt.pdf notes.txt.pdf " ]; }
eventually all_logged ||
  fail "the last jobs were [$(jobs_logged)]"

# A queue whose printer does not answer (nothing listens on its port), third in the combo: the status
# says its capabilities could not be read rather than blaming the paper.
silent=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
lpadmin -p pwt_unanswering -E -v "ipp://127.0.0.1:$silent/ipp/print" -m everywhere
open_with ctrl+p
click_at 530 331
click_at 530 395
shot print-unanswering-chosen
click_at 668 453
status_reads "Cannot get print capabilities" || fail "the unanswering printer's failure names another cause"
shot print-unanswering
[ -z "$(lpstat -o pwt_unanswering 2>/dev/null)" ] || fail "a job went to the unanswering printer"
quit_app
