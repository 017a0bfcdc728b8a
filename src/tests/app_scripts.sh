#!/usr/bin/env bash
# "-s" on real files: a script that edits and saves ends and closes the window (the bytes checked
# against Python's version of the same edits); find and replace in a folder give grep's count and
# sed's bytes; a 5,000-write loop keeps every write; Escape stops a loop and a throwing script
# keeps the window, each with its line in the output panel.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" "${clip:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
write_shortcuts view.toolbars-windows.output-window Ctrl+Alt+5
# True while the program runs and draws: two more frames within ten seconds.
draws_on() {
  local count
  count=$(frames_drawn)
  for _ in $(seq 200); do
    kill -0 "$app" 2>/dev/null || return 1
    [ "$(frames_drawn)" -ge $((count + 2)) ] && return 0
    sleep 0.05
  done
  return 1
}
# The output panel's lines, through its Copy button (at the right of the panel's header, which sits
# 177 pixels above the window's bottom edge at the panel's first height).
output_text() {
  local geometry width height
  geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p')
  width=${geometry%x*} height=${geometry#*x}
  click_at "$((width - 113))" "$((height - 177))"
  timeout 5 xclip -o -selection clipboard
}
# True once the output panel holds TEXT; false at once when the window is gone.
output_is() { kill -0 "$app" 2>/dev/null && [ "$(output_text 2>/dev/null)" = "$1" ]; }

# Top, write, replace all, gotoLine, key, a caught error from the editor, save: saved and closed.
printf 'cat one\ntwo cat\nthree\nfour\n' >"$dir/doc.txt"
cat >"$dir/edit.js" <<'JS'
const d = editor.activeDocument;
d.gotoLine(3);
d.top();
d.write("# head\n");
const fr = d.findReplace;
fr.replaceAll = true;
fr.replace("cat", "dog");
d.gotoLine(4);
d.key("End");
d.write("!");
try {
  d.key("NoSuchKey");
} catch (e) {
  d.write(" [" + e.message + "]");
}
editor.save();
JS
python3 - "$dir/doc.txt" "$dir/expected" <<'PY'
import sys
lines = ("# head\n" + open(sys.argv[1]).read().replace("cat", "dog")).split("\n")
lines[3] += "! [key: unsupported key NoSuchKey]"
open(sys.argv[2], "w").write("\n".join(lines))
PY
launch_app -s "e,$dir/edit.js" "$dir/doc.txt"
await_exit "$app" || fail "the window did not close after the script"
app=
cmp "$dir/doc.txt" "$dir/expected" || { od -c "$dir/doc.txt" | head >&2; fail "the saved document differs from Python's"; }

# Find and replace in a folder named relative to the document: grep's count, sed's bytes.
mkdir -p "$dir/tree/sub"
printf 'a cat\ncat cat\n' >"$dir/tree/one.txt"
printf 'the cat\r\n' >"$dir/tree/sub/two.txt"
printf 'dog\n' >"$dir/tree/none.txt"
cp -r "$dir/tree" "$dir/tree.expected"
find "$dir/tree.expected" -type f -exec sed -i 's/cat/dog/g' {} +
hits=$(grep -ro cat "$dir/tree" | wc -l)
printf '\n' >"$dir/counts.txt"
cat >"$dir/files.js" <<'JS'
const f = editor.frInFiles;
f.directoryStart = "tree";
f.searchSubs = true;
const found = f.find("cat");
const replaced = f.replace("cat", "dog");
editor.activeDocument.write(found + " " + replaced + "\n");
editor.save();
JS
launch_app -s "e,$dir/files.js" "$dir/counts.txt"
await_exit "$app" || fail "the window did not close after the files script"
app=
[ "$(cat "$dir/counts.txt")" = "$hits $hits" ] || fail "the counts $(cat "$dir/counts.txt") are not grep's $hits"
diff -r "$dir/tree" "$dir/tree.expected" >&2 || fail "the replaced files differ from sed's"

# Every one of 5,000 writes reaches the saved file.
# One line break in the file fixes its line ending (an empty file takes the default for new ones).
printf '\n' >"$dir/many.txt"
printf 'const d = editor.activeDocument;\nfor (let i = 0; i < 5000; ++i) d.write(i + "\\n");\neditor.save();\n' >"$dir/many.js"
python3 -c 'import sys; open(sys.argv[1], "w").write("".join(f"{i}\n" for i in range(5000)) + "\n")' "$dir/many.expected"
launch_app -s "e,$dir/many.js" "$dir/many.txt"
await_exit "$app" 300 || fail "the window did not close after the 5,000 writes"
app=
cmp "$dir/many.txt" "$dir/many.expected" || { head -c 120 "$dir/many.txt" | od -c | head >&2; fail "the file does not hold the 5,000 writes in order"; }

# A throwing script under "e,": the window stays, the error in the output panel, the file unsaved.
printf 'keep\n' >"$dir/keep.txt"
cp "$dir/keep.txt" "$dir/keep.orig"
printf 'editor.activeDocument.write("x");\nthrow new Error("bad input");\n' >"$dir/throw.js"
start_app -s "e,$dir/throw.js" "$dir/keep.txt"
# The script has ended once its error shows; the window draws on after that.
eventually output_is "$dir/throw.js:2: bad input" ||
  { draws_on || fail "the window closed after a throwing script"; fail "the output panel does not hold the error: $(output_text)"; }
draws_on || fail "the window closed after a throwing script"
shot script-threw
cmp "$dir/keep.txt" "$dir/keep.orig" || fail "a throwing script saved the document"
quit_app

# Escape stops a loop: the window stays and says so.
printf 'for (;;) {}\n' >"$dir/loop.js"
start_app -s "e,$dir/loop.js" "$dir/keep.txt"
press Escape ctrl+alt+5
eventually output_is "Script stopped: $dir/loop.js" ||
  { draws_on || fail "the window closed after a stopped script"; fail "the output panel does not say the script stopped: $(output_text)"; }
draws_on || fail "the window closed after a stopped script"
shot script-stopped
quit_app
echo "app scripts: ok"
