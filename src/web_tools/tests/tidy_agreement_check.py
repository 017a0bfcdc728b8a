#!/usr/bin/python3
"""The checker beside HTML Tidy on Node.js's API pages: one fault injected per copy, the checker's
finding of that kind must stand where tidy reports it; unchanged pages give none where tidy gives none.

usage: tidy_agreement_check.py PAGES CHECKER [TIDY]"""
import os
import re
import subprocess
import sys
import tempfile

PAGES, CHECKER = sys.argv[1], sys.argv[2]
TIDY = sys.argv[3] if len(sys.argv) > 3 else "tidy"

# kind: (tidy's words, the checker's words)
KINDS = {
    "stray end tag": ("discarding unexpected </span>", "</span> has no matching start tag"),
    "repeated id": ("already defined", "is used more than once"),
    "dropped </div>": ("missing </div>", "<div> is "),
    "image without alt": ('lacks "alt"', "<img> has no alt text"),
}
FINDING = re.compile(r"^line (\d+) column (\d+) - \w+: (.*)$")


def tidy_findings(text):
    run = subprocess.run([TIDY, "-e", "-q", "--tab-size", "1"], input=text.encode(),
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    found = []
    for line in run.stderr.decode(errors="replace").splitlines():
        m = FINDING.match(line)
        if m:
            found.append((int(m[1]), int(m[2]), m[3]))
    return found


def checker_findings(path):
    run = subprocess.run([CHECKER, path], capture_output=True, check=True, text=True)
    found = []
    for line in run.stdout.splitlines():
        position, _kind, message = line.split(" ", 2)
        l, c = position.split(":")
        found.append((int(l), int(c), message))
    return found


def positions(found, words):
    return {(l, c) for l, c, m in found if words in m}


def injected(text, kind):
    """The page with one fault of the kind, or None when the page has no place for it."""
    body = text.find("<body")
    if kind == "stray end tag":
        at = text.find("<p>", body)
        return None if at < 0 else text[:at + 3] + "</span>" + text[at + 3:]
    if kind == "repeated id":
        m = re.compile(r'<div id="([^"]+)"').search(text, body)
        if not m:
            return None
        at = text.find("<p>", m.end())
        return None if at < 0 else text[:at + 3] + f'<span id="{m[1]}">x</span>' + text[at + 3:]
    if kind == "dropped </div>":
        at = text.rfind("</div>")
        return None if at < 0 else text[:at] + text[at + 6:]
    at = text.find("<p>", body)
    return None if at < 0 else text[:at + 3] + "<img src=x>" + text[at + 3:]


def main():
    pages = sorted(p for p in os.listdir(PAGES) if p.endswith(".html") and p != "all.html")[:20]
    failures = []
    checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "page.html")
        for page in pages:
            with open(os.path.join(PAGES, page), encoding="utf-8") as f:
                original = f.read()
            for kind, (tidy_words, our_words) in KINDS.items():
                text = injected(original, kind)
                if text is None:
                    continue
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                theirs = positions(tidy_findings(text), tidy_words)
                ours = positions(checker_findings(path), our_words)
                checked += 1
                if not theirs or not theirs <= ours:
                    failures.append(f"{page} {kind}: tidy at {sorted(theirs)}, checker at {sorted(ours)}")
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
            tidy_clean = tidy_findings(original)
            ours_clean = checker_findings(path)
            for kind, (tidy_words, our_words) in KINDS.items():
                if not positions(tidy_clean, tidy_words) and positions(ours_clean, our_words):
                    failures.append(f"{page} unchanged, {kind}: checker at {sorted(positions(ours_clean, our_words))}")
    for failure in failures:
        print(failure)
    print(f"{checked} injected copies of {len(pages)} pages, {len(failures)} disagreements")
    return 1 if failures or checked < 3 * len(pages) else 0


sys.exit(main())
