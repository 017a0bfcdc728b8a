// Reopening a project's session in time linear in its files, a slice per frame: each file is looked
// up once in an index of the open tabs, where opening it by path would look at every tab. UI thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace penwright::app {
struct App;
}

namespace penwright::workspace {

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
ShownFiles index_shown_files(const app::App& app);

// Opens the regular file at `path` unless `shown` has it, and adds it; the document now showing it.
// A missing path would open as an empty tab, and a FIFO or a device would hang the read: skipped.
std::optional<std::uint64_t> open_unless_shown(app::App& app, ShownFiles& shown, const std::filesystem::path& path);

// A reopen under way: the session's files resolved, in order, and how far it got.
struct SessionReopen {
  std::vector<std::filesystem::path> files;
  std::size_t next = 0;
  std::optional<std::uint64_t> active_open;      // the index of the file whose tab ends up active
  std::optional<std::uint64_t> active_document;  // its document, once open
  ShownFiles shown;
};

// A slice opens this many files at least, then more until this much time has gone.
inline constexpr std::size_t reopen_slice_files = 64;
inline constexpr std::chrono::milliseconds reopen_slice_time{12};

struct Project;

// Starts reopening the project's session, replacing a reopen under way, and opens the first slice at
// once; the file of the tab that was active ends up active (the last opened when that one did not
// open, or none was stored).
void start_session_reopen(app::App& app, const Project& project);
// Called every frame: the next slice, and a repaint asked for while files are left.
void continue_session_reopen(app::App& app);
// Ends a reopen under way: the files it had not reached yet, which a session saved now must keep.
std::vector<std::filesystem::path> stop_session_reopen(app::App& app);

}  // namespace penwright::workspace
