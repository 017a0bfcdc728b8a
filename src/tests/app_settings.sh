#!/usr/bin/env bash
# The Settings and About windows in the real window, opened by mouse and by keyboard: one option
# changed per page by clicks reaches a hand-written config.toml with its comments and unknown key
# kept, closing writes nothing, reopening shows the last page, Manage Themes shows Appearance,
# Charcoal darkens the window at once, a stored font size past the slider's range is saved at 32,
# a 640 x 420 window keeps the close button on screen, and the About texts read back by OCR.
# Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"
conf=$PENWRIGHT_CONFIG_DIR/config.toml
fail() { echo "$*" >&2; exit 1; }

# The colour at a point of the window, as six hex digits: of a fresh screenshot, or with `snap` first,
# of the one `snap` took (`pixel_of`).
snap() { import -window "$win" -depth 8 "$dir/snap.ppm"; }
pixel_of() { convert "$dir/snap.ppm" -crop "1x1+$1+$2" txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
pixel() { snap; pixel_of "$1" "$2"; }
pixel_is_not() { [ "$(pixel "$1" "$2")" != "$3" ]; }
pixels_differ() { snap; [ "$(pixel_of "$1" "$2")" != "$(pixel_of "$3" "$4")" ]; }
# The Settings window of 720 x 480 centred in 1120 x 760 spans 200..920 by 140..620; its page rows
# lie 32 points apart from y = 211, and a selected row is filled where an unselected one is not.
row_y() { echo $((211 + 32 * $1)); }
selected_page() {
  local fill
  snap
  fill=$(pixel_of 350 470)
  for page in 0 1 2 3 4; do
    [ "$(pixel_of 350 "$(row_y "$page")")" = "$fill" ] || { echo "$page"; return; }
  done
  echo none
}
expect_page() {
  local got
  page_is() { [ "$(selected_page)" = "$1" ]; }
  eventually page_is "$1" || fail "the Settings window shows page $(selected_page), not $1"
}
close_settings() { click_at 902 151; }
settings_closed() { [ "$(pixel 350 "$(row_y 0)")" = "$(pixel 1000 650)" ] && [ "$(pixel 350 "$(row_y 2)")" = "$(pixel 1000 650)" ]; }
expect_closed() {
  eventually settings_closed || fail "$1"
}

cat >"$conf" <<'TOML'
# Written by hand.
[appearance]
theme = "Light"  # the light one
line_numbers = true  # numbers on
unknown_key = "kept"

[editor]
insert_spaces = false  # tabs please

[files]
trim_trailing_whitespace = false # not yet

[search]
match_case = false  # either case

[services]
update_notifications = true
TOML
cp "$conf" "$dir/hand.toml"

start_app
# Edit › Preferences... by mouse: a centred 720 x 480 window on its first page.
click_at 62 12
click_at 108 668
shot settings-opened
expect_page 0
shot settings-appearance
edge=$(pixel 1000 650)
for inside in "205 400" "915 400" "560 615"; do
  # shellcheck disable=SC2086
  [ "$(pixel $inside)" != "$edge" ] || fail "no window at $inside"
done
for outside in "195 400" "925 400" "560 625" "560 135"; do
  # shellcheck disable=SC2086
  [ "$(pixel $outside)" = "$edge" ] || fail "the window reaches $outside"
done

# One check box per page.
click_at 396 299                  # Appearance: Line numbers
click_at 274 "$(row_y 1)"; click_at 396 270   # Editing: Insert spaces for Tab
click_at 274 "$(row_y 2)"; click_at 396 386   # Files: Trim trailing whitespace on save
click_at 274 "$(row_y 3)"; click_at 396 270   # Search: Match case
click_at 274 "$(row_y 4)"; click_at 396 338   # Services: the update check
expect_page 4
shot settings-services
# config.toml is written half a second after the last change.
eventually grep -qxF 'update_notifications = false' "$conf" || fail "the update check was not stored"
# Exactly the hand-written lines of those five keys changed, their comments kept; the other keys of
# the record are added after them.
diff "$dir/hand.toml" "$conf" | grep '^<' >"$dir/removed" || true
cat >"$dir/expected-removed" <<'EOF'
< line_numbers = true  # numbers on
< insert_spaces = false  # tabs please
< trim_trailing_whitespace = false # not yet
< match_case = false  # either case
< update_notifications = true
EOF
diff "$dir/expected-removed" "$dir/removed" || fail "other lines changed: $(diff "$dir/hand.toml" "$conf")"
for line in 'line_numbers = false  # numbers on' 'insert_spaces = true  # tabs please' \
            'trim_trailing_whitespace = true # not yet' 'match_case = true  # either case' \
            'update_notifications = false' 'unknown_key = "kept"' '# Written by hand.'; do
  grep -qxF "$line" "$conf" || fail "config.toml lacks: $line"
done

# Closing writes nothing.
cp "$conf" "$dir/after-changes.toml"
close_settings
expect_closed "the close button left the window open"
# Past the half second after which a change would have been written.
sleep 1
cmp -s "$conf" "$dir/after-changes.toml" || fail "closing wrote the settings"

# By keyboard: Alt, Edit, the menu's last entry; the last page shows again.
press alt Right Down Up Return
expect_page 4
close_settings
expect_closed "the Settings window stayed open"

# View › Themes › Manage Themes shows Appearance.
click_at 274 "$(row_y 2)"
click_at 216 12
manage=$(pixel 544 43)
send mousemove 250 43
eventually pixel_is_not 544 43 "$manage" || fail "hovering Themes showed no submenu"
shot themes-menu
click_at 544 43
expect_page 0

# Charcoal darkens the window at once.
light=$(pixel 350 470)
under_list=$(pixel 420 286)
click_at 555 241
# The list is drawn from the frame after the one that opened it.
eventually pixel_is_not 420 286 "$under_list"
shot theme-list
click_at 420 286
# The choice is applied after the window that took it: the new colours show from a later frame.
eventually pixel_is_not 350 470 "$light" || fail "the theme did not change"
shot charcoal-chosen
dark=$(pixel 350 470)
[ $((16#${dark:1:2})) -lt 128 ] || fail "Charcoal is not dark: $dark"
shot charcoal
eventually grep -qx 'theme = "Dark"  # the light one' "$conf" || fail "theme not stored: $(grep theme "$conf")"
stop_app "$app"
app=

# A stored font size past the slider's range is saved at 32 once Appearance shows (toolbar button).
sed -i 's/^font_size = 14.0$/font_size = 40.0/; s/^theme = .*/theme = "Light"/' "$conf"
grep -q '^font_size = 40.0$' "$conf" || fail "the test config has no font size"
start_app
click_at 680 44
expect_page 0
eventually grep -q '^font_size = 32.0$' "$conf" || fail "font size not clamped: $(grep font_size "$conf")"

# In a 640 x 420 window the Settings window fits and its close button works.
# A resize is no input event: the frame it brings is waited for.
resize_window() {
  local count
  count=$(frames_drawn)
  xdotool windowsize --sync "$win" "$1" "$2"
  frames_past "$count" 1
}
resize_window 640 420
eventually pixels_differ 622 11 560 300 || fail "no close button at the top right"
shot settings-small
click_at 622 11
eventually pixels_differ 300 71 80 71 || fail "the small Settings window did not close"
shot settings-small-closed
resize_window 1120 760

# Help › About by mouse, then by keyboard; tesseract reads its texts.
about_texts() {
  import -window "$win" -crop 380x270+370+245 -resize 300% "$dir/about.png"
  tesseract "$dir/about.png" - 2>/dev/null | tr -s ' \n' ' '
}
expect_about() {
  local text
  eventually pixel_is_not 560 350 "$(pixel 1000 650)" || fail "the About window did not open"
  text=$(about_texts)
  for want in Penwright "Version 0.1.12" "A desktop editor for text, source files and binary data." \
              "Formerly called Tassa." "Dear ImGui" SDL2 Lucide "(ISC)" "DejaVu Sans" "Interface font: Inter (OFL)."; do
    grep -qiF "$want" <<<"$text" || fail "About lacks \"$want\": $text"
  done
}
close_about() {
  click_at 732 256
  about_closed() { [ "$(pixel 560 350)" = "$(pixel 1000 650)" ]; }
  eventually about_closed || fail "the About window did not close"
}
click_at 420 12
click_at 473 144
shot about
expect_about
close_about
press alt Left Down Up Return
expect_about
close_about
stop_app "$app"
app=
