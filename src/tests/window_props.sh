#!/usr/bin/env bash
# The window's title, class, size and minimum size as the X server sees them.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT

start_xvfb

"$program" --new-instance &
app=$!
await_window
info=$(xwininfo -id "$win")
props=$(xprop -id "$win" WM_CLASS WM_NORMAL_HINTS _NET_WM_NAME)
fail() { echo "$1" >&2; echo "$info" >&2; echo "$props" >&2; exit 1; }
grep -q 'Width: 1120$' <<<"$info" || fail "width is not 1120"
grep -q 'Height: 760$' <<<"$info" || fail "height is not 760"
grep -qx 'WM_CLASS(STRING) = "penwright", "penwright"' <<<"$props" || fail "window class is not penwright"
grep -q 'program specified minimum size: 640 by 420' <<<"$props" || fail "minimum size is not 640 x 420"
grep -qx '_NET_WM_NAME(UTF8_STRING) = "Penwright"' <<<"$props" || fail "title is not Penwright"
kill -TERM "$app"
wait "$app"
app=
