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

same() {  # name, expected file, actual file
  checks=$((checks + 1))
  if ! cmp -s "$2" "$3"; then
    echo "FAIL $1"; diff "$2" "$3" | head -8; fail=1
  fi
}

# Six texts of 40 lines of 0 to 30 printable characters without tabs, each ending in LF.
"$py" - "$dir" <<'PY'
import random, sys
for seed in range(1, 7):
    r = random.Random(seed)
    alphabet = "abcXYZ019 .,;:-_"
    lines = ["".join(r.choice(alphabet) for _ in range(r.randint(0, 30))) for _ in range(40)]
    open(f"{sys.argv[1]}/plain.{seed}", "w", newline="").write("\n".join(lines) + "\n")
PY
for f in "$dir"/plain.*; do
  for block in "0 1" "0 5" "3 4" "7 19" "12 40" "29 31"; do
    set -- $block
    "$run" cells "$f" 0 39 "$1" "$2" 4 >"$dir/ours"
    cut -c "$(($1 + 1))-$2" "$f" >"$dir/theirs"
    same "cells $f $block" "$dir/theirs" "$dir/ours"
    "$run" delete "$f" 0 39 "$1" "$2" 4 >"$dir/ours"
    cut --complement -c "$(($1 + 1))-$2" "$f" >"$dir/theirs"
    same "delete $f $block" "$dir/theirs" "$dir/ours"
  done
done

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
  "$run" fixed "$f" , keep quotes >"$dir/ours"
  column -t -s, -o, "$f" >"$dir/theirs"
  same "fixed keep $f" "$dir/theirs" "$dir/ours"
  "$run" fixed "$f" , drop quotes >"$dir/fixed"
  column -t -s, -o '' "$f" >"$dir/theirs"
  same "fixed drop $f" "$dir/theirs" "$dir/fixed"
  # Back again with the measured widths gives the input, and Python's csv reads the same fields.
  "$run" delimited "$dir/fixed" "$("$run" widths "$f" ,)" , >"$dir/back"
  same "delimited $f" "$f" "$dir/back"
  checks=$((checks + 1))
  "$py" -c 'import csv, sys; rows = lambda p: list(csv.reader(open(p, newline=""))); sys.exit(rows(sys.argv[1]) != rows(sys.argv[2]))' \
    "$f" "$dir/back" || { echo "FAIL csv fields $f"; fail=1; }
done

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
  "$run" sum "$f" >"$dir/ours"
  awk '{ for (i = 1; i <= NF; i++) s += $i } END { printf "%.10f\n", s }' "$f" >"$dir/theirs"
  same "sum $f" "$dir/theirs" "$dir/ours"
done

# Number sequences on empty rows: printf right-aligns them to the longest one.
for spec in "1 1 12" "-15 7 9" "9999 -1250 17" "0 0 3" "-3 1 7"; do
  set -- $spec
  start=$1 inc=$2 n=$3
  printf "%${n}s" "" | tr ' ' '\n' | head -c $((n - 1)) >"$dir/rows"
  for form in dec hex; do
    : >"$dir/values"
    i=0
    while [ $i -lt "$n" ]; do
      v=$((start + i * inc))
      if [ $form = hex ]; then printf '%X\n' $((v & 0xFFFFFFFF)); else printf '%d\n' "$v"; fi >>"$dir/values"
      i=$((i + 1))
    done
    w=$(awk '{ if (length($0) > w) w = length($0) } END { print w }' "$dir/values")
    while read -r v; do printf '%*s\n' "$w" "$v"; done <"$dir/values" | head -c -1 >"$dir/theirs"
    if [ $form = hex ]; then extra=hex; else extra=; fi
    "$run" numbers "$dir/rows" 0 $((n - 1)) 0 "$start" "$inc" $extra >"$dir/ours"
    same "numbers $spec $form" "$dir/theirs" "$dir/ours"
  done
done

echo "$checks checks"
exit $fail
