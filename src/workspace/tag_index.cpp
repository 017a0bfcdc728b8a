// One pass over the tag file. A search address is read as ctags writes it: it ends at the first
// slash no backslash escapes (it may hold ;" itself), and \\, \/ and \$ stand for \, / and $.
#include "workspace/tag_index.hpp"

#include <algorithm>
#include <charconv>

#include <penwright-automation/tool_runner.hpp>
#include <penwright-text/chars.hpp>
#include <platform/fs.hpp>

namespace penwright::workspace {
namespace {

constexpr std::string_view field_start = ";\"";

// Digits with one optional leading +; none for anything else or past 64 bits.
std::optional<std::uint64_t> read_line_number(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The end of a /…/ address: the index of its closing slash, or none. A slash is escaped when an
// odd run of backslashes stands before it.
std::optional<std::size_t> search_end(std::string_view rest) {
  for (std::size_t from = 1;;) {
    const std::size_t slash = rest.find('/', from);
    if (slash == std::string_view::npos) return std::nullopt;
    std::size_t run = 0;
    while (slash - run > 1 && rest[slash - run - 1] == '\\') ++run;
    if (run % 2 == 0) return slash;
    from = slash + 1;
  }
}

// The inside of a /…/ address: one leading ^ and one final unescaped $ go; escapes are undone.
// Runs between backslashes are copied whole: only a backslash or the final $ needs a look.
std::string search_pattern(std::string_view inside) {
  if (inside.starts_with('^')) inside.remove_prefix(1);
  std::string out;
  out.resize_and_overwrite(inside.size(), [inside](char* start, std::size_t) {
    char* to = start;
    for (std::size_t i = 0;;) {
      const std::size_t escape = inside.find('\\', i);
      std::size_t run = (escape == std::string_view::npos ? inside.size() : escape) - i;
      if (escape == std::string_view::npos && run > 0 && inside.back() == '$') --run;
      to = std::copy_n(inside.data() + i, run, to);
      if (escape == std::string_view::npos) break;
      const char next = escape + 1 < inside.size() ? inside[escape + 1] : '\0';
      const bool undone = next == '\\' || next == '/' || next == '$';
      // Any other backslash stands for itself.
      *to++ = undone ? next : '\\';
      i = escape + (undone ? 2 : 1);
    }
    return static_cast<std::size_t>(to - start);
  });
  return out;
}

// Any other address: slashes, carets and dollars stripped at the ends, \/ undone.
std::string plain_pattern(std::string_view address) {
  std::string_view a = text::trim_white_space(address);
  while (a.starts_with('/')) a.remove_prefix(1);
  while (a.starts_with('^')) a.remove_prefix(1);
  while (a.ends_with('/')) a.remove_suffix(1);
  while (a.ends_with('$')) a.remove_suffix(1);
  std::string out;
  out.reserve(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == '\\' && i + 1 < a.size() && a[i + 1] == '/') ++i;
    out += a[i];
  }
  return out;
}

// The first line: field decides; none when it does not read or when there is none.
std::optional<std::uint64_t> field_line(std::string_view fields) {
  while (!fields.empty()) {
    const std::size_t tab = fields.find('\t');
    const std::string_view field = fields.substr(0, tab);
    if (field.starts_with("line:")) return read_line_number(field.substr(5));
    if (tab == std::string_view::npos) break;
    fields.remove_prefix(tab + 1);
  }
  return std::nullopt;
}

// The path of the previous symbol's file: a tag file lists a file's symbols together.
struct LastFile {
  std::string_view field;
  TagPath path;
};

std::optional<TagEntry> parse_symbol_line(std::string_view line, const std::filesystem::path& folder, LastFile& last) {
  if (line.starts_with("!_")) return std::nullopt;
  const std::size_t tab1 = line.find('\t');
  if (tab1 == std::string_view::npos) return std::nullopt;
  const std::size_t tab2 = line.find('\t', tab1 + 1);
  if (tab2 == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(tab2 + 1);

  std::string_view address = rest;
  std::string_view fields;
  std::string pattern;
  const std::size_t lead = rest.find_first_not_of(" \t");
  const std::string_view search = lead == std::string_view::npos ? std::string_view() : rest.substr(lead);
  const auto close = search.starts_with('/') ? search_end(search) : std::nullopt;
  if (close) {
    pattern = search_pattern(search.substr(1, *close - 1));
    address = search.substr(0, *close + 1);
    const std::size_t at = search.find(field_start, *close + 1);
    if (at != std::string_view::npos) fields = search.substr(at + field_start.size());
  } else {
    const std::size_t at = rest.find(field_start);
    if (at != std::string_view::npos) {
      address = rest.substr(0, at);
      fields = rest.substr(at + field_start.size());
    }
    pattern = plain_pattern(address);
  }

  std::optional<std::uint64_t> number = field_line(fields);
  if (!number) number = read_line_number(text::trim_white_space(address));
  const std::string_view file = line.substr(tab1 + 1, tab2 - tab1 - 1);
  if (last.path.get().empty() || file != last.field) last = {file, TagPath(folder / file)};
  return TagEntry{std::string(line.substr(0, tab1)), last.path, std::move(pattern), number};
}

// memchr is much faster than a byte loop over a large file.
std::size_t line_count(std::string_view text) {
  std::size_t count = 1;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++count;
  return count;
}

}  // namespace

const std::filesystem::path& TagPath::empty_path() {
  static const std::filesystem::path empty;
  return empty;
}

std::vector<TagEntry> parse_ctags_line(std::string_view text, const std::filesystem::path& folder) {
  std::vector<TagEntry> entries;
  entries.reserve(line_count(text));
  LastFile last;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto entry = parse_symbol_line(line, folder, last)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::expected<std::vector<TagEntry>, std::string> read_tag_index(const std::filesystem::path& file,
                                                                 const std::filesystem::path& folder) {
  auto bytes = platform::read_file(file);
  if (!bytes) return std::unexpected(bytes.error().text);
  return parse_ctags_line(automation::decode_tool_output(std::move(*bytes)), folder);
}

}  // namespace penwright::workspace
