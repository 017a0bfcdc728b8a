# Sourced by the driver checks: starting a program is what costs there, so the driver's runs are queued
# and made by one start of it (its "each" command), and the files are compared by one Python at the
# end. Needs $run (the driver), $py (Python), $dir (a scratch folder) and $checks and $fail set.

same() {  # name, expected file, actual file: compared by compare_all
  checks=$((checks + 1))
  printf '%s\t%s\t%s\n' "$1" "$2" "$3" >> "$dir/pairs"
}

# queue OUT WORD...: a run of the driver with WORDs, its output to OUT, made by the next run_queued.
queue() {
  out=$1; shift
  { printf '%s' "$out"; printf '\t%s' "$@"; printf '\n'; } >> "$dir/queue"
}

# run_queued: makes the queued runs; any that exits other than 0 ends the check, as a lone run under
# set -e would.
run_queued() {
  "$run" each "$dir/queue"
  while IFS="	" read -r out _; do
    read -r code < "$out.code"
    [ "$code" = 0 ] || { echo "FAIL driver exit $code for $out"; cat "$out.err"; exit 1; }
  done < "$dir/queue"
  rm "$dir/queue"
}

# compare_all: every pair given to same, with the first lines of diff for each that differs.
compare_all() {
  [ -f "$dir/pairs" ] || return 0
  "$py" - "$dir/pairs" <<'PY' || fail=1
import subprocess, sys
failed = False
for line in open(sys.argv[1], encoding="utf-8"):
    name, expected, actual = line.rstrip("\n").split("\t")
    with open(expected, "rb") as e, open(actual, "rb") as a:
        if e.read() == a.read():
            continue
    failed = True
    print(f"FAIL {name}", flush=True)
    diff = subprocess.run(["diff", expected, actual], capture_output=True).stdout
    sys.stdout.buffer.write(b"".join(diff.splitlines(keepends=True)[:8]))
    sys.stdout.flush()
sys.exit(1 if failed else 0)
PY
}
