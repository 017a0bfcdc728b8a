// Find in files: walking a folder tree, choosing files by name, and searching each decoded text.
//
// The engine owns no thread and keeps no state between calls; it runs wholly on its caller's
// thread. The stop flag is the only value shared with another thread: the engine only reads it,
// before each folder is listed, before each entry is examined and when a file's search begins. A
// file whose search has begun is always finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-search/search.hpp"

namespace penwright::search {

namespace fs = std::filesystem;

inline constexpr std::uint64_t default_max_file_size = std::uint64_t{256} << 20;

struct FindInFilesRequest {
  fs::path folder;                          // a folder, or a single file
  std::vector<std::string> patterns;        // empty selects every file
  std::vector<std::string> exclude_patterns;
  bool recursive = true;
  bool follow_links = false;                // descend into folders reached through a link
  bool skip_binary = true;
  bool skip_hidden = false;                 // names beginning with "."
  bool lines_without_matches = false;
  std::uint64_t max_file_size = default_max_file_size;  // larger text files are a problem, unread
  std::optional<std::uint64_t> max_hits;                // none: no limit
};

struct FileHit {
  fs::path path;
  std::string line_text;  // at most 400 characters, then "…"
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // from 1, in extended grapheme clusters
  std::uint64_t start = 0;   // byte offsets into the decoded UTF-8 text
  std::uint64_t end = 0;
  bool operator==(const FileHit&) const = default;
};

struct FileProblem {
  fs::path path;
  std::string message;
  bool operator==(const FileProblem&) const = default;
};

struct SearchFilesResult {
  std::vector<FileHit> hits;          // walk order, text order within a file
  std::vector<FileProblem> problems;  // file problems first, then the walk's own
  std::vector<fs::path> binary_files;
  std::vector<fs::path> files_with_matches;
  std::vector<fs::path> files_without_matches;
  std::uint64_t files_searched = 0;
  bool stopped = false;                   // the stop flag ended the walk (or was set at its end)
  std::optional<std::uint64_t> hit_limit; // the walk ended on reaching this max_hits
};

// Bytes to UTF-8 text; none when they cannot be decoded. Never called for valid UTF-8 without a
// byte order mark, which is searched as it was read.
using DecodeFn = std::function<std::optional<std::string>(std::span<const std::uint8_t>)>;
using HitFn = std::function<void(const FileHit&)>;
// Called with each selected file's path; answers whether to go on.
using VisitFn = std::function<bool(const fs::path&)>;

FindInFilesRequest default_request();

// Searches every selected file; never fails: every failure is one of the result's problems.
// on_file_begins, if set, is called before each file is read.
SearchFilesResult collect_search_files(const FindInFilesRequest& request, const CompiledSearch& search,
                                       const DecodeFn& decode, const std::atomic<bool>& stop, const HitFn& on_hit,
                                       const std::function<void()>& on_file_begins = {});

// Walks the request's folder depth-first in name order, calling visit for each selected regular
// file; appends its own problems. Returns whether the walk was stopped (flag or visit).
bool walk_search_files(const FindInFilesRequest& request, const std::atomic<bool>& stop,
                       std::vector<FileProblem>& problems, const VisitFn& visit);

std::vector<FileHit> find_hits_in_text(const fs::path& path, std::string_view text, const CompiledSearch& search,
                                       bool lines_without_matches);

// "*", "?" and "[...]" sets against the file name alone, by code point; bytes that are not UTF-8
// are U+FFFD each.
bool match_file_pattern(std::string_view pattern, std::string_view name);

// A pattern decoded once, for matching many names.
struct FilePattern {
  std::u32string chars;
};
FilePattern decode_file_pattern(std::string_view pattern);
bool match_file_pattern(const FilePattern& pattern, std::string_view name);

// ";"-separated, trimmed of white space, empty pieces dropped.
std::vector<std::string> split_file_patterns(std::string_view text);

}  // namespace penwright::search
