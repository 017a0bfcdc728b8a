#!/usr/bin/env python3
"""Independent reference for the shortcuts table rows of the bench keymap: prints the digest of
the 22 bench queries ("Q{n} {total}", then "H+ title", "H- title" or "C key" per row)."""
import json
import sys

M = ["File", "Edit", "View", "Ωμέγα"]
W = ["Line", "Select", "ΟΔΟΣ", "Größe", "Tab"]
MODS = ("cmd", "ctrl", "alt", "shift")


def chord(mods, key, double=False):
    # Under the PC layout Ctrl counts as Cmd.
    m = set(mods)
    if "ctrl" in m:
        m.discard("ctrl")
        m.add("cmd")
    return (frozenset(m), key, double)


def parse_single(text):
    parts = [p.strip() for p in text.split("+")]
    if not parts or any(p == "" for p in parts):
        return None
    mods = []
    for p in parts[:-1]:
        if p.lower() not in MODS:
            return None
        mods.append(p.lower())
    key = parts[-1].upper()
    if len(key) == 1 and (key.isascii() and key.isalnum()):
        return mods, key
    if key.startswith("F") and key[1:].isdigit() and 1 <= int(key[1:]) <= 35:
        return mods, key
    return None


def parse_chord(text):
    words = text.split()
    if len(words) == 1:
        one = parse_single(words[0])
        return chord(*one) if one else None
    if len(words) == 2:
        a, b = parse_single(words[0]), parse_single(words[1])
        if a and b and chord(*a) == chord(*b):
            return chord(*a, double=True)
    return None


def texts_of(raw):
    """The three renderings of a binding: canonical, PC full text, label (the same as full text)."""
    mods, key, double = raw
    canon = "".join(m.capitalize() + "+" for m in MODS if m in mods) + key
    pc = ("Ctrl+" if ("cmd" in mods or "ctrl" in mods) else "") + ("Alt+" if "alt" in mods else "") + \
         ("Shift+" if "shift" in mods else "") + key
    if double:
        canon, pc = canon + " " + canon, pc + " " + pc
    return [canon, pc, pc]


def commands():
    out = []
    for i in range(1024):
        c = {"index": i, "aliases": [f"alias{i}"] if i % 10 == 0 else [], "path": None, "tool": None,
             "scope": "Application"}
        if i % 8 == 7:
            c["id"], c["label"] = "tools.run-tool", f"Tool {i}"
            c["key"] = "tools.run-tool " + json.dumps({"slot": i}, separators=(",", ":"))
            c["tool"] = "Global Tools" if i % 16 == 7 else "Project Tools"
        elif i % 8 == 6:
            c["id"] = c["key"] = f"panel.cmd-{i}"
            c["label"], c["scope"] = f"Panel item {i}", f"Panel{i % 3}"
        else:
            c["id"] = c["key"] = ["file", "edit", "view", "omega"][i % 4] + f".cmd-{i}"
            c["label"] = f"{W[i % 5]} {i}"
            c["path"] = [M[i % 4]] + ([f"Sub{i // 8 % 2}"] if i % 4 == 2 else []) + [c["label"]]
        raw = []
        if i % 3 == 0:
            raw.append((["cmd" if i % 2 else "ctrl"], chr(65 + i % 26), False))
        if i % 3 == 1:
            raw.append((["shift"], f"F{i % 12 + 1}", False))
        if i % 64 == 5:
            raw.append((["ctrl"], "K", True))
        c["changed"] = i % 100 in (1, 51)
        if i % 100 == 1:
            raw = [(["alt"], chr(65 + i % 26), False)]
        if i % 100 == 51:
            raw = []
        c["raw"] = raw
        c["chords"] = [chord(m, k, d) for m, k, d in raw]
        out.append(c)
    return out


def in_group(c, group):
    kind, payload = group
    if kind == "all":
        return True
    if kind == "menu":
        return c["path"] is not None and c["path"][0] == payload
    if kind == "tools":
        return c["tool"] is not None
    if kind == "panel":
        return c["scope"] == payload
    raise ValueError(kind)


def matches(c, search):
    needle = search.strip().lower()
    if not needle:
        return True
    fields = [c["label"], c["label"], *c["aliases"]] + (c["path"] or []) * 2 + [c["id"]]
    if any(needle in f.lower() for f in fields):
        return True
    search_chord = parse_chord(search.strip())
    if search_chord is not None:
        return search_chord in c["chords"]
    return any(needle in t.lower() for r in c["raw"] for t in texts_of((set(r[0]), r[1], r[2])))


def section(c, group, submenus):
    """(kind, title) of the command's section."""
    kind = group[0]
    if kind == "all":
        if c["path"]:
            return 0, c["path"][0]
        if c["tool"]:
            return 1, "Tools"
        if c["scope"] != "Application":
            return 2, c["scope"] + " Panel"
        return 3, "Other"
    if kind == "menu":
        return (0, c["path"][1]) if submenus and len(c["path"]) > 2 else (0, None)
    if kind == "tools":
        return 0, c["tool"]
    return (0, c["path"][0]) if c["path"] else (0, None)


def rows(cmds, search, group, collapsed, flt):
    submenus = group[0] == "menu" and any(
        c["path"] and c["path"][0] == group[1] and len(c["path"]) > 2 for c in cmds)
    sections = []
    for c in cmds:
        if not in_group(c, group) or not matches(c, search):
            continue
        if flt == 1 and not c["chords"]:
            continue
        if flt == 2 and not c["changed"]:
            continue
        key = section(c, group, submenus)
        for s in sections:
            if s[0] == key:
                s[1].append(c)
                break
        else:
            sections.append((key, [c]))
    sections.sort(key=lambda s: s[0][0])
    total, lines = 0, []
    for (kind, title), members in sections:
        total += len(members)
        shut = title is not None and title in collapsed
        if title is not None:
            lines.append(("H- " if shut else "H+ ") + title)
        if not shut:
            lines += ["C " + c["key"] for c in members]
    return total, lines


QUERIES = [
    ("", ("all", ""), set(), 0), ("", ("all", ""), {"Edit"}, 0), ("  LINE  ", ("all", ""), set(), 0),
    ("ΟΔΟΣ", ("all", ""), set(), 0), ("οδοσ", ("all", ""), set(), 0), ("GRÖSSE", ("all", ""), set(), 0),
    ("größe", ("all", ""), set(), 0), ("ωμέγα", ("all", ""), set(), 0), ("alias30", ("all", ""), set(), 0),
    ("ctrl+b", ("all", ""), set(), 0), ("ctrl+k ctrl+k", ("all", ""), set(), 0), ("ctrl+k", ("all", ""), set(), 0),
    ("t+f1", ("all", ""), set(), 0), ("h", ("all", ""), set(), 0), ("cmd-10", ("all", ""), set(), 0),
    ("", ("all", ""), set(), 1), ("", ("all", ""), set(), 2), ("", ("menu", "View"), set(), 0),
    ("", ("menu", "Edit"), set(), 0), ("", ("tools", ""), set(), 0), ("", ("panel", "Panel1"), set(), 0),
    ("sub1", ("menu", "View"), set(), 1),
]


def main():
    cmds = commands()
    out = []
    for n, (search, group, collapsed, flt) in enumerate(QUERIES):
        total, lines = rows(cmds, search, group, collapsed, flt)
        out.append(f"Q{n} {total}")
        out += lines
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
