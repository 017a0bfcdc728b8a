# Sourced by the window tests: a scratch folder, a private runtime and settings folder, and a private
# X server (extra Xvfb options as arguments). Sets dir, xvfb and DISPLAY; the caller's EXIT trap
# stops the server and removes the folder.
dir=$(mktemp -d)
mkdir -m 0700 "$dir/runtime"
export XDG_RUNTIME_DIR="$dir/runtime" PENWRIGHT_CONFIG_DIR="$dir/config"
start_xvfb() {
  exec 3>"$dir/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp "$@" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$dir/display")"
}
