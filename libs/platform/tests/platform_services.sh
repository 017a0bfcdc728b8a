#!/bin/sh
# The desktop stand-ins from outside: trash-cli's trash-list must show every trashed file at its
# original path, and the program path must name the file that replaced the running one.
set -eu
services="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir" "${shm:-}"; [ -n "${shm_trash:-}" ] && rm -rf "$shm_trash"/files/"$shm_name" "$shm_trash"/info/"$shm_name".trashinfo; true' EXIT
fail=0
check() {  # name, expected, actual
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   $3"; fail=1; fi
}

export XDG_DATA_HOME="$dir/data"
mkdir -p "$dir/files/one" "$dir/files/two"
cd "$dir/files"
utf8=$(printf 'caf\303\251 \342\202\254.txt')
printf a > 'with space.txt'; printf b > '100%.txt'; printf c > "$utf8"
printf d > one/twin; printf e > two/twin; printf f > target; ln -s target link
"$services" trash 'with space.txt' '100%.txt' "$utf8" one/twin two/twin link > "$dir/moved"
real=$(pwd -P)
# trash-list reads every trash of the machine: another run's files on /dev/shm are not this run's.
trash-list | sed 's/^[0-9-]* [0-9:]* //' | grep -F "$real/" | sort > "$dir/listed"
printf '%s\n' "$real/100%.txt" "$real/$utf8" "$real/link" "$real/one/twin" \
  "$real/two/twin" "$real/with space.txt" | sort > "$dir/expected"
check "trash-list shows each file at its path" "$(cat "$dir/expected")" "$(cat "$dir/listed")"
check "two of one name" "twin twin_2" "$(ls "$XDG_DATA_HOME/Trash/files" | grep twin | tr '\n' ' ' | sed 's/ $//')"
check "the link went as a link" "target" "$(readlink "$XDG_DATA_HOME/Trash/files/link")"
check "its target stays" "f" "$(cat target)"

# Another file system: its own .Trash-$UID, or refused with the file in place.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/penwright-trash.XXXXXX)
  shm_name=$(basename "$shm")
  # The trash there is the machine's: a name of this run's own, which other runs do not trash.
  printf g > "$shm/$shm_name"
  if out=$("$services" trash "$shm/$shm_name"); then
    shm_trash=/dev/shm/.Trash-$(id -u)
    check "a file on /dev/shm goes to its own trash" "$shm_trash/files/$shm_name" "$out"
    # A file system mounted twice is listed once per mount point.
    check "trash-list finds it there" "$shm/$shm_name" "$(trash-list | grep -F "$shm/$shm_name" | sed 's/^[0-9-]* [0-9:]* //' | sort -u)"
  else
    check "a refused file on /dev/shm stays" "g" "$(cat "$shm/$shm_name")"
  fi
fi

# The running program replaced under it: the new file's path, without " (deleted)".
cp "$services" "$dir/services"
mkfifo "$dir/line"
"$dir/services" program-path < "$dir/line" > "$dir/printed" &
pid=$!
exec 3> "$dir/line"
until [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$dir/services" ]; do sleep 0.05; done
cp "$services" "$dir/services.new" && mv "$dir/services.new" "$dir/services"
echo go >&3
exec 3>&-
wait "$pid"
check "program path after the file was replaced" "$dir/services" "$(cat "$dir/printed")"
exit $fail
