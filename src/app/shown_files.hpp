// The files the tabs show, indexed once, for callers that open many files: each file is looked up
// in the index where opening it by path would look at every tab. UI thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace penwright::app {

struct App;

// The files the tabs show, by normalised path and by device and inode: the document showing each,
// none for one still on its way (a load waiting for its frame, the Large File question).
struct ShownFiles {
  struct Key {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::hash<std::uint64_t>{}(k.device * 0x9E3779B97F4A7C15u ^ k.inode); }
  };
  std::unordered_map<std::string, std::optional<std::uint64_t>> paths;
  std::unordered_map<Key, std::optional<std::uint64_t>, KeyHash> files;
};

// The tabs' files, each looked at once.
ShownFiles index_shown_files(const App& app);

// Opens `path` as open_path does unless `shown` has it, and adds it: the document now showing it
// (none while it is on its way), or why it did not open. A missing path opens as an empty tab only
// when `new_when_missing`; a FIFO or a device is refused (not_regular_file_text), never read. The
// active tab is the new one after an open, and stays as it was for a file already shown.
std::expected<std::optional<std::uint64_t>, std::string> open_unless_shown(App& app, ShownFiles& shown,
                                                                          const std::filesystem::path& path,
                                                                          bool new_when_missing);

// Makes the tab showing the document active, when one does.
void show_document(App& app, std::uint64_t document_id);

}  // namespace penwright::app
