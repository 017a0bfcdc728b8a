#!/bin/sh
# The column operations against programs no one here wrote, on random ASCII texts: cut for cells and
# deletions, column -t for the fixed-width conversion, Python's csv for the way back, awk for sums
# and printf for number sequences. Usage: column_tools.sh PENWRIGHT-COLUMNS PYTHON3
set -eu
run="$1"
py="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
checks=0
export LC_ALL=C

. "$(dirname "$0")/driver_queue.sh"

# Six texts of 40 lines of 0 to 30 printable characters without tabs, each ending in LF.
"$py" - "$dir" <<'PY'
import random, sys
for seed in range(1, 7):
    r = random.Random(seed)
    alphabet = "abcXYZ019 .,;:-_"
    lines = ["".join(r.choice(alphabet) for _ in range(r.randint(0, 30))) for _ in range(40)]
    open(f"{sys.argv[1]}/plain.{seed}", "w", newline="").write("\n".join(lines) + "\n")
PY
n=0
for f in "$dir"/plain.*; do
  for block in "0 1" "0 5" "3 4" "7 19" "12 40" "29 31"; do
    set -- $block
    n=$((n + 1))
    queue "$dir/ours.cells.$n" cells "$f" 0 39 "$1" "$2" 4
    cut -c "$(($1 + 1))-$2" "$f" >"$dir/theirs.cells.$n"
    same "cells $f $block" "$dir/theirs.cells.$n" "$dir/ours.cells.$n"
    queue "$dir/ours.delete.$n" delete "$f" 0 39 "$1" "$2" 4
    cut --complement -c "$(($1 + 1))-$2" "$f" >"$dir/theirs.delete.$n"
    same "delete $f $block" "$dir/theirs.delete.$n" "$dir/ours.delete.$n"
  done
done
run_queued

# Comma-separated texts with equal field counts, no quotes, no column empty on every line, no
# field ending in a blank and no empty last field.
"$py" - "$dir" <<'PY'
import random, sys
for seed in range(1, 7):
    r = random.Random(seed)
    fields = r.randint(1, 6)
    def field(last):
        return "".join(r.choice("abcdXYZ0189.-_ ") for _ in range(r.randint(1 if last else 0, 9))).rstrip() or ("z" if last else "")
    rows = [[field(c == fields - 1) for c in range(fields)] for _ in range(30)]
    for c in range(fields):
        rows[r.randrange(30)][c] = "x" * r.randint(1, 12)
    open(f"{sys.argv[1]}/csv.{seed}", "w", newline="").write("".join(",".join(row) + "\n" for row in rows))
PY
for f in "$dir"/csv.*; do
  queue "$f.keep" fixed "$f" , keep quotes
  column -t -s, -o, "$f" >"$f.theirs-keep"
  same "fixed keep $f" "$f.theirs-keep" "$f.keep"
  queue "$f.fixed" fixed "$f" , drop quotes
  column -t -s, -o '' "$f" >"$f.theirs-drop"
  same "fixed drop $f" "$f.theirs-drop" "$f.fixed"
  queue "$f.widths" widths "$f" ,
done
run_queued
# Back again with the measured widths gives the input, and Python's csv reads the same fields.
set --
for f in "$dir"/csv.?; do
  read -r widths < "$f.widths"
  queue "$f.back" delimited "$f.fixed" "$widths" ,
  same "delimited $f" "$f" "$f.back"
  checks=$((checks + 1))
  set -- "$@" "$f" "$f.back"
done
run_queued
"$py" -c 'import csv, sys
rows = lambda p: list(csv.reader(open(p, newline="")))
failed = [a for a, b in zip(sys.argv[1::2], sys.argv[2::2]) if rows(a) != rows(b)]
for a in failed: print(f"FAIL csv fields {a}")
sys.exit(1 if failed else 0)' "$@" || fail=1

# Sums: whitespace-separated decimal numbers, beside awk.
"$py" - "$dir" <<'PY'
import random, sys
for seed in range(1, 7):
    r = random.Random(seed)
    def number():
        k = r.randrange(4)
        if k == 0: return str(r.randint(-10**6, 10**6))
        if k == 1: return f"{r.uniform(-1000, 1000):.{r.randint(0, 6)}f}"
        if k == 2: return f"{r.uniform(-9, 9):.3f}e{r.randint(-5, 5)}"
        return f".{r.randint(0, 999)}"
    lines = [" \t".join(number() for _ in range(r.randint(0, 7))) for _ in range(50)]
    open(f"{sys.argv[1]}/sum.{seed}", "w").write("\n".join(lines) + "\n")
PY
for f in "$dir"/sum.*; do
  queue "$f.ours" sum "$f"
  awk '{ for (i = 1; i <= NF; i++) s += $i } END { printf "%.10f\n", s }' "$f" >"$f.theirs"
  same "sum $f" "$f.theirs" "$f.ours"
done
run_queued

# Number sequences on empty rows: printf right-aligns them to the longest one.
k=0
for spec in "1 1 12" "-15 7 9" "9999 -1250 17" "0 0 3" "-3 1 7"; do
  set -- $spec
  start=$1 inc=$2 n=$3
  k=$((k + 1))
  printf "%${n}s" "" | tr ' ' '\n' | head -c $((n - 1)) >"$dir/rows.$k"
  for form in dec hex; do
    : >"$dir/values"
    i=0
    while [ $i -lt "$n" ]; do
      v=$((start + i * inc))
      if [ $form = hex ]; then printf '%X\n' $((v & 0xFFFFFFFF)); else printf '%d\n' "$v"; fi >>"$dir/values"
      i=$((i + 1))
    done
    w=$(awk '{ if (length($0) > w) w = length($0) } END { print w }' "$dir/values")
    while read -r v; do printf '%*s\n' "$w" "$v"; done <"$dir/values" | head -c -1 >"$dir/theirs.numbers.$k.$form"
    if [ $form = hex ]; then extra=hex; else extra=; fi
    # shellcheck disable=SC2086
    queue "$dir/ours.numbers.$k.$form" numbers "$dir/rows.$k" 0 $((n - 1)) 0 "$start" "$inc" $extra
    same "numbers $spec $form" "$dir/theirs.numbers.$k.$form" "$dir/ours.numbers.$k.$form"
  done
done
run_queued

compare_all

echo "$checks checks"
exit $fail
