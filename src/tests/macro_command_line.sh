#!/usr/bin/env bash
# "-m" on real files: a run that plays to its end saves the document and closes the window (the
# bytes checked against Python's version of the same edits); a failed run and one stopped with
# Escape keep the window and the file; unsaved working macros outlive a "-m" run.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf"
# A collection file of (name, source) pairs; every macro goes on when a search finds nothing.
collection() {
  python3 - "$@" <<'PY'
import json, sys
out, pairs = sys.argv[1], sys.argv[2:]
macros = [{"name": n, "on_find_failure": "continue", "source": s} for n, s in zip(pairs[::2], pairs[1::2])]
open(out, "w").write(json.dumps({"format": "penwright-macros", "version": 1, "macros": macros}))
PY
}
# Waits up to ten seconds for the right end of the status bar, where a run reports how it ended, to
# hold text; the window that stays draws on.
await_report() {
  local until=$((SECONDS + 10))
  until [ "$(import -window "$win" -crop 400x16+715+738 +repage png:- 2>/dev/null |
    convert - -negate -threshold 30% -format '%[fx:mean>0]' info: 2>/dev/null)" = 1 ]; do
    [ "$SECONDS" -lt "$until" ] || fail "no report of the run in the status bar"
    pause 0.2
  done
  await_frames
}

# Plays to its end: saved and closed by itself.
printf 'cat and cat\nsecond\nthird\nfourth\n' >"$dir/doc.txt"
collection "$dir/m.json" First '"never"' Fix $'Replace All "cat" "dog"\nKey Home\n"> "\nKey Down'
python3 - "$dir/doc.txt" "$dir/expected" <<'PY'
import sys
lines = open(sys.argv[1]).read().replace("cat", "dog").split("\n")
for i in range(3): lines[i] = "> " + lines[i]
open(sys.argv[2], "w").write("\n".join(lines))
PY
launch_app -m "e,3,Fix,$dir/m.json" "$dir/doc.txt"
await_exit "$app" || fail "the window did not close after the run"
app=
cmp "$dir/doc.txt" "$dir/expected" || { od -c "$dir/doc.txt" | head >&2; fail "the saved document differs from Python's"; }

# Fails at its third step: the window stays and the file is not saved.
printf 'keep\n' >"$dir/keep.txt"
cp "$dir/keep.txt" "$dir/keep.orig"
collection "$dir/bad.json" Bad "Key End
\"!\"
Command \"no.such-command\""
await_no_window
start_app -m "e,$dir/bad.json" "$dir/keep.txt"
await_report
kill -0 "$app" 2>/dev/null || fail "the window closed after a failed run"
shot macro-failed
cmp "$dir/keep.txt" "$dir/keep.orig" || fail "a failed run saved the document"
quit_app

# Stopped with Escape: the window stays and the file is not saved.
collection "$dir/slow.json" Slow '"x"'
await_no_window
start_app -m "e,4000000000,Slow,$dir/slow.json" "$dir/keep.txt"
press Escape
await_report
kill -0 "$app" 2>/dev/null || fail "the window closed after a stopped run"
shot macro-stopped
cmp "$dir/keep.txt" "$dir/keep.orig" || fail "a stopped run saved the document"
quit_app

# Unsaved working macros: kept loaded and written back at exit; the run plays from the file.
collection "$conf/macros.json" Mine '"mine"'
cp "$conf/macros.json" "$dir/mine.json"
printf '{"macros_dirty": true, "warn_unsaved": false, "macro_file": "%s"}' "$dir/mine.json" >"$conf/automation.json"
printf 'doc\n' >"$dir/other.txt"
launch_app -m "e,$dir/m.json" "$dir/other.txt"
await_exit "$app" || fail "the window did not close after the run"
app=
[ "$(cat "$dir/other.txt")" = "neverdoc" ] || fail "the file's first macro did not play: $(cat "$dir/other.txt")"
python3 - "$conf" "$dir/mine.json" <<'PY' || fail "the working macros did not survive"
import json, sys
macros = json.load(open(sys.argv[1] + "/macros.json"))["macros"]
store = json.load(open(sys.argv[1] + "/automation.json"))
assert [m["name"] for m in macros] == ["Mine"], macros
assert store["macros_dirty"] is True and store["macro_file"] == sys.argv[2], store
PY
echo "macro command line: ok"
