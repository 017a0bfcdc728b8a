// The tag index: a ctags tag file read as a list of symbols for Find Symbol. No toolkit.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workspace/mapped_allocator.hpp"

namespace penwright::workspace {

using MappedText = std::basic_string<char, std::char_traits<char>, MappedAllocator<char>>;

// read_tag_index takes only a regular file (a pipe or a device is refused at once) of at most this
// size: the tag files of the largest source trees stay well below it.
inline constexpr std::uint64_t max_tag_file_bytes = std::uint64_t{4} << 30;

// A tag file's file path, held once for all its symbols (a path costs several allocations to copy).
class TagPath {
public:
  TagPath() = default;
  TagPath(std::filesystem::path path) : path_(std::make_shared<const std::filesystem::path>(std::move(path))) {}
  const std::filesystem::path& get() const { return path_ ? *path_ : empty_path(); }
  operator const std::filesystem::path&() const { return get(); }
  friend bool operator==(const TagPath& a, const TagPath& b) { return a.path_ == b.path_ || a.get() == b.get(); }
  friend bool operator==(const TagPath& a, const std::filesystem::path& b) { return a.get() == b; }

private:
  static const std::filesystem::path& empty_path();
  std::shared_ptr<const std::filesystem::path> path_;
};

struct TagEntry {
  std::string name;
  TagPath path;         // the folder joined with the file field (an absolute one stands for itself)
  std::string pattern;  // the searched line as the source holds it, or the address as written
  std::optional<std::uint64_t> line;  // from 1
  friend bool operator==(const TagEntry&, const TagEntry&) = default;
};

// The symbols of one tag file in less memory than the file: each symbol's name and unescaped
// pattern stand side by side in one text, the rest of its line is dropped, and a file path is held
// once for all the symbols that name it. Immutable once made.
// The longest line a tag file may hold, its line feed and a carriage return before it aside. A
// program writes its patterns a source line long at most; a longer line is left out, so that neither
// the reading nor a name drawn in Find Symbol grows without bound.
inline constexpr std::size_t max_tag_line = std::size_t{4} << 20;

class TagIndex {
public:
  TagIndex() = default;
  // Every symbol line of `text`, in file order; relative file fields are resolved against `folder`.
  // Lines longer than `line_limit` bytes are left out and counted.
  TagIndex(std::string_view text, const std::filesystem::path& folder, std::size_t line_limit = max_tag_line);

  std::size_t size() const { return symbols_.size(); }
  // How many lines were left out for their length.
  std::size_t long_lines() const { return long_lines_; }
  std::string_view name(std::size_t i) const { return {text_.data() + symbols_[i].name_at, symbols_[i].name_size}; }
  std::string_view pattern(std::size_t i) const {
    return {text_.data() + symbols_[i].name_at + symbols_[i].name_size, symbols_[i].pattern_size};
  }
  const std::filesystem::path& path(std::size_t i) const { return files_[symbols_[i].file]; }
  std::optional<std::uint64_t> line(std::size_t i) const {
    return symbols_[i].line == 0 ? std::nullopt : std::optional(symbols_[i].line);
  }
  TagEntry entry(std::size_t i) const;

private:
  friend std::expected<TagIndex, std::string> read_tag_index(const std::filesystem::path&, const std::filesystem::path&,
                                                             std::size_t);
  // Room for a file of `bytes`: pages not written to take no memory.
  void reserve(std::size_t bytes);
  // Whole lines, each ended by a line feed but perhaps the last.
  void add_lines(std::string_view text, const std::filesystem::path& folder);
  // One line without its line feed; a carriage return before it goes. `valid`: known to be UTF-8.
  void add_line(std::string_view line, const std::filesystem::path& folder, bool valid);
  // The index into `files_` of a file field, added when new.
  std::uint32_t file_id(std::string_view file, const std::filesystem::path& folder);
  // Drops what only the reading needs.
  void finish();

  struct Symbol {
    std::uint64_t name_at;  // into `text_`; the pattern follows the name
    std::uint32_t name_size;
    std::uint32_t pattern_size;
    std::uint32_t file;  // into `files_`
    std::uint64_t line;  // 0 for none
  };
  MappedText text_;
  std::size_t line_limit_ = max_tag_line;
  std::size_t long_lines_ = 0;
  // Looks a file field up without a copy of it.
  struct FieldHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view field) const { return std::hash<std::string_view>{}(field); }
  };
  std::vector<TagPath> files_;
  // While reading: where in `files_` each file field is (ctags sorts by name, so the files of a
  // project's symbols take turns), and the last one looked up.
  std::unordered_map<std::string, std::uint32_t, FieldHash, std::equal_to<>> file_ids_;
  std::string last_file_;
  std::uint32_t last_file_id_ = 0;
  std::vector<Symbol, MappedAllocator<Symbol>> symbols_;
};

// Every symbol line of the tag file `text`, in file order; relative file fields are resolved against
// `folder`. Pseudo-tags, lines without name, file and address, and line number 0 are left out.
std::vector<TagEntry> parse_ctags_line(std::string_view text, const std::filesystem::path& folder);

// Reads the tag file at `file` and indexes it; the error is the system's text. A line longer than
// `line_limit` is passed over as it is read, never held whole.
std::expected<TagIndex, std::string> read_tag_index(const std::filesystem::path& file,
                                                    const std::filesystem::path& folder,
                                                    std::size_t line_limit = max_tag_line);

}  // namespace penwright::workspace
