#!/usr/bin/env bash
# Git from the editor as a user drives it, the program started inside script(1) so that it has a
# controlling terminal, with a logging git first on PATH and real git in a scratch repository: the
# toolbar's branch asked at most every 2 s, Commit Current File on "[a].c" beside a changed "a.c",
# Blame copied, Add All New Files with names git would quote or read as magic and 30,000 long ones,
# the git row (a refused reset, commit without an editor, an alias reading /dev/tty, one that sleeps
# until Stop), Build Tag Index asking for a project's own command, Find Symbol, and a checkout from
# Git Branches.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
source "$(dirname "$0")/settled_input.sh"
begin_window_test
write_shortcuts project.new-project-workspace Ctrl+Alt+0 git.commit-current Ctrl+Alt+1 git.add-untracked Ctrl+Alt+2 git.blame-current Ctrl+Alt+3 \
  view.toolbars-windows.toolbars.git Ctrl+Alt+4 view.toolbars-windows.git.git-shell Ctrl+Alt+5 \
  view.toolbars-windows.git.git-branch-manager Ctrl+Alt+6 project.build-tag-index Ctrl+Alt+7 \
  search.find-symbol Ctrl+Alt+8 project.open-project-workspace Ctrl+Alt+9
fake_chooser
repo=$dir/repo
mkdir "$repo"
g() { /usr/bin/git -C "$repo" "$@"; }
# True when git's answer to ARGS... is TEXT: answers TEXT ARGS...
answers() { [ "$(g "${@:2}")" = "$1" ]; }
g init -q -b main
g config user.name Tester
g config user.email tester@example.invalid
g config commit.gpgsign false
g config alias.nap '!sleep 37'
g config alias.tty '!read x </dev/tty'
printf 'int a;\n' >"$repo/a.c"
printf 'int b;\nint c;\n' >"$repo/[a].c"
g add -A
g commit -qm first
g branch topic
printf 'int a = 1;\n' >"$repo/a.c"
printf 'int b = 2;\nint c;\n' >"$repo/[a].c"
# Each run is logged as it starts and as it ends.
cat >"$dir/bin/git" <<SH
#!/bin/sh
echo "\$*" >>"$dir/git.log"
/usr/bin/git "\$@"
status=\$?
echo "end \$*" >>"$dir/git.log"
exit \$status
SH
chmod +x "$dir/bin/git"
: >"$dir/git.log"
: >"$dir/calls"

# script(1) runs the line through $SHELL, or sh where it is unset; exec keeps the program its child
# whichever shell that is (dash forks for a last command).
PATH="$dir/bin:$PATH" script -qfec "exec $(printf '%q ' "$program" --new-instance "$repo/[a].c")" /dev/null \
  </dev/null >/dev/null 2>&1 &
terminal=$!
await_window
# The program itself, so that the exit trap and the close below reach it rather than script(1).
app=$(pgrep -P "$terminal" -x penwright) || fail "script(1) did not run the program as its child"
xdotool windowmove --sync "$win" 0 0
xdotool windowfocus --sync "$win"
await_frames

# The toolbar: the branch, and at most one rev-parse every two seconds however often it repaints.
press ctrl+alt+4
on_screen Branches
# One read of the toolbar for the clicks below (a read costs seconds); Blame, which tesseract does
# not always read, stands 66 points left of Branches.
branches_at=$(word_position Branches)
blame_at="$((${branches_at% *} - 66)) ${branches_at#* }"
# The branch name is small beside its icon: read from that spot alone, enlarged.
branch_shown() {
  import -window "$win" -crop 40x20+22+66 +repage -resize 500% "$dir/branch.png"
  tesseract "$dir/branch.png" - --psm 7 2>/dev/null | grep -qw "$1"
}
branch_shown main || fail "the toolbar does not show the branch"
before=$(grep -c '^rev-parse --abbrev-ref HEAD$' "$dir/git.log" || true)
until=$((${EPOCHREALTIME/./} + 5000000))
while [ "${EPOCHREALTIME/./}" -lt "$until" ]; do xdotool mousemove 600 $((300 + RANDOM % 200)); pause 0.02; done
asked=$(($(grep -c '^rev-parse --abbrev-ref HEAD$' "$dir/git.log") - before))
[ "$asked" -le 5 ] || fail "the toolbar asked git for its branch $asked times in 5 s"
echo "rev-parse in 5 s of repaints: $asked"

