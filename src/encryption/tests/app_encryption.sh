#!/usr/bin/env bash
# Encrypt File and Decrypt File in the real window, by keyboard (the button once by mouse), checked
# against Python's cryptography: the open document encrypted to a 0600 file Python opens; a Python
# file refused with a wrong passphrase (nothing written) and opened with the right one; a cut file
# leaving a replaced output as it was; a link and a hard link to the input refused as the output.
set -euo pipefail
program=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
source "$here/../../tests/ocr_clicks.sh"
begin_window_test
export PENWRIGHT_DEBUG_LOG=$dir/debug.log
fail() { shot encryption-failed; echo "$1" >&2; exit 1; }
write_shortcuts file.encryption.encrypt-file Ctrl+Alt+7 file.encryption.decrypt-file Ctrl+Alt+8

w=$dir/files
mkdir -p "$w/peer"
printf 'my notes\n' >"$w/notes.txt"
head -c 300000 /dev/urandom >"$w/peer/py.plain"
cp "$w/peer/py.plain" "$w/plain.txt"
ln -s "$w/plain.txt" "$w/link"
ln "$w/plain.txt" "$w/hard"
printf 'keep me\n' >"$w/keep.txt"
cp "$w/keep.txt" "$w/keep.expected"

# The files under test, temporary ones included.
listing() { ls -A "$w"; }
# The window shows a message: pixels of the theme's error colour in the window's middle.
shows_message() {
  window_pixels 700x500+210+130 "$dir/middle"
  python3 - "$dir/middle" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
red = sum(1 for i in range(0, len(data), 3) if data[i] > 170 and data[i + 1] < 110 and data[i + 2] < 110)
sys.exit(0 if red > 20 else 1)
PY
}
to_input() { press shift+Tab shift+Tab; }
# The window has taken its job's outcome and closed, as its status says: the file is complete a
# moment before that, and a chord pressed while the running window stands is left unanswered.
reported() { grep -q "^status $1" "$PENWRIGHT_DEBUG_LOG"; }

# Names typed in the window are relative to the program's folder: short to type.
cd "$w"
start_app "$w/notes.txt"

# The open document: the keys start in Passphrase; the button clicked.
press ctrl+alt+7
type_text secret
press Tab
type_text secret
shot encryption-encrypt
click_word Encrypt 2
eventually test -e "$w/notes.txt.enc" || fail "no encrypted file"
eventually reported "Encrypted to" || fail "no status after the encryption"
[ "$(stat -c %a "$w/notes.txt.enc")" = 600 ] || fail "the encrypted file is not 0600"
[ "$(stat -c %s "$w/notes.txt.enc")" = 67 ] || fail "the encrypted file is not 58 bytes longer"
cp "$w/notes.txt" "$w/peer/notes.plain"
cp "$w/notes.txt.enc" "$w/peer/notes.ours"
# Python opens ours and writes its own of each plain file (py.theirs is the one decrypted below).
python3 "$here/python_peer.py" "$w/peer" secret 600000 || fail "Python does not open the encrypted file"
before=$(listing)

# A Python file: a wrong passphrase writes nothing, and the keys are back in Passphrase.
press ctrl+alt+8
to_input
type_text peer/py.theirs
press Tab
type_text py.out
press Tab
type_text wrong
press Return
eventually shows_message || fail "no message after a wrong passphrase"
shot encryption-wrong-passphrase
[ "$(listing)" = "$before" ] || fail "a wrong passphrase changed the folder"
press BackSpace BackSpace BackSpace BackSpace BackSpace
type_text secret
press Return
eventually test -e "$w/py.out" || fail "no decrypted file"
eventually reported "Decrypted to" || fail "no status after the decryption"
cmp -s "$w/py.out" "$w/plain.txt" || fail "the decrypted file differs from Python's plaintext"
[ "$(stat -c %a "$w/py.out")" = 600 ] || fail "the decrypted file is not 0600"

# A cut file with Replace on leaves the existing output as it was.
head -c -1 "$w/peer/py.theirs" >"$w/cut.enc"
before=$(listing)
press ctrl+alt+8
to_input
type_text cut.enc
press Tab
type_text keep.txt
press Tab
type_text secret
# Down to Replace, ticked, then past Delete to the button.
press Tab space Tab Tab Return
eventually shows_message || fail "no message for a cut file"
shot encryption-cut-file
cmp -s "$w/keep.txt" "$w/keep.expected" || fail "a cut file changed the output"
[ "$(listing)" = "$before" ] || fail "a cut file left a file behind"
press Escape

# A link and a hard link to the input as the output, with Delete on, are refused.
press ctrl+alt+7
to_input
type_text plain.txt
press Tab
type_text link
press Tab
type_text secret
press Tab
type_text secret
press Tab Tab space Tab Return
eventually shows_message || fail "a link to the input was not refused"
shot encryption-same-file
press shift+Tab
type_text hard
press Tab Tab Return
sleep 0.5
cmp -s "$w/plain.txt" "$w/peer/py.plain" || fail "the input changed"
[ "$(listing)" = "$before" ] || fail "a refused run changed the folder"
quit_app
