// The automation settings record with its tools and scripts: defaults, layout against Python's
// json.dumps, partial records, array forms and refusals.
#include <gtest/gtest.h>

#include "penwright-automation/tools.hpp"
#include "python_oracle.hpp"

namespace penwright::automation {
namespace {

using brisa::json::testing::hex;
using brisa::json::testing::run_python;

// Folds a read into one string, "ok" or the error text, so that the case tables below can list
// accepted and refused inputs in the same column.
std::string error_of(const brisa::json::ReadResult<Stored>& read) { return read ? "ok" : read.error().text(); }
std::string error_of(const brisa::json::ReadResult<ToolList>& read) { return read ? "ok" : read.error().text(); }

TEST(AutomationStore, DefaultsAndFullRecordMatchPythonLayout) {
  Stored full;
  full.version = 7;
  // The é must come out as itself and the newline in the next field as an escape, as `json.dumps`
  // with `ensure_ascii=False` writes them.
  full.auto_load = "/home/u/auto é.json";
  full.last_macro = "m\n";
  full.scripts.scripts = {{"/s/a.js", "A", std::nullopt}, {"/s/b.js", "B", "Ctrl+B"}};
  full.tools.tools = {ToolSpec{"Lint", "eslint", "%f", ToolMode::shell, "/w", ToolInput::document,
                               ToolOutput::insert_at_caret, true, true, true},
                      ToolSpec{}};
  full.dialect = StoredDialect::unix_style;
  full.tb_user_tools = true;
  // The order matters: the script and the checks below pick texts by index. Dereferencing without
  // a check relies on every path here being valid UTF-8, since other paths give an error instead
  // of a text.
  const std::vector<std::string> texts = {*stored_file_text(Stored{}), *stored_file_text(full),
                                          tool_list_file_text(full.tools)};
  // The first text is compared with defaults spelled out in Python, so a changed default value
  // shows up. The others are only parsed and dumped again, which checks spacing and escapes but
  // not the values; the reads further down cover those.
  const auto python = run_python(R"(
import sys, json
defaults = {"version": 1, "show_post_record": True, "warn_unsaved": True, "auto_load": None, "macro_file": None,
    "macros_dirty": False, "last_macro": None, "load_hook": None, "save_hook": None, "scripts": {"scripts": []},
    "tools": {"tools": []}, "script_list": False, "macro_list": False, "template_list": False, "tb_macros": False,
    "tb_scripting": False, "tb_tools": False, "tb_user_tools": False, "dialect": "Perl", "uuid_upper": False}
lines = [l.strip() for l in open(sys.argv[1])]
print(json.dumps(defaults, indent=2, ensure_ascii=False).encode().hex())
for line in lines[1:]:
    print(json.dumps(json.loads(bytes.fromhex(line).decode()), indent=2, ensure_ascii=False).encode().hex())
)",
                                 texts);
  // Has to stop the test on a mismatch, because the loop indexes `python` by the positions of
  // `texts`.
  ASSERT_EQ(python.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(hex(texts[i]), python[i]) << texts[i];
  EXPECT_EQ(read_stored(texts[0]), Stored{});
  EXPECT_EQ(read_stored(texts[1]), full);
  EXPECT_EQ(read_tool_list(texts[2]), full.tools);
  // Absent values are written in two ways: script "A" has no shortcut and its key is left out,
  // while the unset `macro_file` stays as an explicit null.
  EXPECT_EQ(texts[1].find("\"shortcut\": null"), std::string::npos);
  EXPECT_NE(texts[1].find("\"macro_file\": null"), std::string::npos);
}

TEST(AutomationStore, PartialRecordsTakeDefaults) {
  // An unknown key is skipped together with its nested value, and a version of 99 is kept as read,
  // neither refused nor reset to 1.
  const auto only = read_stored(R"({"tb_tools": true, "unknown": {"a": [1]}, "version": 99})");
  ASSERT_TRUE(only) << only.error().text();
  Stored expected;
  expected.tb_tools = true;
  expected.version = 99;
  EXPECT_EQ(*only, expected);
  const auto tools = read_stored(R"({"tools": {"tools": [{}, {"name": "x", "output": "Discard", "y": 0}]}})");
  ASSERT_TRUE(tools) << tools.error().text();
  ASSERT_EQ(tools->tools.tools.size(), 2u);
  EXPECT_EQ(tools->tools.tools[0], ToolSpec{});
  // Names the default outright, because comparing with `ToolSpec{}` would pass whatever the
  // default was.
  EXPECT_EQ(tools->tools.tools[0].output, ToolOutput::output_window);
  EXPECT_EQ(tools->tools.tools[1].output, ToolOutput::discard);
  // In array form the fields go by position, in the key order of the Python defaults above. These
  // eleven elements reach as far as `tools`; the rest, such as `dialect`, take defaults. Each
  // record and list adds a bracket level, so `[[[]]]` is a tools record whose list holds one empty
  // tool.
  const auto arrays = read_stored(R"([2, false, true, "/a", null, false, null, null, null, [[["/p", "L"]]], [[[]]]])");
  ASSERT_TRUE(arrays) << arrays.error().text();
  EXPECT_EQ(arrays->version, 2u);
  EXPECT_FALSE(arrays->show_post_record);
  EXPECT_EQ(arrays->auto_load, std::filesystem::path("/a"));
  EXPECT_EQ(arrays->scripts.scripts, (std::vector<ScriptEntry>{{"/p", "L", std::nullopt}}));
  EXPECT_EQ(arrays->tools.tools, std::vector<ToolSpec>{ToolSpec{}});
  EXPECT_EQ(arrays->dialect, StoredDialect::perl);
}

TEST(AutomationStore, Refusals) {
  const struct {
    std::string text, error;
  } stored_cases[] = {
      {R"({"scripts": {"scripts": [{"path": "/a"}]}})", "missing field `label` at line 1 column 39"},
      {R"({"scripts": {}})", "missing field `scripts` at line 1 column 14"},
      {R"({"dialect": "perl"})", "unknown variant `perl`, expected one of `Caret`, `Unix`, `Perl` at line 1 column 18"},
      {R"({"warn_unsaved": true, "warn_unsaved": true})", "duplicate field `warn_unsaved` at line 1 column 37"},
      {R"({"tools": {"tools": [{"mode": "shell"}]}})",
       "unknown variant `shell`, expected `Executable` or `Shell` at line 1 column 37"},
      {R"({} x)", "trailing characters at line 1 column 4"},
      {"{\"auto_load\": \"\xff\"}", "invalid unicode code point at line 1 column 16"},
  };
  // Columns count from 1 and name the byte at which reading gave up: the repeated `warn_unsaved`
  // is refused at column 37, the closing quote of the second key, before its value is read.
  for (const auto& [text, error] : stored_cases) EXPECT_EQ(error_of(read_stored(text)), error) << text;
  // A tool list read by itself has no default for `tools`: `{}` and `[]` are refused, while `[[]]`
  // is a record whose one element is an empty list.
  const struct {
    std::string text, error;
  } list_cases[] = {
      {"{\"tools\": []}", "ok"},
      {"{}", "missing field `tools` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct ToolList with 1 element at line 1 column 2"},
      {"[[]]", "ok"},
      {"[[], 1]", "trailing characters at line 1 column 6"},
  };
  for (const auto& [text, error] : list_cases) EXPECT_EQ(error_of(read_tool_list(text)), error) << text;
}

TEST(AutomationStore, PathsThatAreNotUtf8CannotBeWritten) {
  Stored stored;
  // The byte 0xFF never occurs in UTF-8, so the path has no JSON string form and the whole write
  // fails.
  stored.macro_file = std::filesystem::path("/a/\xff.json");
  EXPECT_EQ(stored_file_text(stored), std::unexpected(std::string("path contains invalid UTF-8 characters")));
  // Cleared so that the script's path, which ends in a lead byte without its continuation, is the
  // sole cause of the next failure.
  stored.macro_file.reset();
  stored.scripts.scripts = {{std::filesystem::path("/\xc3"), "x", std::nullopt}};
  EXPECT_FALSE(stored_file_text(stored));
}

}  // namespace
}  // namespace penwright::automation
