// The tag index: a ctags tag file read as a list of symbols for Find Symbol. No toolkit.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::workspace {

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

// Every symbol line of the tag file `text`, in file order; relative file fields are resolved against
// `folder`. Pseudo-tags and lines without name, file and address are left out.
std::vector<TagEntry> parse_ctags_line(std::string_view text, const std::filesystem::path& folder);

// Reads the tag file at `file` and parses it; the error is the system's text.
std::expected<std::vector<TagEntry>, std::string> read_tag_index(const std::filesystem::path& file,
                                                                 const std::filesystem::path& folder);

}  // namespace penwright::workspace
