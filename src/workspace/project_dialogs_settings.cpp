// The Project Settings window, also shown as Tag Index Options: edits go into the open project and
// are saved once they have settled.
#include <algorithm>
#include <chrono>
#include <initializer_list>

#include <fmt/format.h>
#include <imgui.h>

#include <brisa-ui/string_field.hpp>

#include "app/editor_focus.hpp"
#include "textops/dialog_widgets.hpp"
#include "view/fonts_ui.hpp"
#include "workspace/open_close.hpp"
#include "workspace/project_dialogs_shared.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

using Clock = std::chrono::steady_clock;
// As the settings store: a burst of keystrokes is one write.
constexpr auto settle_time = std::chrono::milliseconds(500);

void strong_label(const char* text) {
  ImGui::PushFont(view::fonts::strong());
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
}

// A field of the window; true when it was edited this frame. Escape closes the window, which keeps
// its edits, so the field's own undoing of its edit on Escape is itself undone.
bool settings_field(const char* id, const char* hint, std::string& value) {
  // Read before the field runs, because on Escape ImGui writes back the text the field held when
  // it was activated. The copy in `typed` is what the user had on screen.
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  std::string typed;
  if (escape) typed = value;
  // The buffer size counts the terminating null, which a string holds beyond its capacity. Text
  // that outgrows it goes through the resize callback, which is handed `value` itself.
  ImGui::InputTextWithHint(id, hint, value.data(), value.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                           brisa::ui::grow_string, &value);
  if (!ImGui::IsItemEdited()) return false;
  if (!escape) return true;
  // The value is again what it was before this frame, so no edit is reported; the keystrokes that
  // made it were reported in their own frames.
  value = std::move(typed);
  return false;
}

void take_focus(app::App& app, brisa::ui::Ui& ui) {
  // The request is used up by the first field drawn after it is set. Left pending, it would pull
  // the keyboard back to that field on every frame.
  if (!app.workspace->settings_focus_pending) return;
  app::take_keyboard_here(ui);
  app.workspace->settings_focus_pending = false;
}

struct GridField {
  const char* label;
  const char* id;
  // Refers to the project's own string, so typing changes the open project directly with no apply
  // step.
  std::string& value;
  const char* hint = "";
};

// A two-column grid of labelled fields; the first takes the keyboard when asked. True when a field
// was edited this frame.
bool field_grid(app::App& app, brisa::ui::Ui& ui, const char* grid, std::initializer_list<GridField> fields, bool focus) {
  // EndTable may be called only when BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable(grid, 2, ImGuiTableFlags_SizingStretchProp)) return false;
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthStretch);
  bool edited = false;
  for (const GridField& field : fields) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(field.label);
    ImGui::TableNextColumn();
    if (focus) take_focus(app, ui);
    focus = false;
    ImGui::SetNextItemWidth(-FLT_MIN);
    // `|=` does not short-circuit, so the remaining fields are still drawn after one reports an
    // edit.
    edited |= settings_field(field.id, field.hint, field.value);
  }
  ImGui::EndTable();
  return edited;
}

bool show_general(app::App& app, brisa::ui::Ui& ui, Project& project) {
  // expand_member splits the project filter at each ";" without trimming, so "*.rs;*.toml" gives
  // the patterns "*.rs" and "*.toml".
  bool edited = field_grid(app, ui, "ps",
                           {{"Name", "##ps-name", project.name}, {"File filter", "##ps-filter", project.filter, "*.rs;*.toml"}},
                           true);
  edited |= ImGui::Checkbox("Skip hidden files and folders", &project.exclude_hidden);
  return edited;
}

// One member's row; true when the row changed the member.
bool member_row(Member& member, bool& remove) {
  bool edited = false;
  // Gives file and group rows, which have no framed widget, the height of a folder row; the
  // clipper in show_members counts on equal rows.
  ImGui::AlignTextToFramePadding();
  if (auto* file = std::get_if<Member::File>(&member.kind)) {
    ImGui::Text("File  %s", file->path.c_str());
  } else if (auto* folder = std::get_if<Member::Folder>(&member.kind)) {
    ImGui::Text("Folder  %s", folder->path.c_str());
    ImGui::SameLine();
    std::string filter = folder->filter.value_or("");
    ImGui::SetNextItemWidth(100);
    if (settings_field("##filter", "inherit filter", filter)) {
      // No filter means the folder uses the project's, through value_or in expand_member. An empty
      // string stored here would replace the project's filter instead of inheriting it.
      folder->filter = filter.empty() ? std::nullopt : std::optional(filter);
      edited = true;
    }
    ImGui::SameLine();
    edited |= ImGui::Checkbox("subfolders", &folder->recursive);
  } else {
    const auto& group = std::get<Member::Group>(member.kind);
    ImGui::Text("Group  %s (%zu entries)", group.name.c_str(), group.members.size());
  }
  ImGui::SameLine();
  remove = ImGui::SmallButton("Remove");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remove the link from the project; files on disk are not deleted");
  return edited;
}

