#!/usr/bin/env python3
"""An independent command search with exact fractions. Reads {"items": [[id, [names]]...],
"queries": [...]} as JSON on stdin; prints one line per query: "!" and the position when
confident, else the positions joined by ",", each followed by ":" and the score as n/d."""
import json
import sys
import unicodedata
from fractions import Fraction


def load_properties(path, wanted):
    props = {name: set() for name in wanted}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cps, name = [p.strip() for p in line.split(";")[:2]]
            if name not in props:
                continue
            lo, _, hi = cps.partition("..")
            props[name].update(range(int(lo, 16), int(hi or lo, 16) + 1))
    return props


PROPS = load_properties("/usr/share/unicode/DerivedCoreProperties.txt", ("Alphabetic", "Uppercase", "Lowercase"))


def alnum(c):
    if ord(c) < 0x80:
        return c.isascii() and (c.isalpha() or c.isdigit())
    return ord(c) in PROPS["Alphabetic"] or unicodedata.category(c).startswith("N")


def words(text):
    out, cur, prev = [], "", None
    for c in text:
        if not alnum(c):
            if cur:
                out.append(cur.lower())
            cur, prev = "", None
            continue
        if prev is not None and (ord(prev) in PROPS["Lowercase"] or "0" <= prev <= "9") and ord(c) in PROPS["Uppercase"]:
            if cur:
                out.append(cur.lower())
            cur = ""
        cur += c
        prev = c
    if cur:
        out.append(cur.lower())
    return out


def key(text):
    text = text[:200]
    a = "".join(c for c in text if alnum(c)).lower()
    return a, words(text), sorted((a[i - 1], a[i]) for i in range(1, len(a)))


def dice(x, y, factor=Fraction(1)):
    if not x or not y:
        return Fraction(0)
    rest, m = list(y), 0
    for w in x:
        if w in rest:
            rest.remove(w)
            m += 1
    return factor * Fraction(2 * m, len(x) + len(y))


def entry(item_id, names):
    for prefix in ("tool:", "panel:"):
        if item_id.startswith(prefix):
            item_id = item_id[len(prefix):]
            break
    id_words = [w for piece in item_id.split(".") for w in words(piece)]
    return id_words, "".join(id_words), [key(n) for n in names]


def search(entries, query):
    qa, qw, qp = key(query)
    if not qa:
        return []
    scored = []
    for p, (id_words, id_text, keys) in enumerate(entries):
        if qa == id_text or any(qa == k[0] for k in keys):
            s = Fraction(1)
        else:
            s = dice(qw, id_words)
            for k in keys:
                s = max(s, dice(qw, k[1]), dice(qp, k[2], Fraction(9, 10)))
        if s >= Fraction(3, 10):
            scored.append((p, s))
    scored.sort(key=lambda h: (-h[1], h[0]))
    if scored and scored[0][1] >= Fraction(3, 5) and (len(scored) == 1 or scored[0][1] - scored[1][1] >= Fraction(1, 10)):
        return "!", scored[:1]
    return "", scored[:5]


data = json.load(sys.stdin)
entries = [entry(i, names) for i, names in data["items"]]
for q in data["queries"]:
    found = search(entries, q)
    if not found:
        print("")
        continue
    mark, hits = found
    print(mark + ",".join(f"{p}:{s.numerator}/{s.denominator}" for p, s in hits))
