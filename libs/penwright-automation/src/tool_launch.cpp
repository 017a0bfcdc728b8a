// Tool lists, placeholders, /bin/sh quoting, argument lines and launch preparation.
#include "penwright-automation/tool_launch.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "name_parts.hpp"
#include "penwright-automation/templates.hpp"
#include "utf8.hpp"

namespace penwright::automation {

namespace {

// Turns a configured tool into a program, arguments and working folder ready to start, and edits
// the list such tools sit in. prepare_tool_launch drives the work: it lets the prompt edit the
// line if %modify% occurs, then fills placeholders from the context. In shell mode it expands
// first and quotes each value, because /bin/sh splits the line later. Otherwise it splits first
// and expands each word, so a path with spaces stays one argument. Failures come back as a
// ToolError, and format_tool_error words its detail according to the kind.
ToolError bad_command(std::string text) { return {ToolErrorKind::bad_command, std::move(text)}; }

// Steps forward by whole UTF-8 characters and remembers where the last non-white one ended, so
// inner spaces survive. Text that is all white space leaves end at begin and gives an empty view.
std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size() && is_white_space(utf8_decode_at(s, begin))) begin += utf8_length_at(s, begin);
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size(); i += utf8_length_at(s, i))
    if (!is_white_space(utf8_decode_at(s, i))) end = i + utf8_length_at(s, i);
  return s.substr(begin, end - begin);
}

std::string remove_modify(std::string_view s) {
  constexpr std::string_view marker = "%modify%";
  std::string out;
  for (std::size_t at = s.find(marker); at != std::string_view::npos; at = s.find(marker)) {
    out += s.substr(0, at);
    s.remove_prefix(at + marker.size());
  }
  out += s;
  return out;
}

// The first of `names` that `text` starts with.
std::optional<std::string_view> placeholder_at(std::string_view text) {
  // Longer names stand before their own prefixes: with "r" first, %rp would be read as %r followed
  // by a literal p. The leading percent sign is already consumed, so only "modify%" carries one.
  constexpr std::string_view names[] = {"modify%", "rp", "rn", "r", "f", "p", "n", "e"};
  for (std::string_view name : names)
    if (text.starts_with(name)) return name;
  return std::nullopt;
}

}  // namespace

std::string format_tool_error(const ToolError& error) {
  switch (error.kind) {
    case ToolErrorKind::not_configured: return fmt::format("no tool is configured for {}", error.detail);
    case ToolErrorKind::no_value: return fmt::format("{} has no value here", error.detail);
    case ToolErrorKind::bad_command: return error.detail;
    case ToolErrorKind::cancelled: return "cancelled";
    case ToolErrorKind::start_failed: return fmt::format("could not start the tool: {}", error.detail);
  }
  return error.detail;
}

// n counts from zero but the message counts from one: a missing n of 3 reports "tool slot 4". The
// caller gets a copy, which later edits of the list don't touch.
std::expected<ToolSpec, ToolError> tool_at(const ToolList& list, std::size_t n) {
  if (n >= list.tools.size())
    return std::unexpected(ToolError{ToolErrorKind::not_configured, fmt::format("tool slot {}", n + 1)});
  return list.tools[n];
}

// Names need not be unique; the first exact match wins.
std::expected<ToolSpec, ToolError> tool_named(const ToolList& list, std::string_view name) {
  const auto found = std::find_if(list.tools.begin(), list.tools.end(), [&](const ToolSpec& t) { return t.name == name; });
  if (found == list.tools.end()) return std::unexpected(ToolError{ToolErrorKind::not_configured, std::string(name)});
  return *found;
}

// An index past the end is clamped, so the tool is appended.
void insert_tool(ToolList& list, std::size_t n, ToolSpec tool) {
  list.tools.insert(list.tools.begin() + static_cast<std::ptrdiff_t>(std::min(n, list.tools.size())), std::move(tool));
}

