"""brisa-print-pdf's files as qpdf and poppler read them: structure, page count and size, the text."""
import json
import os
import subprocess
import sys
import tempfile

driver = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "in.txt")
    with open(src, "w", encoding="utf-8") as f:
        f.write("".join(f"line {i} caf\u00e9 \u03a9\n" for i in range(130)))
    cases = [
        ([], 3, 3, "595 x 842"),
        (["--paper", "Letter", "--landscape"], 4, 4, "792 x 612"),
        (["--paper", "Legal", "--font-size", "8", "--line-numbers", "--no-header"], 2, 2, "612 x 1008"),
        (["--pages", "2-9"], 2, 3, "595 x 842"),
        (["--margin", "40", "--tab-width", "8", "--pages", "0-0"], 1, 3, "595 x 842"),
    ]
    for args, pages, total, size in cases:
        out = os.path.join(tmp, "out.pdf")
        run = subprocess.run([driver, "write", *args, "--title", "in.txt", src, out], capture_output=True, text=True)
        check(run.returncode == 0, f"{args}: exit {run.returncode} {run.stderr}")
        check(json.loads(run.stdout) == {"pages": pages, "total": total}, f"{args}: {run.stdout}")
        qpdf = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
        check(qpdf.returncode == 0, f"{args}: qpdf {qpdf.stdout} {qpdf.stderr}")
        info = subprocess.run(["pdfinfo", out], capture_output=True, text=True).stdout
        check(f"Pages:           {pages}\n" in info, f"{args}: {info}")
        check(f"Page size:       {size} pts" in info, f"{args}: {info}")
        text = subprocess.run(["pdftotext", "-raw", "-enc", "UTF-8", out, "-"], capture_output=True, text=True).stdout
        check("caf\u00e9 &#937;" in text, f"{args}: {text[:200]}")
    bad = subprocess.run([driver, "write", "--paper", "A5", src, os.path.join(tmp, "x.pdf")], capture_output=True)
    check(bad.returncode == 2 and not os.path.exists(os.path.join(tmp, "x.pdf")), "an unknown paper is refused")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
