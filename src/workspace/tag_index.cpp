// One pass over the tag file. A search address is read as ctags writes it: between slashes, or
// between question marks for a backward search (searched the same way), ending at the first
// delimiter no backslash escapes (it may hold ;" itself); \\, an escaped delimiter and \$ stand for
// \, the delimiter and $. The file is read a piece at a time, so only what the index keeps of it
// takes memory.
#include "workspace/tag_index.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include <penwright-text/chars.hpp>
#include <penwright-text/unicode.hpp>
#include <platform/fs.hpp>

#include "doc/utf8_text.hpp"

namespace penwright::workspace {
namespace {

constexpr std::string_view field_start = ";\"";
constexpr std::size_t npos = std::string_view::npos;

// Digits with one optional leading +; none for anything else or past 64 bits.
std::optional<std::uint64_t> read_line_number(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A search address that starts with its delimiter, up to the closing one, copied to `to` (room
// for all of it) in one pass: one leading ^ and one final unescaped $ go, escapes are undone (any
// other backslash stands for itself). A delimiter after an odd run of backslashes is escaped, as a
// left-to-right pass that takes a backslash with the character after it finds. The closing
// delimiter's index and the copy's size; none without a closing delimiter.
struct SearchCopy {
  std::size_t close = 0;
  std::size_t size = 0;
};

std::optional<SearchCopy> copy_search(std::string_view search, char* to) {
  const char delimiter = search.front();
  const char* const in = search.data();
  const std::size_t n = search.size();
  char* out = to;
  bool final_dollar = false;  // the last character copied is an unescaped $
  for (std::size_t i = n > 1 && in[1] == '^' ? 2 : 1; i < n;) {
    const char c = in[i];
    if (c == delimiter) return SearchCopy{i, static_cast<std::size_t>(out - to) - (final_dollar ? 1 : 0)};
    const char next = i + 1 < n ? in[i + 1] : '\0';
    if (c == '\\' && (next == '\\' || next == delimiter || next == '$')) {
      *out++ = next;
      i += 2;
      final_dollar = false;
      continue;
    }
    *out++ = c;
    final_dollar = c == '$';
    ++i;
  }
  return std::nullopt;
}

// Any other address, written to `to` (room for all of it): slashes, carets and dollars stripped at
// the ends, \/ undone.
std::size_t unescape_plain(std::string_view address, char* to) {
  std::string_view a = text::trim_white_space(address);
  while (a.starts_with('/')) a.remove_prefix(1);
  while (a.starts_with('^')) a.remove_prefix(1);
  while (a.ends_with('/')) a.remove_suffix(1);
  while (a.ends_with('$')) a.remove_suffix(1);
  char* const start = to;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == '\\' && i + 1 < a.size() && a[i + 1] == '/') ++i;
    *to++ = a[i];
  }
  return static_cast<std::size_t>(to - start);
}

// The first line: field decides; none when it does not read or when there is none.
std::optional<std::uint64_t> field_line(std::string_view fields) {
  while (!fields.empty()) {
    const std::size_t tab = fields.find('\t');
    const std::string_view field = fields.substr(0, tab);
    if (field.starts_with("line:")) return read_line_number(field.substr(5));
    if (tab == npos) break;
    fields.remove_prefix(tab + 1);
  }
  return std::nullopt;
}

// How many bytes at the start are ASCII, eight at a time: tag files are mostly ASCII, and a
// check of every byte's UTF-8 state would cost more than the rest of the reading.
std::size_t ascii_prefix(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (word & 0x8080808080808080u) break;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at;
}

}  // namespace

const std::filesystem::path& TagPath::empty_path() {
  static const std::filesystem::path empty;
  return empty;
}

TagIndex::TagIndex(std::string_view text, const std::filesystem::path& folder, std::size_t line_limit)
    : line_limit_(line_limit) {
  reserve(text.size());
  add_lines(text, folder);
  finish();
}

void TagIndex::add_lines(std::string_view text, const std::filesystem::path& folder) {
  // One check for the whole run: a line needs its own only when the run holds invalid bytes.
  const bool valid = text::is_valid_utf8(text.substr(ascii_prefix(text)));
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    add_line(text.substr(0, lf), folder, valid);
    text.remove_prefix(lf == npos ? text.size() : lf + 1);
  }
}

void TagIndex::reserve(std::size_t bytes) {
  text_.reserve(bytes);
  symbols_.reserve(bytes / 40 + 1);  // ctags writes longer lines than that
}

