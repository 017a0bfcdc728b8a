#!/usr/bin/env bash
# The Keyboard Shortcuts window script with the dialog used by keys alone, in the dark theme.
exec "$(dirname "$0")/app_shortcuts.sh" "$1" keys
