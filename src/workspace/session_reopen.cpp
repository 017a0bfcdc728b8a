// Reopening a session: the index of the open tabs, the slices and what a close keeps.
#include "workspace/session_reopen.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <platform/fs.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "editor/tab.hpp"
#include "files/paths.hpp"
#include "workspace/project_files.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {

namespace fs = std::filesystem;

namespace {

std::optional<ShownFiles::Key> regular_file_key(const fs::path& path) {
  auto st = platform::stat(path);
  if (!st || !S_ISREG(st->mode)) return std::nullopt;
  return ShownFiles::Key{st->device, st->inode};
}

// Opens files until the slice is over; true once every file had its turn.
bool reopen_slice(app::App& app, SessionReopen& r) {
  const auto until = std::chrono::steady_clock::now() + reopen_slice_time;
  for (std::size_t done = 0; r.next < r.files.size(); ++done) {
    if (done >= reopen_slice_files && std::chrono::steady_clock::now() >= until) return false;
    const std::size_t i = r.next++;
    const std::optional<std::uint64_t> shown = open_unless_shown(app, r.shown, r.files[i]);
    if (shown && i == r.active_open) r.active_document = shown;
  }
  if (r.active_document) {
    const auto tab = std::ranges::find(*app.tabs, *r.active_document, &editor::Tab::document_id);
    if (tab != app.tabs->end()) app.active_tab = static_cast<std::size_t>(tab - app.tabs->begin());
  }
  return true;
}

}  // namespace

ShownFiles index_shown_files(const app::App& app) {
  ShownFiles shown;
  for (const editor::Tab& tab : *app.tabs) {
    const auto entry = app.documents->find(tab.document_id);
    if (entry == app.documents->end() || !entry->second.document.path) continue;
    const fs::path& path = *entry->second.document.path;
    shown.paths.emplace(path.native(), tab.document_id);
    if (auto key = regular_file_key(path)) shown.files.emplace(*key, tab.document_id);
  }
  return shown;
}

std::optional<std::uint64_t> open_unless_shown(app::App& app, ShownFiles& shown, const fs::path& path) {
  const fs::path normal = files::normalize_path(path);
  if (const auto at = shown.paths.find(normal.native()); at != shown.paths.end()) return at->second;
  const std::optional<ShownFiles::Key> key = regular_file_key(normal);
  if (!key) return std::nullopt;
  if (const auto at = shown.files.find(*key); at != shown.files.end()) return at->second;
  const std::size_t tabs_before = app.tabs->size();
  if (!app::open_unshown_path(app, normal, std::nullopt, false)) return std::nullopt;
  std::optional<std::uint64_t> id;
  if (app.tabs->size() > tabs_before) id = (*app.tabs)[app.active_tab].document_id;
  shown.paths.emplace(normal.native(), id);
  shown.files.emplace(*key, id);
  return id;
}

void start_session_reopen(app::App& app, const Project& project) {
  SessionReopen r;
  r.files.reserve(project.session.open.size());
  for (const fs::path& file : project.session.open) r.files.emplace_back(resolve_member_path(project, file.native()));
  r.active_open = project.session.active_open;
  r.shown = index_shown_files(app);
  // Growing the tab list a file at a time moves every tab now and then, which holds up that slice.
  app.tabs->reserve(app.tabs->size() + r.files.size());
  app.workspace->session_reopen = std::move(r);
  continue_session_reopen(app);
}

void continue_session_reopen(app::App& app) {
  WorkspaceState& w = *app.workspace;
  if (!w.session_reopen) return;
  if (reopen_slice(app, *w.session_reopen)) w.session_reopen.reset();
  else if (w.repaint) w.repaint();
}

std::vector<fs::path> stop_session_reopen(app::App& app) {
  std::optional<SessionReopen> r = std::exchange(app.workspace->session_reopen, std::nullopt);
  if (!r) return {};
  return {std::make_move_iterator(r->files.begin() + static_cast<std::ptrdiff_t>(r->next)),
          std::make_move_iterator(r->files.end())};
}

}  // namespace penwright::workspace
