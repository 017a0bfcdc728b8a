// Reopening a project's session in time linear in its files, a slice per frame: each file is looked
// up once in an index of the open tabs, where opening it by path would look at every tab. UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/shown_files.hpp"

namespace penwright::workspace {

// A reopen under way: the session's files resolved, in order, and how far it got.
struct SessionReopen {
  std::vector<std::filesystem::path> files;
  std::size_t next = 0;
  std::optional<std::uint64_t> active_open;      // the index of the file whose tab ends up active
  std::optional<std::uint64_t> active_document;  // its document, once open
  app::ShownFiles shown;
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
