# Prints, for Python files named on standard input, the def and class nodes of `ast` whose region the
# indentation rule must fold exactly: "FILE <path>", then "<def line> <end line or -1>" (0-based).
# Skipped: bodies with a comment, string or continuation line indented at or below the def, bodies
# followed by a deeper-indented (comment) line, and files whose indentation holds other than spaces.
import ast
import re
import sys


def indent(line):
    return len(line) - len(line.lstrip(' '))


def blank(line):
    return line.strip(' \t\r\n\x0b\x0c') == ''


def statements(tree):
    """The nodes of ast.walk(tree) less those inside expressions and patterns, where no def or class
    can be: walking those is most of the time."""
    todo = [tree]
    while todo:
        node = todo.pop()
        yield node
        todo.extend(child for child in ast.iter_child_nodes(node)
                    if not isinstance(child, (ast.expr, ast.pattern, ast.arguments, ast.expr_context)))


out = []


for path in sys.stdin.read().split('\n'):
    if not path:
        continue
    try:
        with open(path, 'rb') as f:
            raw = f.read()
        src = raw.decode('utf-8')
        tree = ast.parse(src)
    except Exception:
        continue
    lines = re.split(r'\r\n|\r|\n', src)
    if any(re.match(r'[ ]*[\t\x0b\x0c\x1c-\x1f\x85\xa0]', l) or any(c in l for c in '\x1c\x1d\x1e\x85\u2028\u2029') for l in lines):
        continue
    out.append(f'FILE {path}')
    for node in statements(tree):
        if not isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            continue
        first, last = node.lineno - 1, node.end_lineno - 1
        col = indent(lines[first])
        if any(not blank(lines[k]) and indent(lines[k]) <= col for k in range(first + 1, last + 1)):
            continue
        after = next((k for k in range(last + 1, len(lines)) if not blank(lines[k])), None)
        if after is not None and indent(lines[after]) > col:
            continue
        out.append(f'{first} {last if last > first else -1}')
sys.stdout.write(''.join(line + '\n' for line in out))
