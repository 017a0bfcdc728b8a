"""The HTML and JSON operations of the text library against Python's html and json modules, and
JSONTestSuite. Usage: textops_markup.py PENWRIGHT-TEXTOPS PARSING.JS"""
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


class Runs:
    """Runs of the driver on texts, all made by one start of it (its "each" command) in run(): starting
    it is what would cost. add() gives the index of the run's CompletedProcess in results."""

    def __init__(self):
        self.lines, self.results = [], None

    def add(self, *args, data, file=None):
        n = len(self.lines)
        path = os.path.join(folder, file or f"input{n}")
        with open(path, "wb") as f:
            f.write(data.encode("utf-8"))
        self.lines.append("\t".join([os.path.join(folder, f"out{n}"), *args, path]))
        return n

    def run(self):
        listing = os.path.join(folder, "runs")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in self.lines))
        subprocess.run([run, "each", listing], check=True)
        self.results = []
        for line in self.lines:
            out = line.split("\t", 1)[0]
            with open(out, "rb") as o, open(out + ".err", "rb") as e, open(out + ".code") as c:
                self.results.append(subprocess.CompletedProcess(line, int(c.read()), o.read(), e.read()))


runs = Runs()


def check(name, expected, actual):
    global checks
    checks += 1
    if expected != actual:
        failures.append(f"{name}: expected {expected!r}, got {actual!r}")


def html_op(op, text):
    """Queues the run; the returned function gives its output once the runs are made."""
    n = runs.add("html", op, data=text)

    def output():
        result = runs.results[n]
        return result.stdout.decode("utf-8") if result.returncode == 0 else f"exit {result.returncode}"
    return output


# Every run is queued first and every check made after the one start of the driver.
checks_after_runs = []


def check_later(name, expected, actual):
    checks_after_runs.append(lambda: check(name, expected, actual()))


# The table: every HTML5 name with ";" decodes exactly when it is one of the 69, to HTML5's character.
check("table size", 69, len(NAMES))
html5_names = [n[:-1] for n in html.entities.html5 if n.endswith(";") and len(n) <= 11]
decoded = html_op("decode", "\n".join(f"&{n};" for n in html5_names))


def check_decoded_names():
    for name, got in zip(html5_names, decoded().split("\n")):
        check(f"decode &{name};", html.entities.html5[name + ";"] if name in NAMES else f"&{name};", got)


checks_after_runs.append(check_decoded_names)
non_ascii = [html.entities.html5[n + ";"] for n in NAMES if ord(html.entities.html5[n + ";"]) > 127]
check("non-ASCII table characters", 64, len(non_ascii))
others = ["\u0100", "\u00e6\u0301", "\U0001f600", "\u2122\u00a0"]
check_later("to-entities", "".join(f"&{n};" for n in NAMES if ord(html.entities.html5[n + ";"]) > 127)
      + "&#256;&aelig;&#769;&#128512;&trade;&nbsp;'",
      html_op("to-entities", "".join(non_ascii) + "".join(others) + "'"))

# The driver's other operations, once each.
check_later("find-block", "4 12\n", html_op("find-block", "<p>x<b>y</b>"))
check_later("find-block without one", "none\n", html_op("find-block", "<p>x"))
check_later("protect without a block", "exit 1", html_op("protect", "<p>x"))
check_later("indent", "  <p>\n\n", html_op("indent", "<p>\n\n"))
check_later("encode-or-decode", "&lt; &amp;amp;", html_op("encode-or-decode", "< &amp;"))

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
    check_later(f"decode random text {k}", html.unescape(text), html_op("decode", text))
    check_later(f"escape random text {k}", html.escape(text).replace("&#x27;", "&#39;"), html_op("escape", text))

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
tree_runs = [runs.add("json-tree", data=c["input"], file=c["name"]) for c in cases]
runs.run()
for later in checks_after_runs:
    later()
for case, result in zip(cases, (runs.results[n] for n in tree_runs)):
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
