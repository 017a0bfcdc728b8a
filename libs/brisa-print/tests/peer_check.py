"""What the driver's checks beside other programs share: the failures they collect and how they run a program."""
import subprocess
import sys

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def run(*cmd):
    return subprocess.run(cmd, capture_output=True, text=True)


def finish():
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)
