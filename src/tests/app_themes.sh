#!/usr/bin/env bash
# One file shown in each of the ten themes, chosen in the settings file before the start: every
# theme draws the menu bar and the tab strip differently from every other. Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
printf 'int main() {\n  return 0; // done\n}\n' >"$dir/main.c"
mkdir -p "$PENWRIGHT_CONFIG_DIR"

for theme in Light Dark HighContrast Espresso Glitch Ore Slate Sterling Titanium Twilight; do
  printf '[appearance]\ntheme = "%s"\n' "$theme" >"$PENWRIGHT_CONFIG_DIR/config.toml"
  start_app "$dir/main.c"
  # The top 90 rows hold no caret, whose blinking would tell alike themes apart.
  import -window "$win" -crop 1120x90+0+0 "rgb:$dir/top.rgb"
  md5sum <"$dir/top.rgb" | cut -d' ' -f1 >>"$dir/sums"
  shot "theme-$theme"
  stop_app "$app"
  app=
done
[ "$(sort -u "$dir/sums" | wc -l)" -eq 10 ] || { echo "some themes draw alike" >&2; exit 1; }