void TagIndex::add_line(std::string_view line, const std::filesystem::path& folder, bool valid) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  // The sizes a symbol keeps are 32 bits, whatever the limit.
  if (line.size() > std::min<std::size_t>(line_limit_, std::numeric_limits<std::uint32_t>::max())) {
    ++long_lines_;
    return;
  }
  if (line.starts_with("!_")) return;
  std::string lossy;
  if (!valid && !text::is_valid_utf8(line)) line = lossy = doc::lossy_utf8(line);
  // No name, or no file (which would stand for the folder itself): not a symbol.
  const std::size_t tab1 = line.find('\t');
  if (tab1 == npos || tab1 == 0) return;
  const std::size_t tab2 = line.find('\t', tab1 + 1);
  if (tab2 == npos || tab2 == tab1 + 1) return;
  const std::string_view rest = line.substr(tab2 + 1);

  const std::string_view name = line.substr(0, tab1);
  const std::size_t name_at = text_.size();
  const std::size_t lead = rest.find_first_not_of(" \t");
  const std::string_view search = lead == npos ? std::string_view() : rest.substr(lead);
  std::optional<SearchCopy> copied;
  std::optional<std::uint64_t> number;
  if (search.starts_with('/') || search.starts_with('?')) {
    // The name and the unescaped search side by side, written once.
    text_.resize_and_overwrite(name_at + name.size() + search.size(), [&](char* to, std::size_t) {
      std::memcpy(to + name_at, name.data(), name.size());
      copied = copy_search(search, to + name_at + name.size());
      return copied ? name_at + name.size() + copied->size : name_at;
    });
  }
  if (copied) {
    // A search is never a line number: only a field gives one.
    const std::size_t field_at = search.find(field_start, copied->close + 1);
    if (field_at != npos) number = field_line(search.substr(field_at + field_start.size()));
  } else {
    std::string_view address = rest;
    std::string_view fields;
    if (const std::size_t field_at = rest.find(field_start); field_at != npos) {
      address = rest.substr(0, field_at);
      fields = rest.substr(field_at + field_start.size());
    }
    number = field_line(fields);
    if (!number) number = read_line_number(text::trim_white_space(address));
    if (number != 0u) {
      text_.resize_and_overwrite(name_at + name.size() + address.size(), [&](char* to, std::size_t) {
        std::memcpy(to + name_at, name.data(), name.size());
        return name_at + name.size() + unescape_plain(address, to + name_at + name.size());
      });
    }
  }
  if (number == 0u) {  // lines count from 1
    text_.resize(name_at);
    return;
  }
  const std::size_t pattern_size = text_.size() - name_at - name.size();
  const std::uint32_t file = file_id(line.substr(tab1 + 1, tab2 - tab1 - 1), folder);
  symbols_.push_back({name_at, static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(pattern_size),
                      file, number.value_or(0)});
}

std::uint32_t TagIndex::file_id(std::string_view file, const std::filesystem::path& folder) {
  if (!files_.empty() && file == last_file_) return last_file_id_;
  auto at = file_ids_.find(file);
  if (at == file_ids_.end()) {
    at = file_ids_.emplace(std::string(file), static_cast<std::uint32_t>(files_.size())).first;
    files_.emplace_back(folder / file);
  }
  last_file_.assign(file);
  last_file_id_ = at->second;
  return last_file_id_;
}

void TagIndex::finish() {
  std::unordered_map<std::string, std::uint32_t, FieldHash, std::equal_to<>>().swap(file_ids_);
  std::string().swap(last_file_);
}

TagEntry TagIndex::entry(std::size_t i) const {
  return {std::string(name(i)), files_[symbols_[i].file], std::string(pattern(i)), line(i)};
}

std::vector<TagEntry> parse_ctags_line(std::string_view text, const std::filesystem::path& folder) {
  const TagIndex index(text, folder);
  std::vector<TagEntry> entries;
  entries.reserve(index.size());
  for (std::size_t i = 0; i < index.size(); ++i) entries.push_back(index.entry(i));
  return entries;
}

std::expected<TagIndex, std::string> read_tag_index(const std::filesystem::path& file,
                                                    const std::filesystem::path& folder, std::size_t line_limit) {
  auto opened = platform::open_read(file);
  if (!opened) return std::unexpected(opened.error().text);
  if (auto st = platform::fstat(*opened); st && st->size > max_tag_file_bytes)
    return std::unexpected(platform::too_large_error(max_tag_file_bytes).text);
  TagIndex index;
  index.line_limit_ = line_limit;
  if (auto st = platform::fstat(*opened); st && st->size > 0) index.reserve(static_cast<std::size_t>(st->size));
  // A piece, and the start of a line the piece before it cut; while `skipping`, the bytes of a line
  // already too long are dropped up to its line feed.
  constexpr std::size_t piece = 1 << 20;
  std::string buffer;
  bool skipping = false;
  for (;;) {
    const std::size_t kept = buffer.size();
    std::expected<std::size_t, platform::IoError> n{0};
    buffer.resize_and_overwrite(kept + piece, [&](char* to, std::size_t) {
      n = platform::read_some(*opened, to + kept, piece);
      return kept + (n ? *n : 0);
    });
    if (!n && n.error().kind == platform::ErrorKind::Interrupted) continue;
    if (!n) return std::unexpected(n.error().text);
    if (*n == 0) {
      if (!skipping) index.add_lines(buffer, folder);
      index.finish();
      return index;
    }
    std::size_t fresh = kept;  // where the bytes not looked at yet begin
    if (skipping) {
      const std::size_t end = buffer.find('\n');
      if (end == npos) {
        buffer.clear();
        continue;
      }
      buffer.erase(0, end + 1);
      skipping = false;
      fresh = 0;
    }
    // Only the new bytes can hold a line feed: a long line costs one look at each of them.
    const std::size_t new_lf = std::string_view(buffer).substr(fresh).rfind('\n');
    if (new_lf == npos) {
      // One byte more for a carriage return, which the line's length leaves out.
      if (buffer.size() > line_limit + 1) {
        ++index.long_lines_;
        buffer.clear();
        skipping = true;
      }
      continue;
    }
    const std::size_t last = fresh + new_lf;
    index.add_lines(std::string_view(buffer).substr(0, last + 1), folder);
    buffer.erase(0, last + 1);
  }
}

}  // namespace penwright::workspace
