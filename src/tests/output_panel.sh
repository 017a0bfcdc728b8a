#!/usr/bin/env bash
# The Output Window toggle in the real window, bound to a chord in config.toml: the panel appears
# above the status bar and goes again, leaving those rows as they were.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"
cat >"$PENWRIGHT_CONFIG_DIR/config.toml" <<'TOML'
shortcuts = [
  { command = "view.toolbars-windows.output-window", keys = ["Ctrl+Alt+5"] },
]
TOML
# The rows just above the status bar, where the panel is drawn, as raw pixels.
bottom_rows() {
  local height
  height=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
  import -window "$win" -crop "600x140+0+$((height - 24 - 150))" "rgb:$1"
}
printf 'one\n' >"$dir/a.txt"
start_app "$dir/a.txt"
bottom_rows "$dir/hidden.rgb"
press ctrl+alt+5
bottom_rows "$dir/shown.rgb"
shot output-panel-shown
cmp -s "$dir/hidden.rgb" "$dir/shown.rgb" && { echo "the toggle did not show the output panel" >&2; exit 1; }
press ctrl+alt+5
bottom_rows "$dir/hidden-again.rgb"
cmp -s "$dir/hidden.rgb" "$dir/hidden-again.rgb" || { shot output-panel-not-hidden; echo "the toggle did not hide the output panel" >&2; exit 1; }
quit_app
