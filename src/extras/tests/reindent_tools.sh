#!/bin/sh
# Re-indent through the dispatcher, as a C document, against a Python rendering of the brace-depth
# rule: strings and comments that hide brackets, "} else {", and LF, CRLF and CR kept byte for byte.
# A Python document is refused.
set -eu
run="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

oracle() {  # in, out: the whole text re-indented with one tab a level and no base
  /usr/bin/python3 - "$1" "$2" <<'PY'
import re, sys
text = open(sys.argv[1], 'rb').read().decode()
out, depth = [], 0
for line, end in re.findall(r"([^\r\n]*)(\r\n|\r|\n|$)", text):
    content = line.strip(' \t\f\v')
    if content:
        closers = len(content) - len(content.lstrip(')]}'))
        out.append('\t' * max(depth - closers, 0) + content)
        quote, i = None, 0
        while i < len(content):
            c = content[i]
            if quote:
                if c == quote and content[i - 1] != '\\':
                    quote = None
            elif c in '"\'`':
                quote = c
            elif content.startswith('//', i):
                break
            elif c in '([{':
                depth += 1
            elif c in ')]}':
                depth -= 1
            i += 1
        depth = max(depth, 0)
    out.append(end)
open(sys.argv[2], 'wb').write(''.join(out).encode())
PY
}

check() {  # name, printf format of the document
  printf "$2" >"$dir/in"
  oracle "$dir/in" "$dir/expected"
  "$run" "$dir/in" "$dir/out" view.view-as-highlighting-file-type.c-c format.reindent-selection >/dev/null
  if cmp -s "$dir/expected" "$dir/out"; then echo "ok   $1"; else echo "FAIL $1"; od -c "$dir/out" | head -8; fail=1; fi
}

check "nested blocks" 'int f(int x) {\nif (x) {\nreturn g(x,\n[1, 2]);\n}\nreturn 0;\n}\n'
check "else line" 'if (a) {\n        a();\n} else {\n  b();\n    }\n'
check "braces in strings" 'char *s = "{{";\nchar c = '"'"'{'"'"';\nx = `(`;\ny = "a\\"{";\nz;\n'
check "quotes after a comment" 'f(); // it'"'"'s "{\ng();\n{ // }\nh();\n}\n'
check "CRLF" '{\r\n  a;\r\n\r\n   \r\n}\r\n'
check "CR" '{\ra;\r}\r'
check "no final terminator" 'x {\n  y;\n}'
check "closers below zero" '}\n}\n{\nz;\n'

# Refused: the driver stops at the refusal, so nothing is written.
printf 'if x:\n        y\n' >"$dir/py"
if "$run" "$dir/py" "$dir/py.out" view.view-as-highlighting-file-type.python format.reindent-selection >"$dir/status" 2>/dev/null; then
  echo "FAIL python refused: it ran"; fail=1
elif grep -qx "Re-indent needs a language with braces" "$dir/status" && [ ! -e "$dir/py.out" ]; then
  echo "ok   python refused"
else
  echo "FAIL python refused"; cat "$dir/status"; fail=1
fi
exit $fail
