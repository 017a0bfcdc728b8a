// Reopening a session: the index of the open tabs, the slices and what a close keeps.
#include "workspace/session_reopen.hpp"

#include "app/app_ops.hpp"
#include "editor/tab.hpp"
#include "workspace/project_files.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {

namespace fs = std::filesystem;

namespace {

// Opens files until the slice is over; true once every file had its turn.
bool reopen_slice(app::App& app, SessionReopen& r) {
  const auto until = std::chrono::steady_clock::now() + reopen_slice_time;
  for (std::size_t done = 0; r.next < r.files.size(); ++done) {
    if (done >= reopen_slice_files && std::chrono::steady_clock::now() >= until) return false;
    const std::size_t i = r.next++;
    // A missing file would open as an empty tab; it and one that did not open are passed over.
    const auto shown = app::open_unless_shown(app, r.shown, r.files[i], false);
    if (shown && *shown && i == r.active_open) r.active_document = *shown;
  }
  if (r.active_document) app::show_document(app, *r.active_document);
  return true;
}

}  // namespace

void start_session_reopen(app::App& app, const Project& project) {
  SessionReopen r;
  r.files.reserve(project.session.open.size());
  for (const fs::path& file : project.session.open) r.files.emplace_back(resolve_member_path(project, file.native()));
  r.active_open = project.session.active_open;
  r.shown = app::index_shown_files(app);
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
