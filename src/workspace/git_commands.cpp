/*
 * Builds the title, arguments, standard input and echo line of git runs, but starts none. The
 * builders share one helper that makes the echo from the arguments. Commit messages and lists of
 * new names travel on standard input, so they do not appear in the echo.
 */
#include "workspace/git_commands.hpp"

#include <fmt/format.h>

#include "doc/utf8_text.hpp"

namespace penwright::workspace {
namespace {

GitCommand command(std::string title, std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
  // Made before `args` is moved into the result.
  std::string echo = git_echo(args);
  return {std::move(title), std::move(args), std::move(input), std::move(echo)};
}

}  // namespace

EnvironmentEntries built_git_environment() { return {{"GIT_LITERAL_PATHSPECS", "1"}}; }

std::string git_echo(const std::vector<std::string>& args) {
  return doc::lossy_utf8(fmt::format("$ git {}", fmt::join(args, " ")));
}

GitCommand add_file_command(const std::string& relative_path) {
  return command("Add Current File", {"add", "--", relative_path});
}

// The names "a.txt", "lib/" and "b.txt" give the input "a.txt", NUL, "b.txt", NUL, and an echo
// that ends in "(2 files)".
GitCommand add_new_files_command(const std::vector<std::string>& names) {
  std::string input;
  std::size_t files = 0;
  for (const std::string& name : names) {
    if (name.ends_with('/')) continue;  // a repository of its own inside this one: not a file to add
    input += name;
    input += '\0';
    ++files;
  }
  GitCommand c = command("Add All New Files", {"update-index", "--add", "-z", "--stdin"}, std::move(input));
  c.echo = fmt::format("{} ({} files)", c.echo, files);
  return c;
}

GitCommand commit_command(const std::string& message, const std::optional<std::string>& relative_path) {
  // Here -a takes in the tracked changes; below, the path limits the commit to one file.
  if (!relative_path) return command("Commit", {"commit", "-a", "-F", "-"}, message);
  return command("Commit", {"commit", "-F", "-", "--", *relative_path}, message);
}

GitCommand blame_command(const std::string& relative_path) {
  return command("Blame", {"blame", "--date=short", "--", relative_path});
}

// Merges whatever the user's rebase setting says, and opens no editor for the merge message.
GitCommand pull_command() { return command("Pull", {"pull", "--no-rebase", "--no-edit"}); }
GitCommand push_command() { return command("Push", {"push"}); }
GitCommand stash_command() { return command("Stash", {"stash", "push"}); }
GitCommand checkout_command(const std::string& branch) { return command("Checkout", {"checkout", branch, "--"}); }

}  // namespace penwright::workspace
