// The set file, byte-compared with Python's json.dumps and read back by Python and jq.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "brisa-keymap/set_file.hpp"
#include "brisa-keymap/summary.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using Map = std::map<std::string, std::vector<std::string>>;

// The Python object of the file: overrides as the compact object or the list of command/keys.
std::string python_object(std::string_view name, const Map& map, bool compact) {
  // The keys stand in no sorted order here; json.dumps sorts them later. Python allows the
  // trailing commas that the loops below leave behind.
  std::string out = "{'format': 'brisa-keymap', 'version': 1, 'name': " + testing::python_text(name) + ", 'overrides': ";
  out += compact ? "{" : "[";
  for (const auto& [id, texts] : map) {
    if (compact) {
      // In the compact form a command without keys is written as an empty text.
      out += testing::python_text(id) + ": " + testing::python_text(texts.empty() ? "" : texts[0]) + ", ";
      continue;
    }
    out += "{'command': " + testing::python_text(id) + ", 'keys': [";
    for (const std::string& t : texts) out += testing::python_text(t) + ", ";
    out += "]}, ";
  }
  return out + (compact ? "}}" : "]}");
}

struct FileCase {
  std::string what;
  std::string name;
  Map map;
  bool compact;
};

std::string all_controls() {
  std::string s;
  for (char c = 1; c < 0x20; ++c) s += c;
  // The zero byte is added as a counted string, because a plain literal would end at it. The quote
  // and the backslash need escapes in JSON, while the last three characters must pass through
  // unchanged.
  return std::string(1, '\0') + s + "\"\\\x7f\u2028\u00e9";
}

TEST(SetFile, MatchesPythonJsonDumpsAndReadsBack) {
  // The compact form is allowed only while each command has at most one text and that text is not
  // blank. An empty or blank text would look like "no keys" there, so it forces the list. The ids
  // are in byte order, which for UTF-8 equals the code point order that Python sorts by.
  const std::vector<FileCase> cases = {
      {"empty map", "Default", {}, true},
      {"compact", "Work", {{"file.save", {"Ctrl+S"}}, {"edit.undo", {}}, {"File.Save", {"F2"}}}, true},
      {"two texts", "Two", {{"a", {"Ctrl+A", "Editor: Alt+A"}}, {"b", {"F1"}}, {"c", {}}}, false},
      {"one blank text", "Blank", {{"a", {" \u3000"}}, {"b", {"F1"}}}, false},
      {"empty text", "Empty", {{"a", {""}}}, false},
      {"ids by bytes", "Case", {{"b", {"F1"}}, {"B", {"F2"}}, {"é.x", {"F3"}}, {"z", {"F4"}}, {"✓", {"F5"}}}, true},
      {"escapes", all_controls(), {{all_controls(), {all_controls()}}}, true},
      {"escapes in a list", "L", {{"x" + all_controls(), {all_controls(), "\t"}}}, false},
  };
  // One Python run checks every case: its file equals json.dumps of the object and reads back to it.
  std::deque<testing::TempFile> files;
  std::string program = "import json, sys\ncases = [\n";
  for (const FileCase& c : cases) {
    SetStore store;
    store.custom.emplace(c.name, KeymapOverrides{c.map, {}});
    const auto text = set_to_json(store, c.name, {});
    ASSERT_TRUE(text) << c.what;
    EXPECT_NE(text->find(c.compact ? "\"overrides\": {" : "\"overrides\": ["), std::string::npos) << c.what;
    // The files are opened by Python after the loop, so they must all live until then. A deque
    // does not move its elements when it grows, which also keeps the path references valid.
    const std::string& path = files.emplace_back("set-file-" + std::to_string(files.size())).write(*text);
    program += "  (" + python_object(c.name, c.map, c.compact) + ", '" + path + "'),\n";
    // jq acts as a second, independent parser, and its exit status alone tells whether the file is
    // valid JSON.
    EXPECT_EQ(testing::run("jq -e . " + path + " >/dev/null").status, 0) << c.what;
  }
  program +=
      "]\n"
      "for obj, path in cases:\n"
      "  want = json.dumps(obj, indent=2, sort_keys=True, ensure_ascii=False).encode('utf-8')\n"
      "  got = open(path, 'rb').read()\n"
      "  print(got == want, json.loads(got.decode('utf-8')) == obj)\n";
  testing::TempFile script("set-file-py");
  const testing::Run python = testing::run("python3 " + script.write(program));
  EXPECT_EQ(python.status, 0);
  std::string expected;
  // One line is expected for each case, so a script that stops early fails as well.
  for (std::size_t i = 0; i < cases.size(); ++i) expected += "True True\n";
  EXPECT_EQ(python.out, expected);
}

