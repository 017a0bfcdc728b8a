#!/usr/bin/env python3
"""Macro runs through the macro thread, its proxy and the UI-thread host, against programs no one
here wrote: sed, Python's str.replace and re.sub, cut, Python per file, and grep."""
import codecs
import json
import os
import re
import subprocess
import sys
import tempfile

driver = sys.argv[1]
failures = 0


def check(name, want, got):
    global failures
    if want == got:
        print("ok  ", name)
    else:
        failures += 1
        print("FAIL", name, "\n  want", repr(want), "\n  got ", repr(got))


def play(folder, source, files, *flags):
    collection = os.path.join(folder, "macros.json")
    with open(collection, "w") as f:
        json.dump({"format": "penwright-macros", "version": 1, "macros": [{"name": "m", "source": source}]}, f)
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    run = subprocess.run([driver, *flags, collection, "m", *files], env=env, capture_output=True, text=True,
                         timeout=120)
    if run.returncode != 0:
        sys.exit("driver failed: " + run.stderr)
    return json.loads(run.stdout)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


with tempfile.TemporaryDirectory() as top:
    # A prefix macro run to the end of a CRLF text with multi-byte characters = sed 's/^/> /'.
    d = os.path.join(top, "prefix")
    text = "Grüße\r\n\r\n€ and 😀 x\r\nlast\r\n".encode()
    write(os.path.join(d, "a.txt"), text)
    out = play(d, 'Key Home\n"> "\nKey Down', [os.path.join(d, "a.txt")], "--until-eof")
    sed = subprocess.run(["sed", "s/^/> /"], input=text, capture_output=True, check=True).stdout
    check("prefix macro = sed", sed.decode(), out["tabs"][0]["text"])
    check("prefix macro result", "Played m 4 times (reached the end of the file)", out["result"])
    check("prefix macro marks the tab", True, out["tabs"][0]["modified"])
    check("the first tab stays active", 0, out["active_tab"])

    # A Find loop that types over each match = str.replace; it ends when the search finds nothing.
    d = os.path.join(top, "loop")
    text = "é cat\ncatcat ü\nCat concat\n"
    write(os.path.join(d, "a.txt"), text.encode())
    out = play(d, 'Find MatchCase "cat"\n"dög"', [os.path.join(d, "a.txt")], "--count", "100")
    check("find loop = str.replace", text.replace("cat", "dög"), out["tabs"][0]["text"])
    check("find loop result", "Played m 4 times (stopped: a search found nothing)", out["result"])

    # A Perl Replace All = re.sub.
    d = os.path.join(top, "perl")
    text = "ann@host bob@site\nno mail\nzoë@mx ok\n"
    write(os.path.join(d, "a.txt"), text.encode())
    out = play(d, 'PerlReOn\nReplace RegExp All "(\\\\w+)@(\\\\w+)" "$2 at $1"', [os.path.join(d, "a.txt")])
    check("perl replace all = re.sub", re.sub(r"(\w+)@(\w+)", r"\2 at \1", text), out["tabs"][0]["text"])

    # ColumnCut from the third column: the clipboard = cut -c, the text = cut --complement -c.
    d = os.path.join(top, "columns")
    text = b"abcdefg\nxy\n12345\n\nlonger line\n"
    write(os.path.join(d, "a.txt"), text)
    out = play(d, "Key Right\nKey Right\nColumnCut 3", [os.path.join(d, "a.txt")])
    cut = subprocess.run(["cut", "-c", "3-5"], input=text, capture_output=True, check=True).stdout
    rest = subprocess.run(["cut", "--complement", "-c", "3-5"], input=text, capture_output=True, check=True).stdout
    check("column cut clipboard = cut -c", cut.decode(), out["clipboard"] + "\n")
    check("column cut text = cut --complement -c", rest.decode(), out["tabs"][0]["text"])

    # ReplInFiles over a folder = Python per file; lossy and binary files stay byte for byte, the
    # link's target is replaced once and the link stays a link.
    d = os.path.join(top, "files")
    t = os.path.join(d, "t")
    files = {
        "crlf.txt": "cat é\r\ncat\r\n".encode(),
        "cp1252.txt": b"caf\xe9 cat \x80\n",
        "sub/utf16.txt": codecs.BOM_UTF16_LE + "cat ü\r\n".encode("utf-16-le"),
        ".hidden.txt": b"cat\n",
        "lossy.txt": codecs.BOM_UTF16_LE + b"c\0a\0t\0\x00\xd8\n\0",
        "binary.txt": b"cat\0cat\n",
    }
    for name, data in files.items():
        write(os.path.join(t, name), data)
    os.symlink(os.path.join(t, "crlf.txt"), os.path.join(t, "a-link.txt"))
    expected = {}
    for name, data in files.items():
        if name in ("lossy.txt", "binary.txt"):
            expected[name] = data
            continue
        mark, enc = (codecs.BOM_UTF16_LE, "utf-16-le") if data.startswith(codecs.BOM_UTF16_LE) else (b"", None)
        body = data[len(mark):]
        if enc is None:
            try:
                body.decode("utf-8")
                enc = "utf-8"
            except UnicodeDecodeError:
                enc = "cp1252"
        expected[name] = mark + body.decode(enc).replace("cat", "dög").encode(enc)
    out = play(d, 'ReplInFiles Recursive "%s" "*" "cat" "dög"' % t, [])
    for name in files:
        check("repl in files " + name, expected[name], read(os.path.join(t, name)))
    check("the link stays a link", True, os.path.islink(os.path.join(t, "a-link.txt")))
    lines = out["output"]["lines"]
    check("repl in files count", ["5 replacements", False], lines[-1] if lines else None)
    check("repl in files lossy line",
          True, ["%s: it has bytes that are not valid UTF-16LE; it was not changed" % os.path.join(t, "lossy.txt"),
                 True] in lines)

    # FindInFiles to the output panel = grep -rno (path:line, one row per match).
    d = os.path.join(top, "find")
    t = os.path.join(d, "t")
    write(os.path.join(t, "one.txt"), b"a cat\nno\ncat cat\n")
    write(os.path.join(t, "sub", "two.txt"), "the cät cat\n".encode())
    write(os.path.join(t, "none.txt"), b"dog\n")
    out = play(d, 'FindInFiles Recursive Output "%s" "*" "cat"' % t, [])
    grep = subprocess.run(["grep", "-rno", "cat", t], capture_output=True, text=True, check=True).stdout
    rows = [":".join(line[0].split(":")[:2]) + ":cat" for line in out["output"]["lines"][:-1]]
    check("find in files = grep -rno", sorted(grep.splitlines()), sorted(rows))
    check("find in files panel", ["Find in files: cat", True], [out["output"]["title"], out["output"]["shown"]])

    # Prompts take the answers in order; a number prompt given text, and a prompt with no answer
    # left, are cancelled.
    d = os.path.join(top, "prompts")
    write(os.path.join(d, "a.txt"), b"")
    out = play(d, 'GetString "a"\nGetValue "b"\nGetValue "c"\nGetString "d"', [os.path.join(d, "a.txt")],
               "--answer", '"x"', "--answer", "7", "--answer", '"seven"')
    check("prompts answered in order", ["Played m", "x7"], [out["result"], out["tabs"][0]["text"]])

    # A stop ends an endless loop with its reason; a second tab on the document is listed.
    d = os.path.join(top, "stop")
    write(os.path.join(d, "a.txt"), b"x\n")
    out = play(d, 'Loop 0\n"y"\nKey Left\nEndLoop', [os.path.join(d, "a.txt")], "--stop-after", "300", "--also-tab",
               "1")
    check("stop result", "Played m 0 times (stopped)", out["result"])
    check("two tabs on one document", [True, True], [out["tabs"][0]["text"] == out["tabs"][1]["text"],
                                                      out["tabs"][0]["path"] == out["tabs"][1]["path"]])
    print("longest host call: %.2f ms" % out["longest_host_call_ms"])

sys.exit(1 if failures else 0)
