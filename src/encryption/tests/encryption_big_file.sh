#!/usr/bin/env bash
# A 1 GiB file encrypted and decrypted in the real window (equal to the original) while the
# program's peak memory grows by at most 128 MiB; then an exit during a run, which stops it and
# leaves neither output nor temporary file (while it writes, its file has no name).
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
fail() { shot encryption-big-file-failed; echo "$1" >&2; exit 1; }
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
# The file, its encrypted copy and the decrypted one need over 3 GB of scratch space.
need_scratch_kb 3500000
start_xvfb
write_shortcuts file.encryption.encrypt-file Ctrl+Alt+7 file.encryption.decrypt-file Ctrl+Alt+8
w=$dir/files
mkdir "$w"
python3 - "$w/big" <<'PY'
import os, sys
block = os.urandom(1 << 20)
with open(sys.argv[1], "wb") as f:
    for i in range(1024):
        f.write(bytes([i & 255]) + block[1:])
PY

kib() { awk -v k="$2" '$1 == k { print $2 }' "/proc/$1/status"; }
# Waits up to four minutes for the file to exist: a loaded machine takes minutes over a gigabyte.
await_file() {
  for _ in $(seq 2400); do [ -e "$1" ] && return 0; sleep 0.1; done
  fail "$1 did not appear"
}
# The output appears at its rename, and the run ends a moment later: until then the window stays and
# another command is ignored. Waits until the program no longer holds INPUT open, then for the frame
# that closes the window.
await_run_end() {
  local fd held
  for _ in $(seq 2400); do
    held=
    for fd in /proc/"$app"/fd/*; do [ "$(readlink "$fd" 2>/dev/null)" = "$1" ] && held=1; done
    [ -z "$held" ] && { await_frames; return 0; }
    sleep 0.1
  done
  fail "the run on $1 did not end"
}
# Runs the window on INPUT to OUTPUT (an untitled document: the keys start in Input file) and
# returns the peak memory's growth in KiB over the run, and the seconds from the key press until the
# output appeared: crypt_run COMMAND-CHORD INPUT OUTPUT
crypt_run() {
  press "$1"
  type_text "$2"
  press Tab
  type_text "$3"
  press Tab
  type_text secret
  if [ "$1" = ctrl+alt+7 ]; then
    press Tab
    type_text secret
  fi
  local before
  before=$(kib "$app" VmRSS:)
  echo 5 >"/proc/$app/clear_refs"
  local start
  start=$(date +%s.%N)
  press Return
  await_file "$3"
  local took
  took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  await_run_end "$2"
  echo $(($(kib "$app" VmHWM:) - before)) "$took"
}

start_app
read -r grow took < <(crypt_run ctrl+alt+7 "$w/big" "$w/big.enc")
[ "$grow" -le $((128 * 1024)) ] || fail "encrypting grew the peak memory by $grow KiB"
[ "$(stat -c %s "$w/big.enc")" = $((1024 * 1048576 + 58)) ] || fail "the encrypted file has the wrong size"
echo "encrypt: peak grew by $grow KiB, $took s"
read -r grow took < <(crypt_run ctrl+alt+8 "$w/big.enc" "$w/big.out")
[ "$grow" -le $((128 * 1024)) ] || fail "decrypting grew the peak memory by $grow KiB"
echo "decrypt: peak grew by $grow KiB, $took s"
cmp -s "$w/big" "$w/big.out" || fail "the decrypted file differs from the original"
rm "$w/big.out" "$w/big.enc"

# Closing the window while a run writes stops it: no output, no temporary file.
press ctrl+alt+7
type_text "$w/big"
press Tab
type_text "$w/again.enc"
press Tab
type_text secret
press Tab
type_text secret
press Return
# The run writes a file without a name in the folder: the program holds it, the folder shows nothing.
writing() {
  local fd
  for fd in /proc/"$app"/fd/*; do
    case "$(readlink "$fd" 2>/dev/null)" in "$w/#"*" (deleted)") return 0 ;; esac
  done
  return 1
}
for _ in $(seq 200); do writing && break; sleep 0.05; done
writing || fail "no run was writing"
[ "$(ls -A "$w")" = big ] || fail "a run shows $(ls -A "$w" | tr '\n' ' ') while it writes"
stop_app "$app"
app=
[ "$(ls -A "$w")" = big ] || fail "an exit during a run left $(ls -A "$w" | tr '\n' ' ')"