std::optional<ToolSpec> remove_tool(ToolList& list, std::size_t n) {
  if (n >= list.tools.size()) return std::nullopt;
  ToolSpec removed = std::move(list.tools[n]);
  list.tools.erase(list.tools.begin() + static_cast<std::ptrdiff_t>(n));
  return removed;
}

// The copy goes right behind its source. Duplicating "Sort" twice gives two tools called "Sort
// copy", which tool_named can't tell apart.
bool duplicate_tool(ToolList& list, std::size_t n) {
  if (n >= list.tools.size()) return false;
  ToolSpec copy = list.tools[n];
  copy.name = fmt::format("{} copy", copy.name);
  list.tools.insert(list.tools.begin() + static_cast<std::ptrdiff_t>(n + 1), std::move(copy));
  return true;
}

// `to` is the index the tool has afterwards: moving 0 to 2 in A, B, C first leaves B, C and then
// gives B, C, A. Both indexes are checked before anything changes.
bool move_tool(ToolList& list, std::size_t from, std::size_t to) {
  if (from >= list.tools.size() || to >= list.tools.size()) return false;
  ToolSpec moved = std::move(list.tools[from]);
  list.tools.erase(list.tools.begin() + static_cast<std::ptrdiff_t>(from));
  list.tools.insert(list.tools.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  return true;
}

// The working folder is left out on purpose of the test: a marker there opens no prompt and simply
// expands to nothing.
bool tool_uses_modify(const ToolSpec& tool) {
  return tool.command.find("%modify%") != std::string::npos || tool.args.find("%modify%") != std::string::npos;
}

// The closing separator lets a name follow the placeholder directly: with the document in /home/a,
// %pnotes.txt becomes /home/a/notes.txt.
std::string folder_with_separator(const std::filesystem::path& path) {
  std::string text = template_path_text(path);
  if (!text.ends_with('/') && !text.ends_with('\\')) text += '/';
  return text;
}

std::string quote_for_shell(std::string_view value) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+=:,@").find(c) != std::string_view::npos;
  };
  // An empty value must become '' or the shell would drop the argument altogether.
  if (!value.empty() && std::all_of(value.begin(), value.end(), plain)) return std::string(value);
  std::string out = "'";
  for (char c : value) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

// Runs once from left to right and never rescans an inserted value, so a percent sign inside a
// path stays as it is.
std::expected<std::string, ToolError> expand_tool_command(std::string_view text, const ToolContext& context,
                                                          bool quote) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t percent = text.find('%', i);
    out += text.substr(i, percent - i);
    if (percent == std::string_view::npos) break;
    i = percent + 1;
    if (i < text.size() && text[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    const auto name = placeholder_at(text.substr(i));
    // An unknown name keeps its percent sign and scanning resumes right after it, so "50% off"
    // passes unchanged.
    if (!name) {
      out += '%';
      continue;
    }
    i += name->size();
    // Skipped before the path check, so the marker needs no open document.
    if (*name == "modify%") continue;
    const bool project = name->front() == 'r';
    const auto& path = project ? context.project_path : context.document_path;
    if (!path)
      return std::unexpected(ToolError{
          ToolErrorKind::no_value,
          fmt::format("%{} ({})", *name, project ? "no project is open" : "the document has no file")});
    const std::string full = template_path_text(*path);
    const NameParts parts = split_path_text(full);
    std::string value;
    if (*name == "f" || *name == "r") value = full;
    else if (*name == "p" || *name == "rp") value = folder_with_separator(path->parent_path());
    else if (*name == "n" || *name == "rn") value = parts.stem;
    else value = parts.extension ? "." + std::string(*parts.extension) : std::string();
    // Values are quoted one by one; the shell joins neighbours again, so %n%e for "my file.txt"
    // gives 'my file'.txt, a single word.
    out += quote ? quote_for_shell(value) : value;
  }
  return out;
}

