"""The XML checker against xmllint on the W3C conformance suite, and XML to lines against
`xmllint --format` on generated documents. Usage: xml_against_xmllint.py PENWRIGHT-XML XMLCONF-FOLDER"""
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

run, suite = sys.argv[1], sys.argv[2]
folder = tempfile.mkdtemp()
failures = []

# Quotes in a DOCTYPE are not read, so a quoted "]" ends the internal subset early.
KNOWN = {"xmltest/valid/sa/117.xml", "xmltest/valid/sa/118.xml"}


def cases():
    """The XML 1.0 test files of the suite, relative to its folder."""
    index = ET.parse(os.path.join(suite, "..", "cleaned", "xmlconf-flattened.xml")).getroot()
    found = []

    def walk(node, base):
        base = base + node.get("{http://www.w3.org/XML/1998/namespace}base", "")
        for child in node:
            if child.tag == "TEST":
                if child.get("VERSION", "1.0") == "1.0" and "1.1" not in child.get("RECOMMENDATION", ""):
                    found.append(os.path.normpath(base + child.get("URI")))
            else:
                walk(child, base)

    walk(index, "")
    return sorted(set(found))


def as_utf8(data):
    """The document's characters in UTF-8, or None when Python cannot decode it."""
    if data.startswith(b"\xff\xfe") or data.startswith(b"\xfe\xff"):
        encoding = "utf-16"
    else:
        declared = re.match(rb"<\?xml[^>]*encoding\s*=\s*['\"]([A-Za-z0-9._-]+)['\"]", data)
        encoding = declared.group(1).decode() if declared else "utf-8"
    try:
        return data.decode(encoding).encode("utf-8")
    except (LookupError, UnicodeDecodeError):
        return None


def xmllint_accepts(paths):
    """Its exit status for each file, not its messages: some reported errors (an undefined entity)
    leave it 0. Without validation that status is 1 exactly when no document was built, and only
    then does --timing leave out its "Parsing took" line; --load-trace names each file as it starts,
    so one run answers for many files."""
    trace = subprocess.run(["xmllint", "--noout", "--nonet", "--timing", "--load-trace", *paths],
                           capture_output=True).stderr.split(b"\n")
    verdicts, current = [None] * len(paths), -1
    for line in trace:
        loaded = re.fullmatch(rb'Loaded URL="(.*)" ID="[^"]*"', line)
        if loaded and current + 1 < len(paths) and loaded.group(1) == os.fsencode(paths[current + 1]):
            current += 1
            verdicts[current] = False
        elif current >= 0 and re.fullmatch(rb"Parsing took \d+ ms", line):
            verdicts[current] = True
    if None in verdicts:
        sys.exit(f"xmllint did not name {paths[verdicts.index(None)]} as it started it")
    return verdicts


accepted = []
tests = cases()
workers = len(os.sched_getaffinity(0))
chunks = [tests[i::workers] for i in range(min(workers, len(tests)))]
with concurrent.futures.ThreadPoolExecutor(workers) as pool:
    verdicts = pool.map(lambda chunk: xmllint_accepts([os.path.join(suite, t) for t in chunk]), chunks)
    refused_by_xmllint = {t for chunk, oks in zip(chunks, verdicts) for t, ok in zip(chunk, oks) if not ok}
for test in tests:
    if test in refused_by_xmllint:
        continue
    with open(os.path.join(suite, test), "rb") as f:
        text = as_utf8(f.read())
    if text is None:
        continue
    path = os.path.join(folder, f"case{len(accepted)}.xml")
    with open(path, "wb") as f:
        f.write(text)
    accepted.append((test, path))

results = subprocess.run([run, "check", *[p for _, p in accepted]], capture_output=True, text=True).stdout.splitlines()
refused = {test: verdict for (test, _), verdict in zip(accepted, results) if verdict != "ok"}
for test, verdict in refused.items():
    if test not in KNOWN:
        failures.append(f"{test}: xmllint accepts it, the checker says {verdict}")
for test in KNOWN:
    if test not in refused:
        failures.append(f"{test}: expected the quoted ']' to end the DOCTYPE")
if len(accepted) < 1000:
    failures.append(f"only {len(accepted)} accepted documents: is the suite complete?")

# XML to lines against xmllint --format where their rules agree.
r = random.Random(40)
WORDS = ["alpha", "beta", "gamma", "größe", "日本", "x&amp;y", "z"]


def element(depth, flat=False):
    """xmllint drops blank text everywhere, also inside mixed content: only text goes below it."""
    name = r.choice(["a", "b", "item", "ns:c", "é"])
    attrs = "".join(f' k{i}="{r.choice(WORDS)}"' for i in range(r.randint(0, 3)))
    roll = r.random()
    if flat or depth > 3 or roll < 0.3:
        body = " ".join(r.choice(WORDS) for _ in range(r.randint(1, 4)))
    elif roll < 0.4:
        body = r.choice(WORDS) + " " + element(depth + 1, True) + " " + r.choice(WORDS)
    else:
        parts = []
        for _ in range(r.randint(1, 4)):
            kind = r.random()
            if kind < 0.1:
                parts.append("<!-- note -->")
            elif kind < 0.15:
                parts.append("<?pi data?>")
            else:
                parts.append(element(depth + 1))
        gaps = ["", "\n", "\n  ", "  \n\t"]
        body = "".join(r.choice(gaps) + p for p in parts) + r.choice(gaps)
    return f"<{name}{attrs}>{body}</{name}>"


def lines(indent, paths):
    """XML to lines of each file, in one run of the driver."""
    out = tempfile.mkdtemp(dir=folder)
    subprocess.run([run, "lines-each", indent, out, *paths], check=True)
    results = []
    for i in range(len(paths)):
        base = os.path.join(out, str(i))
        if os.path.exists(base + ".error"):
            with open(base + ".error", "rb") as f:
                results.append("error " + f.read().decode())
        else:
            with open(base, "rb") as f:
                results.append(f.read().decode("utf-8"))
    return results


def xmllint_format(paths):
    """xmllint --format of each file, in one run: every document starts with its declaration."""
    result = subprocess.run(["xmllint", "--format", *paths], capture_output=True)
    start = b'<?xml version="1.0" encoding="UTF-8"?>\n'
    pieces = [start + p for p in result.stdout.split(start)[1:]]
    if result.returncode != 0 or len(pieces) != len(paths) or result.stdout.count(start) != len(paths):
        sys.exit(f"xmllint --format gave {len(pieces)} documents for {len(paths)} files: {result.stderr!r}")
    return [p.decode("utf-8") for p in pieces]


docs, paths = [], []
for n in range(60):
    doc = '<?xml version="1.0" encoding="UTF-8"?>\n' + element(0) + "\n"
    path = os.path.join(folder, f"gen{n}.xml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(doc)
    docs.append(doc)
    paths.append(path)
second = []
for doc, path, expected, got, flat in zip(docs, paths, xmllint_format(paths), lines("  ", paths), lines("", paths)):
    if got != expected:
        failures.append(f"format {doc!r}: xmllint {expected!r}, got {got!r}")
        continue
    if flat != "".join(line.lstrip(" ") for line in expected.splitlines(keepends=True)):
        failures.append(f"flat {doc!r}: got {flat!r}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(got)
    second.append((doc, path, got))
for (doc, _, got), again in zip(second, lines("  ", [path for _, path, _ in second])):
    if again != got:
        failures.append(f"second run changed {doc!r}")

for failure in failures[:40]:
    print(failure)
print(f"{len(accepted)} suite documents, {len(failures)} failures")
sys.exit(1 if failures else 0)
