"""reformat_json against JSONTestSuite, Python's json module and jq.
Usage: reformat_json_against_tools.py PENWRIGHT-JSON PARSING.JS"""
import json
import json.tool
import os
import random
import subprocess
import sys
import tempfile

run, suite = sys.argv[1], sys.argv[2]
folder = tempfile.mkdtemp()
failures = []


def reformat(mode, texts, indent="\t"):
    """The driver's result for each text: ("ok", new text) or ("error", message)."""
    out = tempfile.mkdtemp(dir=folder)
    paths = []
    for i, data in enumerate(texts):
        path = os.path.join(out, f"in{i}")
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    subprocess.run([run, mode, indent, out, *paths], check=True)
    results = []
    for i in range(len(texts)):
        base = os.path.join(out, str(i))
        if os.path.exists(base + ".error"):
            with open(base + ".error", "rb") as f:
                results.append(("error", f.read().decode("utf-8")))
        else:
            with open(base, "rb") as f:
                results.append(("ok", f.read()))
    return results


# JSONTestSuite: every y_ case reformats to the same value; of the n_ cases only strings with bad
# escapes or characters pass, since escapes go unchecked.
with open(suite, encoding="utf-8") as f:
    body = f.read()
cases = []
for case in json.loads(body[body.index("["):body.rindex("]") + 1]):
    try:
        cases.append((case["name"], case["input"].encode("utf-8")))
    except UnicodeEncodeError:
        pass
for mode in ("pretty", "compact"):
    for (name, data), (kind, result) in zip(cases, reformat(mode, [d for _, d in cases])):
        if name.startswith("y_"):
            if kind != "ok":
                failures.append(f"{mode} {name}: {result}")
            elif json.loads(result) != json.loads(data):
                failures.append(f"{mode} {name}: {result!r} reads back differently")
        elif name.startswith("n_") and kind == "ok" and not name.startswith("n_string_"):
            failures.append(f"{mode} {name}: accepted")

# Generated documents where the layouts of Python, jq and reformat_json agree.
r = random.Random(40)
KEYS = ["a", "b", "name", "größe", "日本", "x y", "q\"uote", "back\\slash", "line\nfeed"]


def value(depth):
    roll = r.random()
    if depth < 4 and roll < 0.25:
        return [value(depth + 1) for _ in range(r.randint(0, 4))]
    if depth < 4 and roll < 0.5:
        return {k: value(depth + 1) for k in r.sample(KEYS, r.randint(0, 4))}
    return r.choice([0, -7, 123456, 1.5, -0.25, 1e-07, True, False, None, "", "text", "日本語", "a\"b\\c\nd"])


def python_tool(path):
    """`python -m json.tool --tab --no-ensure-ascii PATH`, run as its own main in this process."""
    out = path + ".python"
    saved = sys.argv
    sys.argv = ["json.tool", "--tab", "--no-ensure-ascii", path, out]
    try:
        json.tool.main()
    except SystemExit:
        return b""
    finally:
        sys.argv = saved
    with open(out, "rb") as f:
        return f.read()


# Between two documents jq reads this one, whose output line no generated document can print.
BREAK = '"\\u0000break"\n'


def jq(option, texts):
    """jq's output for each text, from one run over all of them in a row."""
    result = subprocess.run(["jq", option, "."], input="".join(t + BREAK for t in texts).encode(),
                            capture_output=True)
    outputs = result.stdout.split(b'"\\u0000break"\n')
    if result.returncode != 0 or len(outputs) != len(texts) + 1 or outputs[-1]:
        failures.append(f"jq {option} read {len(outputs) - 1} of {len(texts)} documents: {result.stderr!r}")
        return [b""] * len(texts)
    return outputs[:-1]


docs = [json.dumps(value(0), ensure_ascii=False, indent=r.choice([None, 1, "\t"])) + "\n" for _ in range(80)]
for n, (doc, (kind, pretty), jq_tab) in enumerate(zip(docs, reformat("pretty", [d.encode() for d in docs]),
                                                      jq("--tab", docs))):
    path = os.path.join(folder, f"doc{n}.json")
    with open(path, "w", encoding="utf-8") as f:
        f.write(doc)
    python = python_tool(path)
    if (kind, pretty) != ("ok", python):
        failures.append(f"pretty {doc!r}: {pretty!r}, python {python!r}")
    if (kind, pretty) != ("ok", jq_tab):
        failures.append(f"pretty {doc!r}: {pretty!r}, jq {jq_tab!r}")
# Compact keeps the document's final line break as jq does, and adds none where it had none.
unterminated = [d[:-1] for d in docs]
for doc, (kind, compact), jq_compact in zip(docs + unterminated, reformat("compact", [d.encode() for d in docs + unterminated]),
                                            jq("-c", docs) * 2):
    expected = jq_compact if doc.endswith("\n") else jq_compact.removesuffix(b"\n")
    if (kind, compact) != ("ok", expected):
        failures.append(f"compact {doc!r}: {compact!r}, jq {jq_compact!r}")

for failure in failures[:40]:
    print(failure)
print(f"{len(cases)} suite cases, {len(docs)} documents, {len(failures)} failures")
sys.exit(1 if failures else 0)
