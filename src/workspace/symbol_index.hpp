// Find Symbol's symbols: the tag file read off the UI thread, kept by the file's size and time for
// the next Find Symbol, and matched against the query. No toolkit.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/channel.hpp>

#include "workspace/tag_index.hpp"

namespace penwright::workspace {

struct SymbolIndex {
  TagIndex tags;           // in tag-file order
  MappedText lower_names;  // each lower-cased name followed by a line feed, in order
  std::vector<std::uint64_t, MappedAllocator<std::uint64_t>> starts;  // where each name begins in `lower_names`
};

// The names are lower-cased once here, so that a query searches one text.
SymbolIndex make_symbol_index(TagIndex tags);

// The lower case every name and query is compared in: invalid UTF-8 as U+FFFD.
std::string lower_symbol_text(std::string_view text);

inline constexpr std::size_t symbol_match_limit = 500;

// The positions of the symbols whose lower-cased name holds `lower_query` (all for an empty one), in
// order, at most `symbol_match_limit`.
std::vector<std::size_t> find_symbol_matches(const SymbolIndex& index, std::string_view lower_query);

struct SymbolPicker {
  std::shared_ptr<const SymbolIndex> index;  // none while the tag file is read
  std::string query;
  std::optional<std::string> matched_query;  // what `matches` were found for
  std::vector<std::size_t> matches;
};

// Finds the matches again when the query changed since the last time.
void update_symbol_matches(SymbolPicker& picker);

// What tells one state of the tag file from another.
struct TagFileStamp {
  std::filesystem::path file;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified;
  friend bool operator==(const TagFileStamp&, const TagFileStamp&) = default;
};

// The file's stamp; none when it cannot be read.
std::optional<TagFileStamp> tag_file_stamp(const std::filesystem::path& file);

struct SymbolLoadResult {
  TagFileStamp stamp;
  std::expected<std::shared_ptr<const SymbolIndex>, std::string> index;
};

// The index is kept for the next Find Symbol until the project closes, the index is built again or
// the file changed; dropping it gives its memory back.
struct SymbolLoad {
  std::optional<platform::Receiver<SymbolLoadResult>> pending;  // a newer Find Symbol replaces it
  std::optional<TagFileStamp> kept_stamp;
  std::shared_ptr<const SymbolIndex> kept;
};

// Lets go of the kept index and its stamp; the memory goes back on a thread of its own, since giving
// back a large index takes longer than a frame. A read under way goes on.
void forget_symbol_index(SymbolLoad& load);

// Reads and indexes the tag file on its own thread; `repaint` (may be empty) once the result is sent.
platform::Receiver<SymbolLoadResult> start_symbol_load(TagFileStamp stamp, std::filesystem::path folder,
                                                       std::function<void()> repaint);

}  // namespace penwright::workspace
