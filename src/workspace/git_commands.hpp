// The git runs the editor builds from a command or a window: their titles, arguments, standard
// input and the line that echoes them. No toolkit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "workspace/process_job.hpp"

namespace penwright::workspace {

struct GitCommand {
  std::string title;
  std::vector<std::string> args;     // paths as their bytes
  std::optional<std::string> input;  // standard input; none: /dev/null
  std::string echo;                  // the "$ git …" line, invalid UTF-8 shown as U+FFFD
};

// What every built run gets: a path holding '*', '[' or ":(" then names only itself. Typed command
// lines do not get it.
EnvironmentEntries built_git_environment();

// "$ git " and the arguments joined by single blanks.
std::string git_echo(const std::vector<std::string>& args);

GitCommand add_file_command(const std::string& relative_path);
// The names go on standard input, NUL-separated, so that no name is quoted, split, read as
// pathspec magic or pushes the argument list past the system's limit; as paths, not pathspecs,
// which git would match each file against one by one (30,000 names took it most of a minute). A
// nested repository ("name/") is left out.
GitCommand add_new_files_command(const std::vector<std::string>& names);
// The message goes on standard input as typed; without a path every tracked change is committed.
GitCommand commit_command(const std::string& message, const std::optional<std::string>& relative_path);
GitCommand blame_command(const std::string& relative_path);
GitCommand pull_command();
GitCommand push_command();
GitCommand stash_command();
// The closing "--" keeps a branch that has gone from being taken for a file of the same name,
// whose local changes git would then discard.
GitCommand checkout_command(const std::string& branch);

}  // namespace penwright::workspace
