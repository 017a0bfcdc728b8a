#!/usr/bin/python3
# Reads the command catalog with markdown-it (CommonMark with GFM tables) and prints its headings and
# table rows, one per line: "H<TAB>level<TAB>text", "T<TAB>header cells...", "R<TAB>body cells...".
# Cells are the inline source as markdown-it delimits and trims them.
import sys

from markdown_it import MarkdownIt

def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    tokens = MarkdownIt("commonmark").enable("table").parse(text)
    out = []
    section = None
    row = None
    for i, tok in enumerate(tokens):
        if tok.type == "heading_open":
            out.append("H\t%d\t%s" % (int(tok.tag[1:]), tokens[i + 1].content))
        elif tok.type == "thead_open":
            section = "T"
        elif tok.type == "tbody_open":
            section = "R"
        elif tok.type == "tr_open":
            row = []
        elif tok.type in ("th_open", "td_open"):
            row.append(tokens[i + 1].content)
        elif tok.type == "tr_close":
            out.append(section + "\t" + "\t".join(row))
    sys.stdout.write("\n".join(out) + "\n")

if __name__ == "__main__":
    main()
