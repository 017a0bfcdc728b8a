#!/usr/bin/env bash
# Replace All on a 40 MB file in a real window: the bar shows the progress while frames go on, and
# Escape calls it off with the document and the file as they were. Run again it goes to its end: the
# saved bytes equal sed's, and one undo brings the original back. The replacement doubles the digits,
# so a first run applied after all would show in the second's result. Screenshots (the progress, the
# cancelled run) go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"

# Points of the bar's second row in replace mode, in the 1120 x 760 window.
with_row=717
with_field_x=175
replace_all_x=468

# Saves until the file holds FILE's bytes, for up to a minute: Replace All ends in its own time.
saved_as() {
  for _ in $(seq 120); do
    press ctrl+s
    cmp -s "$dir/big.txt" "$1" && return 0
    sleep 0.5
  done
  echo "big.txt never held $1" >&2
  return 1
}

printf '[search]\ndialect = "perl"\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
python3 -c '
import sys
out = []
for i in range(1_300_000):
    out.append(f"key_{i % 977}={i} t\u00e9xt {i % 7}=x w{i}={i % 101}\n")
open(sys.argv[1], "w", encoding="utf-8").write("".join(out))
' "$dir/big.txt"
cp "$dir/big.txt" "$dir/original"
sed -E 's/([[:alnum:]_]+)=([0-9]+)/\1=\2\2/g' "$dir/big.txt" >"$dir/replaced"
start_app "$dir/big.txt"
press ctrl+h
await_frames
enter '(\w+)=(\d+)'
click_at "$with_field_x" "$with_row"
enter '$1=$2$2'
click_at "$replace_all_x" "$with_row"
await_frames
shot replace-all-progress
press Escape
await_frames
shot replace-all-cancelled
press ctrl+s
wait_for_bytes "$dir/big.txt" "$dir/original"

click_at "$replace_all_x" "$with_row"
saved_as "$dir/replaced"
press Escape ctrl+z
saved_as "$dir/original"
quit_app
