// The automation settings record and its tool and script lists: the layouts of automation.json
// and of a project's tools file, with their writers and readers.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-json/reader.hpp"
#include "brisa-json/writer.hpp"

namespace penwright::automation {

enum class ToolMode : std::uint8_t { executable, shell };
enum class ToolInput : std::uint8_t { none, selection, document };
enum class ToolOutput : std::uint8_t { discard, output_window, new_document, replace_selection, insert_at_caret };
// The stored form of the automation dialect (the host hands it on as a plain byte, 0 to 2).
enum class StoredDialect : std::uint8_t { caret, unix_style, perl };

struct ToolSpec {
  std::string name;
  std::string command;
  std::string args;
  ToolMode mode = ToolMode::executable;
  std::string working_dir;
  ToolInput input = ToolInput::none;
  ToolOutput output = ToolOutput::output_window;
  bool save_before = false;
  bool prompt_before = false;
  bool terminal = false;
  friend bool operator==(const ToolSpec&, const ToolSpec&) = default;
};

struct ToolList {
  std::vector<ToolSpec> tools;
  friend bool operator==(const ToolList&, const ToolList&) = default;
};

struct ScriptEntry {
  std::filesystem::path path;
  std::string label;
  std::optional<std::string> shortcut;
  friend bool operator==(const ScriptEntry&, const ScriptEntry&) = default;
};

struct ScriptRegistry {
  std::vector<ScriptEntry> scripts;
  friend bool operator==(const ScriptRegistry&, const ScriptRegistry&) = default;
};

struct Stored {
  std::uint32_t version = 1;
  bool show_post_record = true;
  bool warn_unsaved = true;
  std::optional<std::filesystem::path> auto_load;
  std::optional<std::filesystem::path> macro_file;
  bool macros_dirty = false;
  std::optional<std::string> last_macro;
  std::optional<std::string> load_hook;
  std::optional<std::string> save_hook;
  ScriptRegistry scripts;
  ToolList tools;
  bool script_list = false;
  bool macro_list = false;
  bool template_list = false;
  bool tb_macros = false;
  bool tb_scripting = false;
  bool tb_tools = false;
  bool tb_user_tools = false;
  StoredDialect dialect = StoredDialect::perl;
  bool uuid_upper = false;
  friend bool operator==(const Stored&, const Stored&) = default;
};

// Members in declared order. A path that is not UTF-8 fails the writer.
void serialize_tool_spec(brisa::json::Writer& w, const ToolSpec& tool);
void serialize_tool_list(brisa::json::Writer& w, const ToolList& list);
void serialize_script_entry(brisa::json::Writer& w, const ScriptEntry& entry);
void serialize_script_registry(brisa::json::Writer& w, const ScriptRegistry& registry);
void serialize_stored(brisa::json::Writer& w, const Stored& stored);

// The pretty file texts; the error is the writer's.
std::expected<std::string, std::string> stored_file_text(const Stored& stored);
std::string tool_list_file_text(const ToolList& list);

// Whole files of raw bytes.
brisa::json::ReadResult<Stored> read_stored(std::string_view bytes);
brisa::json::ReadResult<ToolList> read_tool_list(std::string_view bytes);

}  // namespace penwright::automation
