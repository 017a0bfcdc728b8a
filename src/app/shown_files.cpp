// The index of the tabs' files and the open that goes by it.
#include "app/shown_files.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <platform/fs.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "editor/tab.hpp"
#include "files/paths.hpp"

namespace penwright::app {

namespace fs = std::filesystem;

namespace {

// Device and inode identify the file itself, so two hard links to it give the same key. Missing
// paths and anything but regular files have no key.
std::optional<ShownFiles::Key> regular_file_key(const fs::path& path) {
  auto st = platform::stat(path);
  if (!st || !S_ISREG(st->mode)) return std::nullopt;
  return ShownFiles::Key{st->device, st->inode};
}

}  // namespace

ShownFiles index_shown_files(const App& app) {
  ShownFiles shown;
  for (const editor::Tab& tab : *app.tabs) {
    const auto entry = app.documents->find(tab.document_id);
    if (entry == app.documents->end() || !entry->second.document.path) continue;
    const fs::path& path = *entry->second.document.path;
    // emplace keeps the first entry, so when several tabs show one file, the earliest tab's
    // document is found.
    shown.paths.emplace(path.native(), tab.document_id);
    if (auto key = regular_file_key(path)) shown.files.emplace(*key, tab.document_id);
  }
  return shown;
}

// Looks up the name first, which needs no stat, and then the file's identity, which finds it under
// another name. `shown` is updated after an open, so one index can serve a whole run of paths.
std::expected<std::optional<std::uint64_t>, std::string> open_unless_shown(App& app, ShownFiles& shown,
                                                                          const fs::path& path, bool new_when_missing) {
  const fs::path normal = files::normalize_path(path);
  // The stored id may itself be empty: an earlier open of this path succeeded without adding a
  // tab, and it is not repeated.
  if (const auto at = shown.paths.find(normal.native()); at != shown.paths.end()) return at->second;
  const std::optional<ShownFiles::Key> key = regular_file_key(normal);
  if (key) {
    if (const auto at = shown.files.find(*key); at != shown.files.end()) return at->second;
  } else if (!new_when_missing && !platform::stat(normal)) {
    return std::unexpected(std::string("No such file"));
  }
  // What is there but no regular file gets its refusal from the open, which never reads it.
  const std::size_t tabs_before = app.tabs->size();
  if (auto opened = open_unshown_path(app, normal, std::nullopt, false); !opened)
    return std::unexpected(std::move(opened.error()));
  std::optional<std::uint64_t> id;
  if (app.tabs->size() > tabs_before) id = (*app.tabs)[app.active_tab].document_id;
  shown.paths.emplace(normal.native(), id);
  // The key dates from before the open, so a path that was missing then is recorded by name alone.
  if (key) shown.files.emplace(*key, id);
  return id;
}

void show_document(App& app, std::uint64_t document_id) {
  const auto tab = std::ranges::find(*app.tabs, document_id, &editor::Tab::document_id);
  // With no tab for the document, the active tab stays as it is.
  if (tab != app.tabs->end()) app.active_tab = static_cast<std::size_t>(tab - app.tabs->begin());
}

}  // namespace penwright::app
