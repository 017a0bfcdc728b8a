// The command line: its syntax, the information options, and applying it to a running window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace penwright::app {

inline constexpr std::string_view version_text = "penwright 0.1.12";
extern const std::string_view usage_text;

// Line and column as the user wrote them, both from 1.
using FilePosition = std::pair<std::uint64_t, std::uint64_t>;

struct FileArg {
  std::string path;
  std::optional<FilePosition> position;
  friend bool operator==(const FileArg&, const FileArg&) = default;
};

struct CommandLine {
  std::vector<FileArg> files;
  std::vector<std::string> errors;
  std::optional<std::string> macro_run;
  std::optional<std::string> script_run;
  bool read_only = false;
  bool print = false;
};

// Never fails: each problem becomes a text in `errors` and parsing goes on.
CommandLine parse_command_line(const std::vector<std::string>& args);
FileArg split_file_position(const std::string& text);

// What a window does with a command line. The application object implements it; until it exists,
// the start-up window stands in.
class CommandLineTarget {
public:
  virtual ~CommandLineTarget() = default;
  // Opens the file (or activates its tab), reporting a failure as "Could not open {}: {}".
  virtual void open_path_or_report(const std::string& path, std::optional<FilePosition> position) = 0;
  // Marks the document of the active tab read-only, when there is one.
  virtual void mark_active_read_only() = 0;
  virtual void set_problem_status(const std::string& text) = 0;
  virtual void set_pending_macro_run(std::string value) = 0;
  virtual void set_pending_script_run(std::string value) = 0;
};

void apply_command_line(CommandLineTarget& target, const std::vector<std::string>& args);

// Whether anything (file, folder, link) exists under exactly this text.
bool path_exists(const std::string& text);

// An unsigned decimal: optional "+", one or more digits, no overflow of 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

}  // namespace penwright::app