// The top-level members, the rows in view only.
bool show_members(Project& project) {
  ImGui::Separator();
  strong_label("Members");
  const float row = ImGui::GetFrameHeightWithSpacing();
  // Room for at least one row and at most 300 pixels: with rows of 25, no members give 25, four
  // give 100, and twenty would need 500 but get 300 and scroll.
  const float height = std::min(300.0f, row * static_cast<float>(std::max<std::size_t>(project.members.size(), 1)));
  bool edited = false;
  std::optional<std::size_t> removed;
  if (ImGui::BeginChild("ps-members", ImVec2(0, height), false, ImGuiWindowFlags_NavFlattened)) {
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(project.members.size()), row);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        // Rows repeat the ids "##filter", "subfolders" and "Remove"; the index keeps them apart.
        ImGui::PushID(i);
        bool remove = false;
        edited |= member_row(project.members[static_cast<std::size_t>(i)], remove);
        // Only noted here: erasing inside the loop would shift the later rows and leave the
        // clipper with a count that is too high.
        if (remove) removed = static_cast<std::size_t>(i);
        ImGui::PopID();
      }
    }
  }
  // Unlike EndTable, EndChild is due whatever BeginChild returned.
  ImGui::EndChild();
  if (!removed) return edited;
  project.members.erase(project.members.begin() + static_cast<std::ptrdiff_t>(*removed));
  return true;
}

bool show_tag_options(app::App& app, brisa::ui::Ui& ui, TagOptions& tags, bool focus_here) {
  ImGui::Separator();
  strong_label("Tag index");
  return field_grid(app, ui, "tags",
                    {{"Command", "##tags-command", tags.command},
                     {"Arguments", "##tags-args", tags.args},
                     {"Output file", "##tags-output", tags.output}},
                    focus_here);
}

}  // namespace

void save_settings_when_due(app::App& app, brisa::ui::Ui&) {
  WorkspaceState& w = *app.workspace;
  if (!w.settings_save_due || Clock::now() < *w.settings_save_due) return;
  // Cleared before saving, so one due time leads to one attempt however it ends.
  w.settings_save_due.reset();
  save_or_report(app);
}

void show_project_settings(app::App& app, brisa::ui::Ui& ui) {
  WorkspaceState& w = *app.workspace;
  if (!(w.project_settings_open || w.tag_options_open) || !w.project) return;
  Project& project = *w.project;
  // When both flags are set, the tag options win and the general and member sections are left out.
  const bool tags_only = w.tag_options_open;
  const char* title = tags_only ? "Tag Index Options" : "Project Settings";
  bool open = true;
  bool edited = false;
  ImGui::SetNextWindowSize(ImVec2(480, 0), ImGuiCond_FirstUseEver);
  // ImGui takes the window's identity from the part after "###", so both titles share one position
  // and size.
  const std::string id = fmt::format("{}###project-settings", title);
  if (ImGui::Begin(id.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    app::describe_floating_window(ui, title);
    if (!tags_only) {
      edited |= show_general(app, ui, project);
      edited |= show_members(project);
    }
    // The command field takes the keyboard only when this section stands alone; otherwise the Name
    // field has already had its turn.
    edited |= show_tag_options(app, ui, project.tags, tags_only);
  }
  ImGui::End();
  if (edited) {
    w.confirmed_tag_options[project.file_path] = project.tags;  // set by the user: Build Tag Index asks no more
    // Each edit moves the due time: edits at 0, 200 and 400 ms are saved by the first frame from
    // 900 ms on.
    w.settings_save_due = Clock::now() + settle_time;
    // The due time is only checked when a frame runs, so one is requested for when it arrives.
    ui.repaint().request_repaint_after(settle_time);
  }
  if (open) return;
  w.project_settings_open = w.tag_options_open = false;
  app.focus_countdown = 3;
  // Closing does not wait for the edits to settle. One made in this very frame has set the due
  // time above and is saved too; with nothing pending, nothing is written.
  if (w.settings_save_due) {
    w.settings_save_due.reset();
    save_or_report(app);
  }
}

}  // namespace penwright::workspace
