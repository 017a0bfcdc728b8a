"""Save as PDF in a headless App answered by a fake zenity; the files checked with qpdf and poppler."""
import json
import os
import re
import subprocess
import sys
import tempfile

driver = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def pdftotext(path, *args):
    return subprocess.run(["pdftotext", "-raw", "-enc", "UTF-8", *args, path, "-"], capture_output=True,
                          text=True).stdout


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)$", info, re.M)
    return int(m.group(1)) if m else None


with tempfile.TemporaryDirectory() as tmp:
    bin_dir = os.path.join(tmp, "bin")
    conf = os.path.join(tmp, "conf")
    os.makedirs(bin_dir)
    os.makedirs(conf)
    args_file, answer_file = os.path.join(tmp, "args"), os.path.join(tmp, "answer")
    with open(os.path.join(bin_dir, "zenity"), "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{args_file}'\ncat '{answer_file}'\n")
    os.chmod(os.path.join(bin_dir, "zenity"), 0o755)
    env = dict(os.environ, PATH=bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin"), PENWRIGHT_CONFIG_DIR=conf)
    env.pop("DISPLAY", None)

    notes = os.path.join(tmp, "notes.txt")
    with open(notes, "w") as f:
        f.write("".join(f"note {i}\tcaf\u00e9\n" for i in range(100)))  # two pages on A4 at 10 pt
    other = os.path.join(tmp, "other.txt")
    with open(other, "w") as f:
        f.write("other text\n")

    def save(answer, *args, files=(notes,)):
        with open(answer_file, "w") as f:
            f.write(answer + "\n")
        run = subprocess.run([driver, *args, *files], capture_output=True, text=True, env=env, timeout=60)
        check(run.returncode == 0, f"{args}: exit {run.returncode} {run.stderr}")
        return json.loads(run.stdout) if run.returncode == 0 else {}

    def valid(path, what):
        qpdf = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
        check(qpdf.returncode == 0, f"{what}: qpdf {qpdf.stdout}")

    # The dialog's arguments, the message, and a file that replaces an existing one whole.
    out = os.path.join(tmp, "out.pdf")
    with open(out, "wb") as f:
        f.write(b"x" * 200000)
    result = save(out)
    zenity = open(args_file).read().splitlines()
    check(zenity[:3] == ["--file-selection", "--save", "--confirm-overwrite"], f"argv {zenity}")
    check("--title=Save as PDF" in zenity and "--filename=notes.txt.pdf" in zenity, f"argv {zenity}")
    check(any(a.startswith("--file-filter=PDF | ") and "pdf" in a.lower() for a in zenity), f"argv {zenity}")
    check(result == {"status": f"Saved 2 page(s) to {out}", "kind": 0}, f"saved: {result}")
    valid(out, "saved")
    check(os.path.getsize(out) < 200000 and open(out, "rb").read().startswith(b"%PDF-1.4\n"), "replaced whole")
    check(pdf_pages(out) == 2, "two pages")
    text = pdftotext(out)
    check("notes.txt page 1 of 2" in text and "note 99 caf\u00e9" in text, f"text: {text[:120]}")

    # A folder that does not exist: the problem, and no file.
    missing = os.path.join(tmp, "nowhere", "x.pdf")
    result = save(missing)
    check(result.get("kind") == 1 and result.get("status", "").startswith("Could not save the PDF: cannot save "),
          f"missing folder: {result}")
    check(not os.path.exists(os.path.dirname(missing)), "no folder made")

    # Selection only; an empty selection prints the whole text.
    sel = os.path.join(tmp, "sel.pdf")
    result = save(sel, "--select", "0", "6", "--selection-only")
    valid(sel, "selection")
    check(result.get("status") == f"Saved 1 page(s) to {sel}", f"selection: {result}")
    check([l for l in pdftotext(sel).split("\n")[1:] if l.strip("\f")] == ["note 0"], f"selection: {pdftotext(sel)!r}")
    result = save(sel, "--select", "4", "4", "--selection-only")
    check(result.get("status") == f"Saved 2 page(s) to {sel}", f"empty selection: {result}")

    # A page range: the header keeps the whole count.
    page = os.path.join(tmp, "page.pdf")
    result = save(page, "--pages", "2-9")
    valid(page, "range")
    check(result.get("status") == f"Saved 1 page(s) to {page}", f"range: {result}")
    check(pdftotext(page).startswith("notes.txt page 2 of 2\n"), "range header")

    # Another tab made active while the dialog shows: the requesting document is saved.
    switched = os.path.join(tmp, "switched.pdf")
    result = save(switched, "--switch-to", "2", files=(notes, other))
    valid(switched, "switch")
    check(result.get("status") == f"Saved 2 page(s) to {switched}", f"switch: {result}")
    check("--filename=notes.txt.pdf" in open(args_file).read().splitlines(), "switch: suggested name")
    check("notes.txt page 1 of 2" in pdftotext(switched) and "other text" not in pdftotext(switched), "switch text")

    # The print section of config.toml: Letter, no margin (nan), numbers, the display font mirrored, tab width 8.
    with open(os.path.join(conf, "config.toml"), "w") as f:
        f.write('[appearance]\nfont_size = 16.0\n\n[editor]\ntab_width = 8\n\n'
                '[print]\npaper = "Letter"\nmargin_mm = nan\nline_numbers = true\nmirror_display_font = true\n')
    styled = os.path.join(tmp, "styled.pdf")
    result = save(styled)
    valid(styled, "styled")
    data = open(styled, "rb").read()
    check(b"BT /F1 12.00 Tf 14.40 TL\n" in data and b"/MediaBox [0 0 612 792]" in data, "styled geometry")
    check(b"(  1  note 0  caf\xe9) Tj T*" in data, "styled numbers and tab stops")
    check(b"1 0 0 1 0.00 780.00 Tm (notes.txt    page 1 of 2) Tj" in data and b"nan" not in data, "a NaN margin is 0")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
