"""The HTML and JSON operations of the text library against Python's html and json modules, and
JSONTestSuite. Usage: textops_markup.py PENWRIGHT-TEXTOPS PARSING.JS"""
import concurrent.futures
import html
import html.entities
import json
import os
import random
import re
import subprocess
import sys
import tempfile

run, suite = sys.argv[1], sys.argv[2]
folder = tempfile.mkdtemp()
failures = []
checks = 0

# The names a reference may use, in their fixed order.
NAMES = """amp lt gt quot apos nbsp copy reg trade hellip mdash ndash lsquo rsquo ldquo rdquo euro pound yen
cent sect deg plusmn times divide laquo raquo middot bull para iexcl iquest agrave aacute acirc atilde auml
aring aelig ccedil egrave eacute ecirc euml igrave iacute icirc iuml ntilde ograve oacute ocirc otilde ouml
oslash ugrave uacute ucirc uuml yacute szlig Agrave Aacute Auml Eacute Ntilde Ouml Uuml Ccedil""".split()


def textops(*args, data, file="input"):
    path = os.path.join(folder, file)
    with open(path, "wb") as f:
        f.write(data.encode("utf-8"))
    return subprocess.run([run, *args, path], capture_output=True)


def check(name, expected, actual):
    global checks
    checks += 1
    if expected != actual:
        failures.append(f"{name}: expected {expected!r}, got {actual!r}")


def html_op(op, text):
    result = textops("html", op, data=text)
    return result.stdout.decode("utf-8") if result.returncode == 0 else f"exit {result.returncode}"


# The table: every HTML5 name with ";" decodes exactly when it is one of the 69, to HTML5's character.
check("table size", 69, len(NAMES))
html5_names = [n[:-1] for n in html.entities.html5 if n.endswith(";") and len(n) <= 11]
decoded = html_op("decode", "\n".join(f"&{n};" for n in html5_names)).split("\n")
for name, got in zip(html5_names, decoded):
    check(f"decode &{name};", html.entities.html5[name + ";"] if name in NAMES else f"&{name};", got)
non_ascii = [html.entities.html5[n + ";"] for n in NAMES if ord(html.entities.html5[n + ";"]) > 127]
check("non-ASCII table characters", 64, len(non_ascii))
others = ["\u0100", "\u00e6\u0301", "\U0001f600", "\u2122\u00a0"]
check("to-entities", "".join(f"&{n};" for n in NAMES if ord(html.entities.html5[n + ";"]) > 127)
      + "&#256;&aelig;&#769;&#128512;&trade;&nbsp;'",
      html_op("to-entities", "".join(non_ascii) + "".join(others) + "'"))

# The driver's other operations, once each.
check("find-block", "4 12\n", html_op("find-block", "<p>x<b>y</b>"))
check("find-block without one", "none\n", html_op("find-block", "<p>x"))
check("protect without a block", "exit 1", html_op("protect", "<p>x"))
check("indent", "  <p>\n\n", html_op("indent", "<p>\n\n"))
check("encode-or-decode", "&lt; &amp;amp;", html_op("encode-or-decode", "< &amp;"))

# Escaping and decoding of random texts.
r = random.Random(38)
excluded = set(range(0, 9)) | {11} | set(range(14, 32)) | set(range(127, 160)) | set(range(0xFDD0, 0xFDF0))


def numeric_reference():
    while True:
        c = r.choice([r.randint(1, 0x7F), r.randint(0xA0, 0xFFFF), r.randint(0x10000, 0x10FFFF)])
        if c not in excluded and c & 0xFFFE != 0xFFFE and not 0xD800 <= c <= 0xDFFF:
            break
    if r.random() < 0.5:
        digits = str(c)
        return "&#" + "0" * r.randint(0, 9 - len(digits)) + digits + ";"
    digits = format(c, "x" if r.random() < 0.5 else "X")
    return "&#" + r.choice("xX") + "0" * r.randint(0, 8 - len(digits)) + digits + ";"