TEST(SetFile, LayoutAndLookup) {
  SetStore store;
  store.custom.emplace("Mine", KeymapOverrides{{{"a", {}}}, {}});
  // "Mine" exists in both places with different contents; the text below holds "a", so the custom
  // set wins over the built-in one.
  const std::vector<BuiltinSet> builtins = {{"Default", {}}, {"Mine", {{{"b", {"F1"}}}, {}}}};
  EXPECT_EQ(set_to_json(store, "Mine", builtins),
            "{\n  \"format\": \"brisa-keymap\",\n  \"name\": \"Mine\",\n  \"overrides\": {\n    \"a\": \"\"\n  },\n"
            "  \"version\": 1\n}");
  // An empty map stays on one line as {}, as json.dumps writes it.
  EXPECT_EQ(set_to_json(store, "Default", builtins),
            "{\n  \"format\": \"brisa-keymap\",\n  \"name\": \"Default\",\n  \"overrides\": {},\n  \"version\": 1\n}");
  // The two texts of b put the whole file into list form, so a now has an empty list where the
  // compact form had an empty text.
  EXPECT_EQ(set_file_text("L", {{{"a", {}}, {"b", {"x", "y"}}}, {}}),
            "{\n  \"format\": \"brisa-keymap\",\n  \"name\": \"L\",\n  \"overrides\": [\n    {\n      \"command\": \"a\",\n"
            "      \"keys\": []\n    },\n    {\n      \"command\": \"b\",\n      \"keys\": [\n        \"x\",\n"
            "        \"y\"\n      ]\n    }\n  ],\n  \"version\": 1\n}");
  // This lookup is exact about case, unlike the check for taken names when a set is created.
  EXPECT_EQ(set_to_json(store, "mine", builtins).error().kind, SetError::NotFound);
  // A malformed byte cannot reach the file as it is.
  EXPECT_NE(set_file_text("a\xff" "b", {}).find("\"a\xEF\xBF\xBD" "b\""), std::string::npos);
}

TEST(SetExports, FileSnapshotAndSummaryRequests) {
  Keymap keymap = build_keymap({testing::spec("file.save", {"Ctrl+S"}, {"File", "Save"})}, {}, ChordLayout::Pc);
  set_overrides(keymap, KeymapOverrides{{{"file.save", {"F2"}}}, {}});
  const KeymapTexts texts;
  SetDialogState state;

  // Without a store: the working overrides under the custom set name.
  ShortcutsContext bare{keymap, texts};
  begin_set_export(state, bare);
  ASSERT_TRUE(state.request);
  // This refers into the request, so it must be read before the next export replaces it.
  const auto& plain = std::get<SaveSetFile>(*state.request);
  EXPECT_EQ(plain.name, "Custom");
  EXPECT_EQ(plain.text, set_file_text("Custom", keymap.saved));
  // A control character makes the name invalid, so the export stops with a message and queues
  // nothing.
  bare.options.custom_set_name = "\x01";
  begin_set_export(state, bare);
  EXPECT_EQ(state.message, DialogMessage::warning("The name is empty, too long or has control characters"));
  EXPECT_EQ(std::get<SaveSetFile>(*state.request).name, "Custom");  // the earlier request stays

  // With a store and a changed built-in set active: "Custom 2", and the store is left alone.
  SetStore store;
  store.custom.emplace("Custom", KeymapOverrides{});
  store.active = "Default";
  const std::vector<BuiltinSet> builtins = {{"Default", {}}};
  ShortcutsContext lent{keymap, texts};
  lent.store = &store;
  lent.builtins = builtins;
  // The name is chosen as for saving a changed built-in set, but nothing is saved: the store keeps
  // its single custom set and its active name.
  begin_set_export(state, lent);
  EXPECT_EQ(std::get<SaveSetFile>(*state.request).name, "Custom 2");
  EXPECT_EQ(store.custom.size(), 1u);
  EXPECT_EQ(store.active, "Default");

  queue_set_snapshot(state, lent, HostFormat{"vsc", "VS"});
  const auto& snapshot = std::get<ExportSetSnapshot>(*state.request);
  // The snapshot keeps the active set's own name even with unsaved changes, and carries the
  // working overrides.
  EXPECT_EQ(snapshot.name, "Default");
  EXPECT_EQ(snapshot.format.name, "vsc");
  EXPECT_EQ(snapshot.keymap.saved, keymap.saved);
  queue_set_snapshot(state, bare, HostFormat{});
  // Without a store the configured custom name is used as it stands.
  EXPECT_EQ(std::get<ExportSetSnapshot>(*state.request).name, "\x01");

  export_summary(state, lent);
  const auto& summary = std::get<Summary>(*state.request);
  // The active set's name is added to the heading, and both renderings get the same heading.
  // Without a store there is no name to add.
  EXPECT_EQ(summary.heading, "Keyboard Shortcuts: Default");
  EXPECT_EQ(summary.plain_text, summary_plain_text(keymap, texts, "Keyboard Shortcuts: Default"));
  EXPECT_EQ(summary.html, summary_html(keymap, texts, "Keyboard Shortcuts: Default"));
  export_summary(state, ShortcutsContext{keymap, texts});
  EXPECT_EQ(std::get<Summary>(*state.request).heading, "Keyboard Shortcuts");
}

}  // namespace
}  // namespace brisa::keymap
