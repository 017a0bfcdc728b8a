#!/usr/bin/env bash
# A remote-accounts.json that cannot be read: the status bar names the fault at the first frame, and
# the file stays byte for byte through the run and Ctrl+Q.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
conf=$PENWRIGHT_CONFIG_DIR
mkdir -p "$conf"
printf '{\n  "version": 1,\n  "default_id": null,\n  "default_id": "a",\n  "accounts": []\n}' >"$conf/remote-accounts.json"
cp "$conf/remote-accounts.json" "$dir/before"
start_app
# The status bar's message, enlarged more than read_screen does: its letters are small.
import -window root -crop 640x22+480+735 -resize 400% -colorspace Gray "$dir/status.png"
status=$(tesseract "$dir/status.png" - 2>/dev/null | tr -s ' \n' ' ')
grep -q 'could not be read: duplicate field .default.id. at line 4 column 14' <<<"$status" \
  || { shot remote-accounts-status; fail "the status bar reads: $status"; }
shot remote-accounts-status
xdotool key ctrl+q
await_exit "$app"
app=
cmp "$conf/remote-accounts.json" "$dir/before" || fail "remote-accounts.json was changed"
[ ! -e "$conf/remote-accounts.json.damaged" ] || fail "remote-accounts.json was moved aside without a save"
echo ok
