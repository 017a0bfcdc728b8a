// External tools before they run: the slot operations on a tool list, placeholder expansion, quoting
// for /bin/sh, argument splitting and turning a tool into the program and argv to start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-automation/tools.hpp"

namespace penwright::automation {

enum class ToolErrorKind : std::uint8_t { not_configured, no_value, bad_command, cancelled, start_failed };

struct ToolError {
  ToolErrorKind kind = ToolErrorKind::bad_command;
  std::string detail;  // the variable part of the text; empty for `cancelled`
  friend bool operator==(const ToolError&, const ToolError&) = default;
};

// "no tool is configured for {}", "{} has no value here", "{}", "cancelled", "could not start the tool: {}".
std::string format_tool_error(const ToolError& error);

// What placeholders are filled from.
struct ToolContext {
  std::optional<std::filesystem::path> document_path;
  std::optional<std::filesystem::path> project_path;
};

// A prepared process: the program (a path, or a name looked up on PATH) and its argv[1] on.
struct ToolLaunch {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> working_dir;  // none: the editor's own
  friend bool operator==(const ToolLaunch&, const ToolLaunch&) = default;
};

// Slots are 0-based.
std::expected<ToolSpec, ToolError> tool_at(const ToolList& list, std::size_t n);
std::expected<ToolSpec, ToolError> tool_named(const ToolList& list, std::string_view name);
void insert_tool(ToolList& list, std::size_t n, ToolSpec tool);
std::optional<ToolSpec> remove_tool(ToolList& list, std::size_t n);
bool duplicate_tool(ToolList& list, std::size_t n);
bool move_tool(ToolList& list, std::size_t from, std::size_t to);
bool tool_uses_modify(const ToolSpec& tool);

// The text with its placeholders filled; with `quote` each value goes through quote_for_shell.
std::expected<std::string, ToolError> expand_tool_command(std::string_view text, const ToolContext& context, bool quote);
// The value as one word of a /bin/sh command line, read back unchanged.
std::string quote_for_shell(std::string_view value);
std::expected<std::vector<std::string>, ToolError> split_tool_arguments(std::string_view line);
// The path as text ending with a separator.
std::string folder_with_separator(const std::filesystem::path& path);

// Gets the command line to edit; none when the user dismissed it.
using ToolPrompt = std::function<std::optional<std::string>(const std::string& line)>;
std::expected<ToolLaunch, ToolError> prepare_tool_launch(const ToolSpec& spec, const ToolContext& context,
                                                         const ToolPrompt& prompt);

}  // namespace penwright::automation
