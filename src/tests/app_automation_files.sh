#!/usr/bin/env bash
# The automation's settings files across a start and Ctrl+Q: the defaults on a fresh folder,
# hand-written files rewritten in the current layout, damaged files left byte for byte.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
run_once() {
  start_app
  shot "automation-$1"
  xdotool key ctrl+q
  await_exit "$app"
  app=
  rm -rf "$conf/recovery"
  await_no_window
}
# Python's pretty JSON of a literal.
pretty() { python3 -c "import json, sys; sys.stdout.write(json.dumps($1, indent=2, ensure_ascii=False))"; }
defaults='{"version": 1, "show_post_record": True, "warn_unsaved": True, "auto_load": None, "macro_file": None,
  "macros_dirty": False, "last_macro": None, "load_hook": None, "save_hook": None, "scripts": {"scripts": []},
  "tools": {"tools": []}, "script_list": False, "macro_list": False, "template_list": False, "tb_macros": False,
  "tb_scripting": False, "tb_tools": False, "tb_user_tools": False, "dialect": "Perl", "uuid_upper": False}'

run_once fresh
pretty "$defaults" >"$dir/expected"
cmp "$conf/automation.json" "$dir/expected" || fail "automation.json does not hold the defaults"
pretty '{"format": "penwright-macros", "version": 1, "macros": []}' >"$dir/expected"
cmp "$conf/macros.json" "$dir/expected" || fail "macros.json does not hold an empty collection"
[ ! -e "$conf/templates.json" ] || fail "templates.json was written without a change"

cat >"$conf/automation.json" <<'JSON'
{"version": 99, "tb_tools": true, "unknown": {"a": [1, null]},
 "tools": {"tools": [{"name": "Lint", "output": "Discard"}]},
 "scripts": {"scripts": [{"path": "/s/a.js", "label": "A"}, {"path": "/s/b.js", "label": "B", "shortcut": "F9"}]}}
JSON
cat >"$conf/macros.json" <<'JSON'
{"format": "tassa-macros", "version": 1, "macros": [
  {"source": "copy\n   hideshowselection\ngotoline 5", "name": "m", "binding": null, "x": 1},
  {"name": "n", "on_find_failure": "continue", "binding": "F2", "source": "\"typed\""}]}
JSON
printf '{"format":"tassa-templates","version":1,"slots":[{"name":"a","body":"b"}]}' >"$conf/templates.json"
cp "$conf/templates.json" "$dir/templates"
run_once hand-written
pretty "dict($defaults, version=99, tb_tools=True,
  tools={'tools': [{'name': 'Lint', 'command': '', 'args': '', 'mode': 'Executable', 'working_dir': '', 'input': 'None',
    'output': 'Discard', 'save_before': False, 'prompt_before': False, 'terminal': False}]},
  scripts={'scripts': [{'path': '/s/a.js', 'label': 'A'}, {'path': '/s/b.js', 'label': 'B', 'shortcut': 'F9'}]})" \
  >"$dir/expected"
cmp "$conf/automation.json" "$dir/expected" || fail "automation.json was not rewritten in the current layout"
pretty '{"format": "penwright-macros", "version": 1, "macros": [
  {"name": "m", "on_find_failure": "stop", "source": "Copy\nHideShowSelection\nGotoLine 5 0\n"},
  {"name": "n", "binding": "F2", "on_find_failure": "continue", "source": "\"typed\"\n"}]}' >"$dir/expected"
cmp "$conf/macros.json" "$dir/expected" || fail "macros.json was not rewritten with printed sources"
cmp "$conf/templates.json" "$dir/templates" || fail "templates.json was written without a change"

printf '{"tb_tools": true,}' >"$conf/automation.json"
printf '{"format":"penwright-macros","version":2,"macros":[]}' >"$conf/macros.json"
printf '{"format":"penwright-templates","version":1,"slots":[' >"$conf/templates.json"
for name in automation macros templates; do cp "$conf/$name.json" "$dir/$name.before"; done
run_once damaged
for name in automation macros templates; do
  cmp "$conf/$name.json" "$dir/$name.before" || fail "$name.json was overwritten"
  [ ! -e "$conf/$name.json.damaged" ] || fail "$name.json was moved aside without a write"
done
printf '{"format":"penwright-macros","version":1,"macros":[],}' >"$conf/macros.json"
cp "$conf/macros.json" "$dir/macros.before"
run_once damaged-macros
cmp "$conf/macros.json" "$dir/macros.before" || fail "a damaged macros.json was overwritten"
