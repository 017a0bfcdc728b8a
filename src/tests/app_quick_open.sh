#!/usr/bin/env bash
# Quick Open in the real window over a generated tree of 31 folders of 1,000 files (more than the
# walk takes), with .git, node_modules, target, a file named target, links and a 14-level chain. A
# Python walk and score by the same rules tell which file each query opens; typing and saving then
# shows which file opened. By keyboard alone: Ctrl+Shift+O, a query and Enter; Down, Down, Enter;
# queries whose only hits are skipped open nothing and Escape gives the keys back to the text; an
# absolute path outside the tree opens. By mouse: a click on a row read from the screen opens it.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
root="$dir/tree"

# The filler names hold digits, "d", "." and "txt" only, so a query of other letters hits only the
# files named for it.
/usr/bin/python3 - "$root" >"$dir/oracle" <<'PY'
import os, sys
root = sys.argv[1]
for f in range(31):
    os.makedirs(os.path.join(root, 'd%02d' % f))
    for i in range(1000):
        open(os.path.join(root, 'd%02d' % f, '%04d.txt' % i), 'w').close()
def touch(relative, text=''):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)
for skipped in ('.git/zqkg.txt', 'node_modules/zqkn.txt', 'target/zqkt.txt', 'd03/target'):
    touch(skipped)
touch('start.txt', 'start\n')
touch('zqkv/alpha.txt', 'alpha\n')
touch('zqkv/bravo.txt', 'bravo\n')
touch('zqkv/charlie.txt', 'charlie\n')
touch('/'.join(['c'] * 13) + '/zqkd.txt')
touch('/'.join(['c'] * 5) + '/zqkm.txt', 'middle\n')
os.symlink(os.path.join(root, 'start.txt'), os.path.join(root, 'zqkl'))
os.symlink(os.path.join(root, 'zqkv'), os.path.join(root, 'zqkf'))
out, unread = [], []
def walk(folder, depth):
    if depth > 12 or len(out) >= 30000:
        unread.append(folder)
        return
    with os.scandir(folder) as entries:
        for e in entries:
            if e.name.startswith('.') or e.name in ('node_modules', 'target') or e.is_symlink():
                continue
            if e.is_dir(follow_symlinks=False):
                walk(e.path, depth + 1)
            else:
                out.append(e.path)
walk(root, 0)
capped = [u for u in unread if os.path.basename(u).startswith('d')]
assert capped, 'the cap left no folder unread'
open(os.path.join(capped[0], 'zqkc.txt'), 'w').close()
out.sort(key=lambda p: [os.fsencode(c) for c in p.split('/') if c])
def score(query, text):
    q, t, p, g = query.lower(), text.lower(), 0, 0
    for c in q:
        found = t.find(c, p)
        if found < 0:
            return None
        g, p = g + found - p, found + 1
    if q in text.rsplit('/', 1)[-1].lower():
        g //= 4
    return g + len(text.encode()) // 8
for query in ('0512', 'zqkv', 'zqkm'):
    hits = sorted((s, i) for i, s in enumerate(score(query, os.path.relpath(p, root)) for p in out) if s is not None)
    print(query, ' '.join(out[i] for _, i in hits[:3]))
PY
first() { awk -v q="$1" '$1 == q { print $2 }' "$dir/oracle"; }
third() { awk -v q="$1" '$1 == q { print $4 }' "$dir/oracle"; }
# The first row is drawn once the candidates are there and one matches.
rows_drawn() { [ "$(import -window "$win" -crop 200x12+292+156 -format %k info:)" -gt 1 ]; }
# Marks the active document with a letter and saves it: the file that opened holds it. Closing it
# makes start.txt active again, so the next Quick Open lists the tree.
mark() { type_text "$1"; press ctrl+s; }
mark_and_close() { mark "$1"; expect_file "$2" "$3"; press ctrl+w; }
printf 'o\n' >"$dir/outside.txt"

start_app "$root/start.txt"
press ctrl+shift+o
await_frames
shot quick-open-window
type_text "0512"
eventually rows_drawn || fail "no rows for 0512"
press Return
mark_and_close A "$(first 0512)" 'A'

press ctrl+shift+o
type_text "zqkv"
eventually rows_drawn || { shot no-rows; fail "no rows for zqkv"; }
press Down Down Return
mark_and_close B "$(third zqkv)" 'Bcharlie\n'

press ctrl+shift+o
type_text "zqkm"
eventually rows_drawn || fail "no rows for zqkm"
press Return
mark_and_close C "$(first zqkm)" 'Cmiddle\n'

# Depth 13, node_modules, target, a link to a file and one to a folder, .git, the folder after the cap.
for query in zqkd zqkn zqkt zqkl zqkf zqkg zqkc; do
  press ctrl+shift+o
  type_text "$query"
  press Return
  ! rows_drawn || fail "$query has a row"
done
shot quick-open-nothing
press Escape
mark D
expect_file "$root/start.txt" 'Dstart\n'

press ctrl+shift+o
type_text "$dir/outside.txt"
press Return
mark_and_close E "$dir/outside.txt" 'Eo\n'

press ctrl+shift+o
type_text "zqkv"
eventually rows_drawn || { shot no-rows; fail "no rows for zqkv"; }
shot quick-open-rows
click_word "zqkv/bravo.txt"
mark F
expect_file "$root/zqkv/bravo.txt" 'Fbravo\n'
quit_app