# Commit Current File by the keyboard: the message field has it, Tab goes on to Commit.
ended() { grep -qxF "end $1" "$dir/git.log"; }
# Waits for the git run ARGS to end and the window to draw its answer.
after_git() { eventually ended "$1" || fail "git $1 did not end"; await_frames; }
press ctrl+alt+1
after_git 'diff HEAD --stat -- [a].c'
shot commit
enter 'fix b'
press Tab space
# The commit's run ends once git has written the index as well as the commit.
eventually ended 'commit -F - -- [a].c' || fail "Commit Current File ran no commit of [a].c"
answers 'fix b' log -1 --format=%s || fail "Commit Current File did not commit"
[ "$(g show --name-only --format= HEAD)" = '[a].c' ] || fail "the commit holds more than [a].c: $(g show --name-only --format= HEAD)"
[ "$(g status --porcelain)" = ' M a.c' ] || fail "a.c did not stay changed"

# Blame by the mouse, then Copy: the lines between the echo and the closing line are git's own.
click_at $blame_at
shot blame
g blame --date=short -- '[a].c' >"$dir/blame.want"
# Copy again until the run has ended: its lines come together at the end.
# tesseract reads the panel's small header buttons poorly: Copy stands 113 points from the window's
# right edge, the header 176 points above its bottom.
eval "$(xdotool getwindowgeometry --shell "$win")"
copy_output() { click_at $((WIDTH - 113)) $((HEIGHT - 176)); }
copied_blame() {
  copy_output
  xclip -o -selection clipboard | sed '1d;$d' | cmp -s - "$dir/blame.want"
}
eventually copied_blame || fail "the copied blame lines differ from git blame --date=short"

# Add All New Files: names git would quote, split or read as magic, and 30,000 long ones.
python3 - "$repo" <<'PY'
import os, sys
root = sys.argv[1]
names = ["caf\u00e9.txt", 'a"b.txt', "*", ":(glob)x", "line\nbreak"]
os.mkdir(os.path.join(root, "many"))
names += ["many/" + "n" * 200 + "%05d" % i for i in range(30000)]
for name in names:
    open(os.path.join(root, name), "w").close()
PY
press ctrl+alt+2
added() {
  g status --porcelain -z | python3 -c "
import sys
entries = sys.stdin.buffer.read().split(b'\0')
added = [e[3:] for e in entries if e.startswith(b'A  ')]
sys.exit(0 if len(added) == 30005 and 'caf\u00e9.txt'.encode() in added and b'line\nbreak' in added else 1)"
}
added_all() { grep -qxF 'end update-index --add -z --stdin' "$dir/git.log"; }
eventually added_all || fail "Add All New Files did not end"
added || fail "Add All New Files did not add every new file"
# Unstaged and gone again, so that the tag index and the checkouts below do not write 30,000 files.
g reset -q
rm -rf "$repo/many"
head=$(g rev-parse HEAD)

# The git row: Git Shell gives it the keyboard, and it keeps it after each line.
press ctrl+alt+5
git_line() {
  enter "$1"
  press Return
  after_git "$1"
}
git_line 'log --oneline -1'
enter 'reset --hard'
press Return
git_line commit
git_line tty
enter nap
press Return
sleeping() { pgrep -fx 'sleep 37' >/dev/null; }
woken() { ! sleeping; }
eventually sleeping || fail "the sleeping alias did not start"
shot git-row
click_word Stop
eventually woken || fail "Stop left the alias's sleep running"
expect_lines() { python3 - "$dir/row.txt" "$@" <<'PY'
import sys
lines = open(sys.argv[1]).read().split("\n")
want = sys.argv[2:]
i = 0
for line in lines:
    if i < len(want) and want[i] in line:
        i += 1
sys.exit(0 if i == len(want) else 1)
PY
}
row_copied() {
  copy_output
  xclip -o -selection clipboard >"$dir/row.txt"
  expect_lines "$ git log --oneline -1" "$(g log --oneline -1)" "Finished (exit status 0)" \
    "$ git reset --hard" "This command can replace working data" \
    "$ git commit" "Exit status" "$ git tty" "Exit status" "$ git nap" "Stopped"
}
eventually row_copied || { cat "$dir/row.txt" >&2; fail "the git row's lines are not the runs'"; }
[ "$(g rev-parse HEAD)" = "$head" ] || fail "git commit without an editor committed"

