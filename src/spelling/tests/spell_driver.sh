#!/bin/sh
# penwright-spell beside aspell itself, under LC_ALL=C, on text with non-ASCII words and lines that
# start with each pipe-mode command character; HOME is a fresh folder.
set -eu
spell=$1
export LC_ALL=C
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

text=$HOME/text.txt
printf 'A naïve façade; the Übermensh, a crêpe and thier smörgåsbord.\n' >"$text"
for c in '*' '&' '@' '+' '-' '~' '#' '!' '%' '^'; do printf '%swrold teh Ünterwelt\n' "$c" >>"$text"; done
printf 'teh end\r\n' >>"$text"

"$spell" check "$text" >"$HOME/ours"
aspell --encoding=utf-8 list <"$text" | sort | uniq -c | awk '{ print $2 "\t" $1 }' >"$HOME/peer"
cmp -s "$HOME/ours" "$HOME/peer" || { diff "$HOME/ours" "$HOME/peer" >&2; fail "check differs from aspell list"; }
grep -q "$(printf 'Übermensh\t1')" "$HOME/ours" || fail "the non-ASCII word did not come back whole"

"$spell" check "$text" teh Wrold >"$HOME/personal"
grep -q "$(printf '^teh\t')" "$HOME/personal" && fail "a personal word was listed"
grep -q "$(printf '^wrold\t')" "$HOME/personal" || fail "a word differing from a personal word in case was left out"

for word in teh thier Übermensh '*wrold' '#' '@wrold' '!' '%teh'; do
  ours=$("$spell" suggest "$word" | paste -sd, - | sed 's/,/, /g')
  peer=$(printf '^%s\n' "$word" | aspell --encoding=utf-8 -a | sed -n 's/^&[^:]*: //p' | head -n 1)
  [ "$ours" = "$peer" ] || fail "suggest $word differs from aspell -a"
done
[ ! -e "$HOME/.aspell.en.pws" ] || fail "a suggestion run wrote aspell's personal dictionary"
"$spell" check "$text" | grep -q "$(printf '^wrold\t')" || fail "wrold left the list after suggest '*wrold' and '#'"

env PATH="$HOME" "$spell" check "$text" 2>"$HOME/err" && fail "check without aspell succeeded"
grep -qx "Spell check needs the aspell program, which is not installed" "$HOME/err" || fail "no missing-aspell text"
echo ok
