/*
 * Turns a tag file into one lower-cased text that a query can search in a single sweep.
 * start_symbol_load reads the tags and builds the index on a detached thread, then hands it over
 * through a channel; from then on it is const and shared. Names and queries go through the same
 * lowering, so they can be compared byte by byte. One number stands for a symbol in the tags, in
 * `starts` and in a match list, which lets a byte offset lead back to its symbol.
 */
#include "workspace/symbol_index.hpp"

#include <string.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include <penwright-text/unicode.hpp>

#include "doc/utf8_text.hpp"

namespace penwright::workspace {

namespace fs = std::filesystem;

namespace {

bool ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Most names are ASCII: lower-cased here without a string of their own.
template <class Text>
void append_lower(Text& out, std::string_view text) {
  if (!ascii(text)) {
    out += text::lowercase(doc::lossy_utf8(text));
    return;
  }
  const std::size_t at = out.size();
  out += text;
  // `out` may already hold earlier names, so only the bytes from `at` on are lowered.
  for (std::size_t i = at; i < out.size(); ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
}

}  // namespace

std::string lower_symbol_text(std::string_view text) {
  std::string out;
  append_lower(out, text);
  return out;
}

SymbolIndex make_symbol_index(TagIndex tags) {
  SymbolIndex index;
  std::size_t bytes = 0;
  // One byte more per name for its line feed. The sum is exact for ASCII names; lower-casing
  // others can change their length.
  for (std::size_t i = 0; i < tags.size(); ++i) bytes += tags.name(i).size() + 1;
  index.lower_names.reserve(bytes);
  index.starts.reserve(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    index.starts.push_back(index.lower_names.size());
    append_lower(index.lower_names, tags.name(i));
    index.lower_names += '\n';
  }
  // Moved last, since both loops above still read the names from `tags`.
  index.tags = std::move(tags);
  return index;
}

std::vector<std::size_t> find_symbol_matches(const SymbolIndex& index, std::string_view lower_query) {
  std::vector<std::size_t> matches;
  const std::size_t count = index.tags.size();
  if (lower_query.empty()) {
    for (std::size_t i = 0; i < std::min(count, symbol_match_limit); ++i) matches.push_back(i);
    return matches;
  }
  if (lower_query.find('\n') != std::string_view::npos) return matches;  // a name never holds one
  const std::string_view names = index.lower_names;
  std::size_t from = 0;
  while (matches.size() < symbol_match_limit && from < names.size()) {
    const void* hit = memmem(names.data() + from, names.size() - from, lower_query.data(), lower_query.size());
    if (!hit) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - names.data());
    // The hit lies in the name with the last start not past it. For the names "ab" and "cab" the
    // starts are 0 and 3: a hit at 4 makes upper_bound give 2, so symbol 1. The first start is 0,
    // so the subtraction cannot go below zero.
    const std::size_t symbol =
        static_cast<std::size_t>(std::upper_bound(index.starts.begin(), index.starts.end(), at) - index.starts.begin()) - 1;
    matches.push_back(symbol);
    // On to the next name, so that one holding the query twice is listed once.
    from = symbol + 1 < count ? index.starts[symbol + 1] : names.size();
  }
  return matches;
}

void update_symbol_matches(SymbolPicker& picker) {
  if (picker.matched_query == picker.query) return;
  picker.matches = find_symbol_matches(*picker.index, lower_symbol_text(picker.query));
  picker.matched_query = picker.query;
}

std::optional<TagFileStamp> tag_file_stamp(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  const auto modified = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return TagFileStamp{file, size, modified};
}

void forget_symbol_index(SymbolLoad& load) {
  load.kept_stamp.reset();
  if (!load.kept) return;
  // Only this share is given up: a picker that still holds the index keeps it alive.
  std::shared_ptr<const SymbolIndex> index = std::move(load.kept);
  try {
    std::thread([index = std::move(index)]() mutable { index.reset(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the index goes here, where `index` ends.
  }
}

platform::Receiver<SymbolLoadResult> start_symbol_load(TagFileStamp stamp, fs::path folder, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<SymbolLoadResult>();
  std::thread([sender = std::move(sender), stamp = std::move(stamp), folder = std::move(folder),
               repaint = std::move(repaint)]() mutable {
    SymbolLoadResult result{stamp, std::unexpected(std::string())};
    // A tag file larger than memory is a failure to read it, not the end of the program.
    try {
      auto read = read_tag_index(stamp.file, folder);
      if (read) result.index = std::make_shared<const SymbolIndex>(make_symbol_index(std::move(*read)));
      else result.index = std::unexpected(std::move(read.error()));
    } catch (const std::bad_alloc&) {
      result.index = std::unexpected(std::string("the tag index does not fit in memory"));
    }
    // Sent before the repaint, so that the frame it asks for can find the result.
    sender.send(std::move(result));
    if (repaint) repaint();
  }).detach();
  return std::move(receiver);
}

}  // namespace penwright::workspace
