#!/bin/sh
# The text library against programs no one here wrote: GNU sort, unexpand and expand, on random
# ASCII texts. Usage: textops_tools.sh PENWRIGHT-TEXTOPS PYTHON3
set -eu
run="$1"
py="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
export LC_ALL=C

# gen DIR NAME=ALPHABET...: for seeds 1 to 6, DIR/NAME.SEED holds 60 random lines of 0-12
# characters of the alphabet, sometimes without a final LF.
gen() {
  "$py" - "$@" <<'PY'
import random, sys
folder = sys.argv[1]
for spec in sys.argv[2:]:
    name, alphabet = spec.split("=", 1)
    for seed in range(1, 7):
        r = random.Random(seed)
        lines = ["".join(r.choice(alphabet) for _ in range(r.randint(0, 12))) for _ in range(60)]
        text = "\n".join(lines) + ("\n" if seed % 3 else "")
        open(f"{folder}/{name}.{seed}", "w", newline="").write(text)
PY
}

checks=0
. "$(dirname "$0")/driver_queue.sh"

# Mixed letters, digits, blanks, signs and separators; the narrower alphabets leave out what C-locale
# sort reads differently: "+" and "," under -n (no thousands separator, "+5" is 0), and [ \ ] ^ _ `
# under -f (sort folds to upper case, which puts them before the letters).
full='aAbBzZ019  	.-,:+_[x'
numeric='0123456789  	.-:ab'
fold='aAbBzZ0 	.-:x{~'
# Left out: end character positions (sort runs them past the field), -M («Juneau» is June there),
# -V, -R and -g (other rules), and non-ASCII text under -f, -d or character positions.
cases='full||
full|--descending|-r
full|--ignore-leading-blanks|-b
full|--order dictionary|-d
full|--stable --key 2|-s -k2
full|--delimiter : --key 2,2|-t: -k2,2
full|--delimiter : --key 2.2 --stable|-t: -k2.2 -s
full|--key 2.2|-k2.2
full|--key 1,2 --key 3.1 --descending|-k1,2 -k3.1 -r
full|--ignore-leading-blanks --key 2.3,3|-b -k2.3,3
full|--duplicates keys --stable|-u
full|--duplicates keys --stable --key 2,2|-u -k2,2
full|--order dictionary --key 2 --descending --stable|-d -k2 -r -s
numeric|--order numeric|-n
numeric|--order numeric --delimiter : --key 2,2 --stable|-n -t: -k2,2 -s
numeric|--order numeric --duplicates keys --stable|-n -u
fold|--ignore-case|-f
fold|--ignore-case --duplicates keys --stable|-f -u
fold|--ignore-case --order dictionary --key 2|-f -d -k2'
echo "$cases" > "$dir/cases"
gen "$dir" "full=$full" "numeric=$numeric" "fold=$fold" "tabs=ab      		"
n=0
for seed in 1 2 3 4 5 6; do
  while IFS='|' read -r alphabet ours theirs; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    sort $theirs "$dir/$alphabet.$seed" > "$dir/expected.sort.$n"
    # shellcheck disable=SC2086
    queue "$dir/actual.sort.$n" sort $ours "$dir/$alphabet.$seed"
    same "sort $theirs (seed $seed)" "$dir/expected.sort.$n" "$dir/actual.sort.$n"
  done < "$dir/cases"
done
run_queued

