#!/usr/bin/env bash
# The information options and argument errors of the real program, with their texts and statuses.
set -uo pipefail
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fails=0

expect() {  # expect NAME STATUS STDOUT STDERR -- ARGS...
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local got_out got_err got_status
  got_out=$("$program" "$@" 2>"$dir/err")
  got_status=$?
  got_err=$(cat "$dir/err")
  if [ "$got_status" != "$status" ] || [ "$got_out" != "$out" ] || [ "$got_err" != "$err" ]; then
    echo "FAIL $name: status $got_status, stdout [$got_out], stderr [$got_err]" >&2
    fails=$((fails + 1))
  fi
}

usage=$(printf '%s\n' \
  'Usage: penwright [--new-instance] [-r] [-p] [-m [e,][count,][name,]FILE] [-s [e,]FILE] [FILE[:LINE[:COLUMN]]]... [-- FILE [--lcLINE:COLUMN]...]' \
  '' \
  '  -r    open the files read-only' \
  '  -p    print the files to the default printer and exit' \
  '  -m    load a macro collection and run a macro' \
  '  -s    run a JavaScript file' \
  '  --    end of options; a file may be followed by --lcLINE:COLUMN')

expect help 0 "$usage" "" -- -h
expect help-long 0 "$usage" "" -- a.txt --help
expect help-after-dashes 0 "$usage" "" -- -- -h
expect help-wins 0 "$usage" "" -- -V -h
expect version 0 "penwright 0.1.12" "" -- -V
expect version-long 0 "penwright 0.1.12" "" -- --version x
# -p stops before any window, so the argument errors can be seen without a display.
expect errors 1 "" "$(printf '%s\n' 'penwright: Unknown option -y' 'penwright: -s needs a value' \
  'penwright: could not print a.txt: No such file or directory (os error 2)')" -- -p -y a.txt -s
expect bad-location 1 "" "$(printf '%s\n' 'penwright: Invalid location --lc0:4: use --lcLINE:COLUMN with numbers from 1' \
  'penwright: could not print a.txt: No such file or directory (os error 2)')" -- -p a.txt -- --lc0:4

[ "$fails" -eq 0 ]
