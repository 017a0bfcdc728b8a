#!/bin/sh
# The dispatcher's whole-text commands against programs no one here wrote: dos2unix and friends,
# sort, expand/unexpand, sed, base64, and Python's view of a character.
set -eu
run="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

same() {  # name, expected file, actual file
  if ! cmp -s "$2" "$3"; then
    echo "FAIL $1"; od -c "$2" | head -5; od -c "$3" | head -5; fail=1
  else
    echo "ok   $1"
  fi
}

printf 'one\ntwo\n\nthree\nlast' > "$dir/lf.txt"
# No CR right before a CR LF: dos2unix would turn that pair into one break.
printf 'a\r\nb\rc\nd\r\n\ne\r\rf\r' > "$dir/mixed.txt"

cp "$dir/lf.txt" "$dir/u2d"; unix2dos -q "$dir/u2d"
"$run" "$dir/lf.txt" "$dir/out" file.convert-to.line-terminator.windows-crlf
same unix2dos "$dir/u2d" "$dir/out"

cp "$dir/u2d" "$dir/d2u"; dos2unix -q "$dir/d2u"
"$run" "$dir/u2d" "$dir/out" file.convert-to.line-terminator.unix-lf
same dos2unix "$dir/d2u" "$dir/out"

cp "$dir/mixed.txt" "$dir/m2u"; dos2unix -q "$dir/m2u"; mac2unix -q "$dir/m2u"
"$run" "$dir/mixed.txt" "$dir/out" file.convert-to.line-terminator.unix-lf
same "dos2unix+mac2unix" "$dir/m2u" "$dir/out"

cp "$dir/lf.txt" "$dir/u2m"; unix2mac -q "$dir/u2m"
"$run" "$dir/lf.txt" "$dir/out" file.convert-to.line-terminator.classic-mac-cr
same unix2mac "$dir/u2m" "$dir/out"

printf 'pear\nApple\n\xc3\xa9clair\napple\nBanana\npear\n \nzebra\n' > "$dir/sort.txt"
LC_ALL=C sort -s "$dir/sort.txt" > "$dir/sorted"
"$run" "$dir/sort.txt" "$dir/out" file.sort.sort-file
same "sort -s" "$dir/sorted" "$dir/out"

# Empty lines, lines alike in their first eight bytes or more, one a prefix of others, a NUL byte.
printf 'prefixed-line-b\nprefixed-line-a\n\nprefixed\nb\000x\n\nprefixed-line\nb\n' > "$dir/alike.txt"
LC_ALL=C sort -s "$dir/alike.txt" > "$dir/sorted"
"$run" "$dir/alike.txt" "$dir/out" file.sort.sort-file
same "sort -s, lines alike" "$dir/sorted" "$dir/out"

printf 'a\tb\tc\n\t\tx\nabcd\te\n      lead\tin\n' > "$dir/tabs.txt"
expand -t 4 "$dir/tabs.txt" > "$dir/expanded"
"$run" "$dir/tabs.txt" "$dir/out" format.tabs-to-spaces
same "expand -t 4" "$dir/expanded" "$dir/out"

printf '        eight\n     five  inner  gaps\nnone\n   three\n\n         nine\n' > "$dir/spaces.txt"
unexpand --first-only -t 4 "$dir/spaces.txt" > "$dir/unexpanded"
"$run" "$dir/spaces.txt" "$dir/out" format.spaces-to-tabs-leading
same "unexpand --first-only -t 4" "$dir/unexpanded" "$dir/out"

printf 'keep  \n  lead and trail\t \t\n\t\nplain\nlast   ' > "$dir/trail.txt"
sed -E 's/[ \t]+$//' "$dir/trail.txt" > "$dir/trimmed"
"$run" "$dir/trail.txt" "$dir/out" format.trim-trailing-spaces
same "sed trim" "$dir/trimmed" "$dir/out"

text='aé€😀
z'
printf '%s' "$text" > "$dir/chars.txt"
# One Python for both: the text to encode, and its view of each character of $text, one a line.
python3 -c 'import sys
open(sys.argv[1], "w", encoding="utf-8").write("Grüße, \u20ac and \U0001F600! " * 9)
t = sys.argv[2]
for i, c in enumerate(t):
    b = c.encode()
    print("%r U+%04X, decimal %d, UTF-8 [%s], byte offset %d" % (c, ord(c), ord(c), ", ".join("%02X" % x for x in b), len(t[:i].encode())) if c != "\n" else "newline")' "$dir/b64.txt" "$text" > "$dir/want"
base64 "$dir/b64.txt" | head -c -1 > "$dir/encoded"
"$run" "$dir/b64.txt" "$dir/out" select-all edit.encode-base64
same base64 "$dir/encoded" "$dir/out"

# The command only reads the text, so one run asks about every character in turn.
"$run" "$dir/chars.txt" "$dir/out" caret:0 search.character-properties caret:1 search.character-properties \
  caret:2 search.character-properties caret:3 search.character-properties caret:4 search.character-properties > "$dir/got"
i=0
while [ $i -le 4 ]; do
  i=$((i + 1))
  want=$(sed -n "${i}p" "$dir/want")
  got=$(sed -n "${i}p" "$dir/got")
  if [ "$want" = newline ]; then continue; fi
  if [ "$want" = "$got" ]; then echo "ok   character $((i - 1))"; else echo "FAIL character $((i - 1)): want $want got $got"; fail=1; fi
done
exit $fail