# Our entab writes a space where one column remains before a stop; unexpand writes a tab there.
# one_column_tabs_to_spaces FILE.WIDTH.LEADING...: rewrites each such file in place.
one_column_tabs_to_spaces() {
  "$py" - "$@" <<'PY'
import sys
for path in sys.argv[1:]:
    width, leading = int(path.split(".")[-2]), path.endswith(".1")
    out = []
    for line in open(path, newline="").read().split("\n"):
        col, region, s = 0, True, ""
        for c in line:
            if c == "\t":
                nxt = (col // width + 1) * width
                s += " " if region and nxt - col == 1 else "\t"
                col = nxt
            else:
                if c != " " and leading: region = False
                s += c
                col += 1
        out.append(s)
    open(path, "w", newline="").write("\n".join(out))
PY
}

for seed in 1 2 3 4 5 6; do
  for width in 2 3 4 8; do
    unexpand -a -t "$width" "$dir/tabs.$seed" > "$dir/unexpanded.$seed.$width.0"
    unexpand --first-only -t "$width" "$dir/tabs.$seed" > "$dir/unexpanded.$seed.$width.1"
  done
done
one_column_tabs_to_spaces "$dir"/unexpanded.*
for seed in 1 2 3 4 5 6; do
  for width in 2 3 4 8; do
    queue "$dir/entab.$seed.$width.0" entab --tab-width "$width" "$dir/tabs.$seed"
    queue "$dir/entab.$seed.$width.1" entab --leading-only --tab-width "$width" "$dir/tabs.$seed"
  done
done
run_queued
for seed in 1 2 3 4 5 6; do
  for width in 2 3 4 8; do
    actual="$dir/entab.$seed.$width.0"
    same "unexpand -a -t $width (seed $seed)" "$dir/unexpanded.$seed.$width.0" "$actual"
    expand -t "$width" "$dir/tabs.$seed" > "$dir/expanded-in.$seed.$width"
    expand -t "$width" "$actual" > "$dir/expanded-out.$seed.$width"
    same "expand -t $width keeps columns (seed $seed)" "$dir/expanded-in.$seed.$width" "$dir/expanded-out.$seed.$width"
    same "unexpand --first-only -t $width (seed $seed)" "$dir/unexpanded.$seed.$width.1" "$dir/entab.$seed.$width.1"
  done
done

# Line diffs: Myers edit counts (deleted plus inserted lines) equal diff --minimal's; patience
# lies between those and git's patience diff, whose fallback inside a range is not minimal.
licenses=/usr/share/common-licenses
"$py" - "$licenses" "$dir" <<'PY'
import random, sys
src, out = sys.argv[1], sys.argv[2]
r = random.Random(5)
for name in ("GPL-2", "LGPL-2.1", "GFDL-1.3"):
    lines = open(f"{src}/{name}").read().split("\n")
    for k in range(2):
        edited = list(lines)
        for _ in range(40):
            i = r.randrange(len(edited))
            op = r.randrange(3)
            if op == 0: del edited[i]
            elif op == 1: edited.insert(i, r.choice(lines))
            else: edited[i] = edited[i][::-1]
        open(f"{out}/{name}.edit{k}", "w").write("\n".join(edited))
    # A long text written one character per line.
    text = open(f"{src}/{name}").read()[:6000]
    open(f"{out}/{name}.chars", "w").write("\n".join(text))
    open(f"{out}/{name}.chars2", "w").write("\n".join(text.replace("the", "a").replace("of", "off")))
PY
cat > "$dir/diff-pairs" <<PAIRS
$licenses/LGPL-2 $licenses/LGPL-2.1
$licenses/GFDL-1.2 $licenses/GFDL-1.3
$licenses/GPL-2 $licenses/GPL-3
$licenses/GPL-2 $dir/GPL-2.edit0
$dir/GPL-2.edit0 $dir/GPL-2.edit1
$licenses/LGPL-2.1 $dir/LGPL-2.1.edit0
$dir/LGPL-2.1.edit1 $licenses/LGPL-2.1
$licenses/GFDL-1.3 $dir/GFDL-1.3.edit1
$dir/GPL-2.chars $dir/GPL-2.chars2
$dir/LGPL-2.1.chars $dir/LGPL-2.1.chars2
$dir/GFDL-1.3.chars $dir/GFDL-1.3.chars2
PAIRS
n=0
set --
while read -r left right; do
  n=$((n + 1))
  queue "$dir/myers.$n" line-diff --myers "$left" "$right"
  queue "$dir/patience.$n" line-diff --patience "$left" "$right"
  diff --minimal "$left" "$right" > "$dir/minimal.$n" || true
  git diff --no-index --patience --numstat "$left" "$right" > "$dir/git.$n" || true
  set -- "$@" "$dir/minimal.$n" "$dir/myers.$n" "$dir/patience.$n" "$dir/git.$n"
done < "$dir/diff-pairs"
run_queued
# One awk counts for every pair, in order: the lines diff marks, the lines each listing deletes plus
# those it inserts, and git's added plus deleted (left empty when git printed nothing).
awk 'BEGIN { for (i = 1; i < ARGC; i++) kind[ARGV[i]] = (i - 1) % 4 }
  kind[FILENAME] == 0 && /^[<>]/ { s[FILENAME]++ }
  (kind[FILENAME] == 1 || kind[FILENAME] == 2) && /^delete|^insert/ { s[FILENAME] += $3 }
  (kind[FILENAME] == 1 || kind[FILENAME] == 2) && /^replace/ { s[FILENAME] += $3 + $5 }
  kind[FILENAME] == 3 { s[FILENAME] += $1 + $2; printed[FILENAME] = 1 }
  END { for (i = 1; i < ARGC; i += 4)
          print s[ARGV[i]] + 0, s[ARGV[i + 1]] + 0, s[ARGV[i + 2]] + 0, printed[ARGV[i + 3]] ? s[ARGV[i + 3]] : "" }' \
  "$@" > "$dir/diff-counts"
set --
while read -r left right && read -r minimal myers patience git_patience <&3; do
  checks=$((checks + 1))
  if [ "$myers" != "$minimal" ] || [ "$patience" -lt "$minimal" ] || [ "$patience" -gt "${git_patience:-0}" ]; then
    echo "FAIL line-diff $left $right: myers $myers patience $patience, diff --minimal $minimal, git $git_patience"; fail=1
  fi
done < "$dir/diff-pairs" 3< "$dir/diff-counts"

# The comparison driver: one row of each kind with its highlights, and a block copied across.
printf 'a\nb\303\251c\nd\n' > "$dir/left.txt"
printf 'a\nbxc\nd\ne' > "$dir/right.txt"
queue "$dir/diff.json" diff "$dir/left.txt" "$dir/right.txt"
queue "$dir/merge.0" merge "$dir/left.txt" "$dir/right.txt" 0
queue "$dir/merge.1" merge --to-left "$dir/left.txt" "$dir/right.txt" 1
run_queued
cat > "$dir/expected" <<'JSON'
{"rows":[{"kind":"Same","left":{"line":1,"text":"a","highlights":[]},"right":{"line":1,"text":"a","highlights":[]}},{"kind":"Changed","left":{"line":2,"text":"b\u00e9c","highlights":[[1,3]]},"right":{"line":2,"text":"bxc","highlights":[[1,2]]}},{"kind":"Same","left":{"line":3,"text":"d","highlights":[]},"right":{"line":3,"text":"d","highlights":[]}},{"kind":"Inserted","left":null,"right":{"line":4,"text":"e","highlights":[]}}],"blocks":[[1,2,1,2,1,2],[3,4,3,3,3,4]]}
JSON
"$py" -c 'import json, sys; a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:]); sys.exit(a != b)' \
  "$dir/expected" "$dir/diff.json" || { echo "FAIL diff JSON"; cat "$dir/diff.json"; fail=1; }
printf 'a\nb\303\251c\nd\ne' > "$dir/expected.merge.0"
same "merge block 0 to the right" "$dir/expected.merge.0" "$dir/merge.0"
# The copied last line had no terminator and lands at the end, so none is added.
printf 'a\nb\303\251c\nd\ne' > "$dir/expected.merge.1"
same "merge block 1 to the left" "$dir/expected.merge.1" "$dir/merge.1"

# Reflow against Python's textwrap (no long-word or hyphen breaks, indents narrower than the width),
# given each paragraph's words joined by single spaces.
"$py" - "$dir" <<'PY'
import random, sys
out = sys.argv[1]
r = random.Random(8)
for k in range(12):
    width = r.randint(8, 40)
    first, later = " " * r.randint(0, 5), " " * r.randint(0, 5)
    words = ["".join(r.choice("abcde-xyz") for _ in range(r.randint(1, 12))) for _ in range(r.randint(1, 40))]
    cut = r.randint(1, len(words))
    lines = [first + " ".join(words[:cut])] + ([later + "  ".join(words[cut:])] if cut < len(words) else [])
    open(f"{out}/para.{k}", "w").write("\n".join(lines) + "\n")
    import textwrap
    wrapper = textwrap.TextWrapper(width, initial_indent=first, subsequent_indent=later if cut < len(words) else first,
                                   break_long_words=False, break_on_hyphens=False)
    open(f"{out}/para.{k}.expected", "w").write("\n".join(wrapper.wrap(" ".join(words))) + "\n")
    open(f"{out}/para.{k}.width", "w").write(str(width))
PY
for k in 0 1 2 3 4 5 6 7 8 9 10 11; do
  read -r width < "$dir/para.$k.width" || true  # no final LF
  queue "$dir/para.$k.actual" reformat --width "$width" "$dir/para.$k"
  same "reformat against textwrap ($k)" "$dir/para.$k.expected" "$dir/para.$k.actual"
done
run_queued

# Exit codes: a library error is 1 with its text, usage and non-UTF-8 input are 2.
printf 'b\na\n' > "$dir/ok.txt"
printf '\377\n' > "$dir/bad.txt"
# These exits are the point, so they are checked on their own rather than by run_queued; a lone run
# each keeps the exit code the shell sees covered too.
code=0; "$run" sort --key 0 "$dir/ok.txt" 2> "$dir/err" || code=$?
[ "$code" = 1 ] && grep -q 'InvalidKey { index: 0, reason: "fields are numbered from 1" }' "$dir/err" || { echo "FAIL key 0 exit $code"; fail=1; }
code=0; "$run" sort "$dir/bad.txt" 2> /dev/null || code=$?
[ "$code" = 2 ] || { echo "FAIL non-UTF-8 exit $code"; fail=1; }
code=0; "$run" sort --order sideways "$dir/ok.txt" 2> /dev/null || code=$?
[ "$code" = 2 ] || { echo "FAIL usage exit $code"; fail=1; }
printf 'd\nc' > "$dir/second.txt"
queue "$dir/two-files" sort "$dir/ok.txt" "$dir/second.txt"
run_queued
printf 'a\nb\nc\nd\n' > "$dir/expected.two-files"
same "merge two files" "$dir/expected.two-files" "$dir/two-files"

compare_all

[ "$fail" = 0 ] && echo "all $checks checks passed"
exit "$fail"
