#include "workspace/symbol_index.hpp"

#include <string.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include <penwright-text/unicode.hpp>

#include "doc/utf8_text.hpp"

namespace penwright::workspace {

namespace fs = std::filesystem;

std::string lower_symbol_text(std::string_view text) {
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  return text::lowercase(doc::lossy_utf8(text));
}

SymbolIndex make_symbol_index(std::vector<TagEntry> symbols) {
  SymbolIndex index;
  index.starts.reserve(symbols.size());
  for (const TagEntry& symbol : symbols) {
    index.starts.push_back(index.lower_names.size());
    index.lower_names += lower_symbol_text(symbol.name);
    index.lower_names += '\n';
  }
  index.symbols = std::move(symbols);
  return index;
}

std::vector<std::size_t> find_symbol_matches(const SymbolIndex& index, std::string_view lower_query) {
  std::vector<std::size_t> matches;
  const std::size_t count = index.symbols.size();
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
    const std::size_t symbol =
        static_cast<std::size_t>(std::upper_bound(index.starts.begin(), index.starts.end(), at) - index.starts.begin()) - 1;
    matches.push_back(symbol);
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

platform::Receiver<SymbolLoadResult> start_symbol_load(TagFileStamp stamp, fs::path folder, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<SymbolLoadResult>();
  std::thread([sender = std::move(sender), stamp = std::move(stamp), folder = std::move(folder),
               repaint = std::move(repaint)]() mutable {
    auto read = read_tag_index(stamp.file, folder);
    SymbolLoadResult result{std::move(stamp), std::unexpected(std::string())};
    if (read) result.index = std::make_shared<const SymbolIndex>(make_symbol_index(std::move(*read)));
    else result.index = std::unexpected(std::move(read.error()));
    sender.send(std::move(result));
    if (repaint) repaint();
  }).detach();
  return std::move(receiver);
}

}  // namespace penwright::workspace
