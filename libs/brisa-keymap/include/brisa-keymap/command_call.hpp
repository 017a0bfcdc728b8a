// A command invocation (id and JSON arguments) and its command text, the keymap's name for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace brisa::keymap {

// `args` holds the arguments in canonical form: compact JSON (no blanks) with object members in
// ascending byte order of their names, empty when the arguments are null or an empty object. Build
// calls with make_command_call so that equal arguments give equal texts: comparing the texts is
// the keymap's equality of arguments (an integer never equals a float; member order does not count).
struct CommandCall {
  std::string id;
  std::string args;

  friend bool operator==(const CommandCall&, const CommandCall&) = default;
};

CommandCall make_command_call(std::string id);
CommandCall make_command_call(std::string id, const nlohmann::json& args);
// The arguments as JSON; null when there are none.
nlohmann::json command_args(const CommandCall& call);

// The id alone when there are no arguments, else the id, one blank and the canonical arguments.
std::string command_text(const CommandCall& call);

inline constexpr std::size_t kMaxCommandText = 256;

// Reads a command text back: at most 256 bytes; the id (no white space) before the first blank and,
// after it, one JSON value followed by nothing but white space. None when the text is not one.
std::optional<CommandCall> parse_command_text(std::string_view text);

}  // namespace brisa::keymap
