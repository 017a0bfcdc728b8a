// Parsing the command line, splitting FILE:LINE:COLUMN, and applying a parsed line to a window.
#include "command_line.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace penwright::app {

// Turns the program's arguments into a CommandLine value and replays it on a window.
// parse_command_line gathers files, flags and error texts without touching the window; file
// arguments before "--" pass through split_file_position, which asks the disk before it takes a
// numeric ending as a position. apply_command_line starts from the raw arguments, then drives the
// target in a fixed order: files, joined errors, pending macro, pending script.
const std::string_view usage_text =
    "Usage: penwright [--new-instance] [-r] [-p] [-m [e,][count,][name,]FILE] [-s [e,]FILE] "
    "[FILE[:LINE[:COLUMN]]]... [-- FILE [--lcLINE:COLUMN]...]\n"
    "\n"
    "  -r    open the files read-only\n"
    "  -p    print the files to the default printer and exit\n"
    "  -m    load a macro collection and run a macro\n"
    "  -s    run a JavaScript file\n"
    "  --    end of options; a file may be followed by --lcLINE:COLUMN";

namespace {

// "--lcLINE:COLUMN" after "--": both numbers from 1.
std::optional<FilePosition> parse_location(std::string_view rest) {
  // Splits at the first colon, so "3:4:5" fails: the column text "4:5" is not a number.
  auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto line = parse_unsigned(rest.substr(0, colon));
  auto column = parse_unsigned(rest.substr(colon + 1));
  if (!line || !column || *line == 0 || *column == 0) return std::nullopt;
  return FilePosition{*line, *column};
}

}  // namespace

bool path_exists(const std::string& text) {
  std::error_code ec;
  // symlink_status does not follow a link, so a link with a missing target still counts as
  // existing.
  return std::filesystem::symlink_status(text, ec).type() != std::filesystem::file_type::not_found && !ec;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v never wraps: at v = 1844674407370955161 a next digit 5 still
    // fits, while 6 lowers the bound to ...160 and is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

FileArg split_file_position(const std::string& text) {
  // An existing file whose name ends in ":12" is opened under that full name.
  if (path_exists(text)) return {text, std::nullopt};
  auto last = text.rfind(':');
  if (last == std::string::npos) return {text, std::nullopt};
  auto c = parse_unsigned(std::string_view(text).substr(last + 1));
  if (!c) return {text, std::nullopt};
  std::string left = text.substr(0, last);
  auto mid = left.rfind(':');
  if (mid == std::string::npos) return {left, FilePosition{*c, 1}};
  if (auto b = parse_unsigned(std::string_view(left).substr(mid + 1))) return {left.substr(0, mid), FilePosition{*b, *c}};
  // A:B:C with B not a number keeps "A:B" as the path (a drive letter stays with its path).
  return {left, FilePosition{*c, 1}};
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options) {
      // After "--" a bare "--lc" is a file name, and of several locations after one file the last
      // valid one wins.
      if (a.size() > 4 && a.starts_with("--lc")) {
        auto pos = parse_location(std::string_view(a).substr(4));
        if (!pos)
          cl.errors.push_back(fmt::format("Invalid location {}: use --lcLINE:COLUMN with numbers from 1", a));
        else if (cl.files.empty())
          cl.errors.push_back(fmt::format("{} has no file before it", a));
        else
          cl.files.back().position = pos;
      } else {
        cl.files.push_back({a, std::nullopt});
      }
      continue;
    }
    if (a == "--") {
      options = false;
    } else if (a == "-r") {
      cl.read_only = true;
    } else if (a == "-p") {
      cl.print = true;
    } else if (a == "-m" || a == "-s") {
      // The next argument is taken as the value even when it starts with a dash.
      if (i + 1 == args.size()) {
        cl.errors.push_back(fmt::format("{} needs a value", a));
      } else {
        (a == "-m" ? cl.macro_run : cl.script_run) = args[++i];
      }
    } else if (a.size() > 1 && a.front() == '-' && !path_exists(a)) {
      // A lone "-" and an existing file whose name starts with a dash do not get here; they are
      // opened as files.
      cl.errors.push_back(fmt::format("Unknown option {}", a));
    } else {
      cl.files.push_back(split_file_position(a));
    }
  }
  return cl;
}

void apply_command_line(CommandLineTarget& target, const std::vector<std::string>& args) {
  CommandLine cl = parse_command_line(args);
  for (const FileArg& f : cl.files) {
    target.open_path_or_report(f.path, f.position);
    // The mark goes to the active tab, so it has to follow each open instead of coming once after
    // the loop.
    if (cl.read_only) target.mark_active_read_only();
  }
  if (!cl.errors.empty()) target.set_problem_status(fmt::format("{}", fmt::join(cl.errors, "; ")));
  if (cl.macro_run) target.set_pending_macro_run(std::move(*cl.macro_run));
  if (cl.script_run) target.set_pending_script_run(std::move(*cl.script_run));
}

}  // namespace penwright::app