for k in range(40):
    pieces = []
    for _ in range(r.randint(0, 60)):
        pieces.append(r.choice([
            lambda: f"&{r.choice(NAMES)};",
            lambda: "& ",
            numeric_reference,
            lambda: "".join(r.choice("ab <>\"'\u00e9\u20ac\t\n") for _ in range(r.randint(1, 6))),
        ])())
    text = "".join(pieces)
    check(f"decode random text {k}", html.unescape(text), html_op("decode", text))
    check(f"escape random text {k}", html.escape(text).replace("&#x27;", "&#39;"), html_op("escape", text))

# JSONTestSuite: every y_ parses into the tree Python sees, every n_ fails with a positioned message.
with open(suite, encoding="utf-8") as f:
    body = f.read()
cases = json.loads(body[body.index("["):body.rindex("]") + 1])
counts = {p: sum(1 for c in cases if c["name"].startswith(p)) for p in ("y_", "n_", "i_")}
check("JSONTestSuite cases", {"y_": 95, "n_": 188, "i_": 35}, counts)


class Pairs(list):
    pass


def compare(name, node, value, data):
    """Differences between a printed node and Python's value of the same text."""
    kinds = {Pairs: "Object", list: "Array", str: "String", bool: "Bool", type(None): "Null", int: "Number",
             float: "Number"}
    if node["kind"] != kinds[type(value)]:
        return f"{name}: kind {node['kind']} for {value!r}"
    piece = data[node["start"]:node["end"]].decode("utf-8")
    try:
        same = json.loads(piece, object_pairs_hook=Pairs) == value
    except ValueError:
        same = False
    if not same:
        return f"{name}: range {node['start']}..{node['end']} holds {piece!r}"
    prefix = node["key"] + ": " if node["key"] is not None else ""
    if node["kind"] in ("Object", "Array"):
        label = prefix + ("{%d}" if node["kind"] == "Object" else "[%d]") % len(value)
        if node["text"] != "" or len(node["children"]) != len(value):
            return f"{name}: children or text of a container"
    else:
        label = prefix + node["text"][:60]
        if node["text"] != piece or node["children"]:
            return f"{name}: text {node['text']!r} for {piece!r}"
    if node["label"] != label:
        return f"{name}: label {node['label']!r}, expected {label!r}"
    seen = set()
    for i, child in enumerate(node["children"]):
        if isinstance(value, Pairs):
            key, child_value = value[i]
            if child["key"] is None or json.loads(child["key"]) != key:
                return f"{name}: member {i} named {child['key']!r}, expected {key!r}"
            if child["duplicate_key"] != (child["key"] in seen):
                return f"{name}: duplicate flag of member {i}"
            seen.add(child["key"])
        else:
            child_value = value[i]
            if child["key"] is not None or child["duplicate_key"]:
                return f"{name}: element {i} has a name"
        problem = compare(name, child, child_value, data)
        if problem:
            return problem
    return None


message = re.compile(r"^.+ at line [0-9]+, column [0-9]+\n$")
with concurrent.futures.ThreadPoolExecutor(4) as pool:
    results = list(pool.map(lambda c: textops("json-tree", data=c["input"], file=c["name"]), cases))
for case, result in zip(cases, results):
    name, text = case["name"], case["input"]
    global_name = f"JSONTestSuite {name}"
    if name.startswith("y_"):
        if result.returncode != 0:
            check(global_name, "parsed", result.stderr.decode("utf-8", "replace"))
            continue
        problem = compare(name, json.loads(result.stdout), json.loads(text, object_pairs_hook=Pairs),
                          text.encode("utf-8"))
        check(global_name, None, problem)
    elif name.startswith("n_"):
        check(global_name, (1, True), (result.returncode, bool(message.match(result.stderr.decode("utf-8")))))
    else:
        check(global_name, True, result.returncode in (0, 1))

for failure in failures:
    print("FAIL", failure)
if not failures:
    print(f"all {checks} checks passed")
sys.exit(1 if failures else 0)