// Follows shell quoting but expands nothing. Adjacent pieces join into one word: a"b c"d gives ab
// cd.
std::expected<std::vector<std::string>, ToolError> split_tool_arguments(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    const std::size_t length = utf8_length_at(line, i);
    if (is_white_space(utf8_decode_at(line, i))) {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
      i += length;
      continue;
    }
    // Set before any quote is read, so that '' or "" still yields an empty argument.
    in_word = true;
    if (c == '\\') {
      if (i + 1 < line.size()) word += line.substr(i + 1, utf8_length_at(line, i + 1));
      i += 1 + (i + 1 < line.size() ? utf8_length_at(line, i + 1) : 0);
    } else if (c == '\'') {
      const std::size_t close = line.find('\'', i + 1);
      if (close == std::string_view::npos) return std::unexpected(bad_command("unclosed single quote in the arguments"));
      word += line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (c == '"') {
      for (++i;; ++i) {
        // A backslash as the last byte counts as unclosed too, which keeps the look at line[i + 1]
        // below in range.
        if (i >= line.size() || (line[i] == '\\' && i + 1 == line.size()))
          return std::unexpected(bad_command("unclosed double quote in the arguments"));
        if (line[i] == '"') break;
        // Only these four characters lose their backslash within double quotes; "a\n" keeps both
        // the backslash and the n.
        if (line[i] == '\\' && std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos) ++i;
        word += line[i];
      }
      ++i;
    } else {
      word += line.substr(i, length);
      i += length;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::expected<ToolLaunch, ToolError> prepare_tool_launch(const ToolSpec& spec, const ToolContext& context,
                                                         const ToolPrompt& prompt) {
  std::string command = spec.command;
  std::string args = spec.args;
  std::optional<std::vector<std::string>> words;
  if (tool_uses_modify(spec)) {
    // The prompt shows the other placeholders unexpanded, so the user can edit or add them and
    // they are filled in afterwards.
    const std::string line(trim_white_space(fmt::format("{} {}", remove_modify(command), remove_modify(args))));
    const auto edited = prompt(line);
    if (!edited) return std::unexpected(ToolError{ToolErrorKind::cancelled, {}});
    if (spec.mode == ToolMode::shell) {
      // The edited line replaces both parts; the cleared command expands to nothing and the trim
      // below removes the space it leaves.
      args = *edited;
      command.clear();
    } else {
      auto split = split_tool_arguments(*edited);
      if (!split) return std::unexpected(split.error());
      if (split->empty()) return std::unexpected(bad_command("the command is empty"));
      command = split->front();
      // Kept as split here, so that the arguments aren't split a second time below.
      words.emplace(split->begin() + 1, split->end());
    }
  }

  ToolLaunch launch;
  if (!is_blank(spec.working_dir)) {
    auto folder = expand_tool_command(spec.working_dir, context, false);
    if (!folder) return std::unexpected(folder.error());
    launch.working_dir = std::filesystem::path(*folder);
  } else if (context.document_path) {
    launch.working_dir = context.document_path->parent_path();
  }

  if (spec.mode == ToolMode::shell) {
    auto head = expand_tool_command(command, context, true);
    if (!head) return std::unexpected(head.error());
    auto rest = expand_tool_command(args, context, true);
    if (!rest) return std::unexpected(rest.error());
    const std::string line(trim_white_space(fmt::format("{} {}", *head, *rest)));
    if (line.empty()) return std::unexpected(bad_command("the command is empty"));
    launch.program = "/bin/sh";
    launch.args = {"-c", line};
    return launch;
  }

  // The command is not split, so a program path may contain spaces without quotes.
  auto program = expand_tool_command(trim_white_space(command), context, false);
  if (!program) return std::unexpected(program.error());
  if (program->empty()) return std::unexpected(bad_command("the tool has no program"));
  launch.program = std::move(*program);
  if (!words) {
    auto split = split_tool_arguments(args);
    if (!split) return std::unexpected(split.error());
    words = std::move(*split);
  }
  // A word that expands to nothing is still passed, as an empty argument.
  for (const std::string& word : *words) {
    auto expanded = expand_tool_command(word, context, false);
    if (!expanded) return std::unexpected(expanded.error());
    launch.args.push_back(std::move(*expanded));
  }
  return launch;
}

}  // namespace penwright::automation
