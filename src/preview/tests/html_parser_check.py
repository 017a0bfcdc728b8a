# html_preview_text's non-white-space characters, bullets dropped, against Python's html.parser data
# outside script and style, on the nodejs API pages. html_parser_check.py DUMP
import glob, subprocess, sys
from html.parser import HTMLParser


class Text(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out, self.hidden = [], 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"): self.hidden += 1

    def handle_endtag(self, tag):
        if tag in ("script", "style") and self.hidden: self.hidden -= 1

    def handle_data(self, data):
        if not self.hidden: self.out.append(data)


def squeeze(text): return "".join(text.split()).replace("•", "")


pages = sorted(glob.glob("/usr/share/doc/nodejs/api/*.html"))
texts = subprocess.run([sys.argv[1], "html", *pages], capture_output=True, check=True).stdout.decode().split("\0")
bad = 0
for page, ours in zip(pages, texts):
    parser = Text()
    with open(page, encoding="utf-8") as f: parser.feed(f.read())
    parser.close()
    if squeeze(ours) != squeeze("".join(parser.out)):
        bad += 1
        print("differs:", page)
sys.exit(1 if bad or not pages else 0)
