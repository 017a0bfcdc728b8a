# Every CommonMark example of goldmark's spec.json through the dump driver: each gives one JSON array.
# commonmark_examples_check.py DUMP EXAMPLES
import json, os, subprocess, sys, tempfile

examples = json.load(open(sys.argv[2]))
with tempfile.TemporaryDirectory() as folder:
    paths = []
    for n, example in enumerate(examples):
        paths.append(os.path.join(folder, f"{n}.md"))
        with open(paths[-1], "w") as f: f.write(example["markdown"])
    lines = subprocess.run([sys.argv[1], "markdown", *paths], capture_output=True, check=True, text=True).stdout.splitlines()
assert len(lines) == len(examples) == 652, len(lines)
for line in lines: assert isinstance(json.loads(line), list)