# Build Tag Index: a New Project in the repository, whose default tag command runs unasked.
printf 'int first;\n/* ;" */ int quoted;\nint back_slash; /* \\\\ */\nint dollar; /* $ */\n' >"$repo/src.c"
press ctrl+alt+0
press ctrl+a
enter Demo
press Return
project=$repo/Demo.zevararuzovar
eventually test -f "$project" || fail "New Project wrote no project"
press ctrl+alt+7
eventually test -s "$repo/tags" || fail "Build Tag Index with the default options did not run"
# A project file naming its own command asks first; Escape runs nothing.
set_tags() {
  python3 - "$project" "$1" "$2" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["tags"]["command"], d["tags"]["args"] = sys.argv[2], sys.argv[3]
json.dump(d, open(sys.argv[1], "w"))
PY
  printf '%s\n' "$project" >"$dir/answer"
  local calls
  calls=$(wc -l <"$dir/calls" 2>/dev/null || echo 0)
  press ctrl+alt+9
  asked() { [ "$(wc -l <"$dir/calls")" -gt "$calls" ]; }
  eventually asked || fail "Open Project asked no file"
  await_frames
}
set_tags sh "-c 'touch pwned'"
press ctrl+alt+7
shot tag-confirmation
press Escape
await_frames
[ ! -e "$repo/pwned" ] || fail "Escape ran the project's tag command"
# Options that leave line numbers out, confirmed with Continue: Find Symbol then finds by pattern.
rm "$repo/tags"
set_tags ctags "-R --fields=-n"
press ctrl+alt+7
press Return
eventually test -s "$repo/tags" || fail "Continue did not run the tag command"
# The status bar's "Ln N, Col 1", read from its corner alone.
caret_line() {
  import -window "$win" -crop 80x18+2+$((HEIGHT - 24)) +repage -resize 400% "$dir/caret.png"
  tesseract "$dir/caret.png" - --psm 7 2>/dev/null | grep -q "^Ln $1,"
}
line=2
for symbol in quoted back_slash dollar; do
  press ctrl+alt+8
  # The first Find Symbol reads the index off the frame; the others find it kept.
  [ $line -gt 2 ] || { on_screen Symbol; shot find-symbol-window; }
  press ctrl+a
  enter "$symbol"
  press Return
  eventually caret_line $line || { shot "find-$symbol"; fail "Find Symbol did not put the caret on $symbol's line"; }
  line=$((line + 1))
done

# Git Branches by the keyboard: "Check out" has it, Continue too.
press ctrl+alt+6
after_git 'branch --format=%(HEAD) %(refname:short)'
shot branches
press space Return
eventually answers topic branch --show-current || { shot checkout; fail "the checkout did not switch to topic"; }
# And by the mouse, back to main.
click_at $branches_at
after_git 'branch --format=%(HEAD) %(refname:short)'
click_word Check
shot checkout-confirm
click_word Continue
eventually answers main branch --show-current || { shot checkout-by-mouse; fail "the checkout by the mouse did not switch to main"; }
eventually branch_shown main || fail "the toolbar did not follow the checkout"
kill -TERM "$app"
gone() { ! kill -0 "$app" 2>/dev/null; }
eventually gone || fail "penwright did not close"
app=
wait "$terminal" || fail "penwright did not end with status 0"
