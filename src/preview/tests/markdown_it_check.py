# The preview's blocks, texts, cells and runs against markdown-it's tokens on generated documents made
# only of what the subset and CommonMark read alike. markdown_it_check.py COUNT DUMP
import json, os, random, subprocess, sys, tempfile
from markdown_it import MarkdownIt

md = MarkdownIt("commonmark").enable("table")
W = ["alpha", "beta", "gamma", "delta", "eps", "zeta", "eta", "theta"]


def words(n):
    return " ".join(random.choice(W) for _ in range(n))


def inline():
    parts = []
    for _ in range(random.randint(1, 5)):
        w = random.choice(W)
        parts.append(random.choice([w, f"`{w}`", f"**{w}**", f"*{w}*", f"[{w}](u.html)"]))
    return " ".join(parts)


def document():
    blocks, last = [], None
    for _ in range(random.randint(1, 8)):
        k = random.randint(0, 8)
        if (k == 8 and last == 8) or (k in (2, 3) and last in (2, 3)):
            k = 1  # two tables or two lists in a row are one in CommonMark
        if k == 0: blocks.append("#" * random.randint(1, 6) + " " + words(2))
        elif k == 1: blocks.append(inline())
        elif k == 2: blocks.append("\n".join("- " + inline() for _ in range(random.randint(1, 3))))
        elif k == 3: blocks.append("\n".join(f"{i + 1}. " + inline() for i in range(random.randint(1, 3))))
        elif k == 4: blocks.append("```\n" + words(3) + "\n```")
        elif k == 5: blocks.append("> " + inline())
        elif k == 6: blocks.append(random.choice(["---", "***", "___"]))
        elif k == 7: blocks.append(inline() + "\n" + inline())
        else:
            c = random.randint(1, 4)
            rows = ["| " + " | ".join(words(1) for _ in range(c)) + " |", "|" + "---|" * c]
            rows += ["| " + " | ".join(inline() for _ in range(c)) + " |" for _ in range(random.randint(0, 2))]
            blocks.append("\n".join(rows))
        last = k
    return "\n\n".join(blocks) + "\n"


def runs_of(children):
    out, kind = [], None
    for t in children:
        if t.type == "text": out.append([kind or "plain", t.content])
        elif t.type == "code_inline": out.append(["code", t.content])
        elif t.type == "strong_open": kind = "strong"
        elif t.type == "em_open": kind = "emphasis"
        elif t.type in ("strong_close", "em_close"): kind = None
        elif t.type == "softbreak": out.append(["plain", " "])
    merged = []
    for r in out:
        if merged and r[0] == "plain" and merged[-1][0] == "plain": merged[-1][1] += r[1]
        elif r[1]: merged.append(r)
    return merged


def theirs(text):
    toks, blocks, i, ordered, table, number = md.parse(text), [], 0, False, None, 0
    while i < len(toks):
        t = toks[i]
        if t.type == "heading_open":
            blocks.append({"kind": "Heading", "text": toks[i + 1].content, "level": int(t.tag[1])})
            i += 3
            continue
        if t.type in ("bullet_list_open", "ordered_list_open"):
            ordered = t.type == "ordered_list_open"
            number = int(t.attrs.get("start", 1)) if ordered else 0
        if t.type == "list_item_open":
            inl = toks[i + 2]
            if ordered:
                blocks.append({"kind": "Numbered", "number": str(number), "text": inl.content, "runs": runs_of(inl.children)})
                number += 1
            else:
                blocks.append({"kind": "Bullet", "text": inl.content, "runs": runs_of(inl.children), "indent": 0})
            i += 5
            continue
        if t.type == "blockquote_open":
            inl = toks[i + 2]
            blocks.append({"kind": "Quote", "text": inl.content, "runs": runs_of(inl.children)})
            i += 5
            continue
        if t.type == "paragraph_open":
            inl = toks[i + 1]
            blocks.append({"kind": "Paragraph", "text": inl.content.replace("\n", " "), "runs": runs_of(inl.children)})
            i += 3
            continue
        if t.type == "fence": blocks.append({"kind": "Code", "text": t.content})
        if t.type == "hr": blocks.append({"kind": "Rule"})
        if t.type == "table_open":
            table = {"kind": "Table", "rows": []}
            blocks.append(table)
        if t.type == "tr_open": table["rows"].append([])
        if t.type == "inline" and table is not None and toks[i - 1].type in ("th_open", "td_open"):
            table["rows"][-1].append(t.content)
        if t.type == "table_close": table = None
        i += 1
    return blocks


random.seed(1)
count, dump = int(sys.argv[1]), sys.argv[2]
texts = [document() for _ in range(count)]
with tempfile.TemporaryDirectory() as folder:
    paths = []
    for n, text in enumerate(texts):
        paths.append(os.path.join(folder, f"{n}.md"))
        with open(paths[-1], "w") as f: f.write(text)
    lines = subprocess.run([dump, "markdown", *paths], capture_output=True, check=True, text=True).stdout.splitlines()
bad = [n for n, text in enumerate(texts) if json.loads(lines[n]) != theirs(text)]
for n in bad[:2]: print(texts[n], lines[n], json.dumps(theirs(texts[n])), sep="\n")
sys.exit(1 if bad or len(lines) != count else 0)
