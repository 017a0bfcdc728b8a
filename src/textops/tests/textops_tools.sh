#!/bin/sh
# The sort, paragraph and spaces-to-tabs commands on several documents against GNU sort, Python's
# textwrap and expand.
set -eu
run="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

same() {  # name, expected file, actual file
  if ! cmp -s "$2" "$3"; then
    echo "FAIL $1"; diff "$2" "$3" | head -10; fail=1
  else
    echo "ok   $1"
  fi
}

printf 'pear\nApple\n\xc3\xa9clair\napple\n10\n9\nBanana\npear\n \nzebra\n' > "$dir/a.txt"
printf 'b 2\na 10\n\tc\n  d\nA\n' > "$dir/b.txt"
printf 'only\n' > "$dir/c.txt"
"$run" "$dir/a.txt,$dir/b.txt,$dir/c.txt" "$dir/a.out,$dir/b.out,$dir/c.out" file.sort.sort-all-files > "$dir/status"
for f in a b c; do
  LC_ALL=C sort "$dir/$f.txt" > "$dir/$f.sorted"
  same "sort all files: $f" "$dir/$f.sorted" "$dir/$f.out"
done
echo "Sorted 2 documents" > "$dir/status.expected"
same "sort all files: status" "$dir/status.expected" "$dir/status"

"$run" "$dir/a.txt,$dir/b.txt,$dir/c.txt" "$dir/a.out,$dir/b.out,$dir/c.out,$dir/merged" file.sort.sort-merge-all-files
cat "$dir/a.txt" "$dir/b.txt" "$dir/c.txt" | LC_ALL=C sort > "$dir/merged.sorted"
same "sort and merge" "$dir/merged.sorted" "$dir/merged"
same "sort and merge leaves its sources" "$dir/a.txt" "$dir/a.out"

# Three hyphen-free ASCII paragraphs; the caret in the middle one.
first='Short lines here\nare joined.\n'
middle='The quick brown fox jumps over the lazy dog and keeps running   through the long\ngrass of the meadow, past\nthe old mill where a supercalifragilisticexpialidociousandevenlongerwordthanthewrapwidthwillallowinonelinebyitself\nstands alone, until evening comes.\n'
last='Untouched\ntoo.\n'
printf "$first\n$middle\n$last" > "$dir/para.txt"
caret=$(printf "$first\n" | wc -m)
caret=$((caret + 30))
"$run" "$dir/para.txt" "$dir/para.out" "caret:$caret" format.reformat-paragraph
{
  printf "$first\n"
  printf "$middle" | python3 -c 'import sys, textwrap; print(textwrap.fill(" ".join(sys.stdin.read().split()), width=80, break_long_words=False, break_on_hyphens=False))'
  printf "\n$last"
} > "$dir/para.expected"
same "reformat paragraph = textwrap.fill" "$dir/para.expected" "$dir/para.out"

printf '    four\n        eight  gap\tx\n  two\n a  b   c    d\n\t  mixed \t tail\nnone\n' > "$dir/spaces.txt"
"$run" "$dir/spaces.txt" "$dir/spaces.out" format.spaces-to-tabs-all
expand -t 4 "$dir/spaces.txt" > "$dir/spaces.expanded"
expand -t 4 "$dir/spaces.out" > "$dir/out.expanded"
same "spaces to tabs (all) keeps expand -t 4" "$dir/spaces.expanded" "$dir/out.expanded"
if ! grep -q "$(printf '\t')" "$dir/spaces.out"; then echo "FAIL spaces to tabs wrote no tab"; fail=1; fi

exit $fail
