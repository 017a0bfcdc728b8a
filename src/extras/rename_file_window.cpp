// The Rename File window and the rename it confirms.
#include "extras/rename_file_window.hpp"

#include <brisa-ui/font_install.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <cstring>
#include <string>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "extras/file_rename.hpp"
#include "files/file_load.hpp"
#include "lang/language.hpp"
#include "settings/changes.hpp"
#include "workspace/project_files.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::extras {

namespace {

// File members naming the old path, in groups too, take the new one; whether any did.
bool rename_members(const workspace::Project& project, std::vector<workspace::Member>& members,
                    const std::string& old_relative, const std::string& new_relative) {
  // Walks groups recursively. Both paths are compared in project-relative form, and a match is
  // stored in that form too.
  bool renamed = false;
  for (workspace::Member& member : members) {
    if (auto* file = std::get_if<workspace::Member::File>(&member.kind)) {
      if (workspace::compare_path_components(workspace::project_relative_path(project, file->path), old_relative) == 0) {
        file->path = new_relative;
        renamed = true;
      }
    } else if (auto* group = std::get_if<workspace::Member::Group>(&member.kind)) {
      // With |= the call runs even after an earlier match, so later groups are still visited; a
      // short-circuiting || would skip them.
      renamed |= rename_members(project, group->members, old_relative, new_relative);
    }
  }
  return renamed;
}

// The open project's members follow the file; the save's error when it could not be written.
std::optional<std::string> rename_in_project(app::App& app, const std::string& old_path, const std::string& new_path) {
  // Having no open project counts as success, because there is nothing to update.
  std::optional<workspace::Project>& project = app.workspace->project;
  if (!project) return std::nullopt;
  rename_members(*project, project->members, workspace::project_relative_path(*project, old_path),
                 workspace::project_relative_path(*project, new_path));
  // The save runs for any open project, whether or not a member matched.
  if (auto saved = workspace::save_project(*project); !saved) return saved.error();
  return std::nullopt;
}

// The name field, which takes the keyboard whenever nothing else holds it; true on Enter.
bool name_field(std::string& text, bool take_focus, brisa::ui::Ui& ui) {
  // The buffer starts zeroed and at most 255 bytes are copied, so the last byte stays zero and the
  // text is terminated even when strncpy fills the rest.
  std::array<char, 256> buffer{};
  std::strncpy(buffer.data(), text.c_str(), buffer.size() - 1);
  brisa::ui::note_missing_glyphs(text);
  keep_keyboard_in_next_field(take_focus, ui);
  ImGui::SetNextItemWidth(320);
  // The whole name is selected as the field takes the keyboard, so typing replaces it.
  const bool entered = ImGui::InputText("##rename-name", buffer.data(), buffer.size(),
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  // The buffer lasts one frame, so the typed text goes back to the caller's string to be there in
  // the next one.
  text = buffer.data();
  return entered;
}

}  // namespace

bool open_rename_file_window(app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  if (entry == nullptr || !entry->document.path) {
    app::problem(app, "Save the document before renaming it");
    return false;
  }
  // A set rename_name is what marks the window as open: show_rename_file_window draws nothing
  // while it is empty.
  app.extras->rename_name = entry->document.path->filename().string();
  app.extras->rename_focus = true;
  return true;
}

// The disk comes first: a bad name or a failed rename returns before the document, the settings or
// the project are touched. After that the rename stands, and a failed project save is reported
// without undoing it.
void rename_active_file(app::App& app, std::string_view typed) {
  const auto active = app::active_document_view(app);
  if (!active || !active->entry.document.path) return;
  const auto name = checked_file_name(typed);
  if (!name) return app::problem(app, name.error());
  doc::Document& document = active->entry.document;
  const std::filesystem::path old_path = *document.path;
  // The parent folder is kept, so the file changes its name but not its place.
  const std::filesystem::path new_path = old_path.parent_path() / *name;
  if (auto renamed = rename_without_replacing(old_path, new_path); !renamed) return app::problem(app, renamed.error());
  document.path = new_path;
  // The stamp is read at the new path, so it describes the file under the name the document now
  // holds.
  document.disk_stamp = files::disk_stamp_now(new_path);
  // A language other than "text" survives the rename. A "text" document takes the one found for
  // its new name.
  if (document.language == "text") document.language = lang::language_for_path(new_path).id;
  settings::rename_in_file_lists(*app.settings, old_path.string(), new_path.string());
  // The project file still naming the old path would lose the file from the project next time.
  if (const auto failed = rename_in_project(app, old_path.string(), new_path.string()))
    return app::problem(app, fmt::format("Renamed to {}, but the project could not be saved: {}", new_path.string(), *failed));
  app::information(app, fmt::format("Renamed to {}", new_path.string()));
}

void show_rename_file_window(app::App& app, brisa::ui::Ui& ui) {
  ExtrasState& state = *app.extras;
  if (!state.rename_name) return;
  bool open = true, confirmed = false;
  if (begin_extras_window(ExtrasWindow::RenameFile, &open)) {
    app::describe_floating_window(ui, extras_window_options(ExtrasWindow::RenameFile).title);
    confirmed = name_field(*state.rename_name, state.rename_focus, ui);
    // Focus is requested for the first drawn frame after opening; leaving the flag set would
    // request it again in every frame.
    state.rename_focus = false;
    ImGui::SameLine();
    confirmed |= ImGui::Button("Rename");
    if (app::window_key() == app::WindowKey::enter) confirmed = true;
  }
  // Dear ImGui wants End for every Begin, even one that returned false, so this stands outside the
  // branch.
  ImGui::End();
  // Confirming wins if the window is closed in the same frame.
  if (!open && !confirmed) {
    state.rename_name.reset();
    return app::focus_active_editor(app, ui);
  }
  if (!confirmed) return;
  // The name is moved out and the optional reset before the rename, because a moved-from string
  // would still count as an open window. The window therefore stays closed even when the rename
  // fails.
  const std::string typed = std::move(*state.rename_name);
  state.rename_name.reset();
  rename_active_file(app, typed);
  app::focus_active_editor(app, ui);
}

}  // namespace penwright::extras
