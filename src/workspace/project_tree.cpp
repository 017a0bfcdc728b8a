// The project tree's nodes and rows, drawn every frame; folder nodes show what their listing job sent.
#include "workspace/project_tree.hpp"

#include <string>

#include <brisa-ui/font_install.hpp>
#include <fmt/format.h>
#include <brisa-ui/ui.hpp>
#include <imgui.h>

#include "doc/utf8_text.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"
#include "workspace/count_text.hpp"
#include "workspace/name_filter.hpp"
#include "workspace/project_files.hpp"

namespace penwright::workspace {
namespace {

// The last name of a path as text, for display.
std::string last_name(std::string_view path) { return doc::lossy_utf8(last_path_name(path)); }

// An id from bytes that may be empty (Dear ImGui reads a null start as a terminated string).
void push_id(std::string_view bytes) {
  const char* begin = bytes.empty() ? "" : bytes.data();
  // The length is given explicitly, so the bytes need no terminator. Each call leaves one id on
  // the stack for the caller to pop.
  ImGui::PushID(begin, begin + bytes.size());
}

// Records the last item for the accessibility tree and the pointer.
void describe(brisa::ui::Ui& ui, ImGuiID id, std::string role, std::string_view label, std::string value) {
  // The rectangle is that of the item submitted last, so a call belongs directly after its item,
  // before another one is submitted.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.note_last_item();
  ui.describe({id, std::move(role), std::string(label), std::move(value), true,
               {min.x, min.y, max.x, max.y}});
}

void weak_line(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().weak_text));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

// A file row "   {text}".
bool file_row(brisa::ui::Ui& ui, std::string_view text, std::string& label) {
  // The caller owns the buffer, so a loop over many rows can reuse its storage. The indent is only
  // drawn: the row is described by the bare text.
  label.assign("   ");
  label += text;
  return plain_row(ui, label, text, "tree-item");
}

void show_file(brisa::ui::Ui& ui, const Project& project, const Member::File& file, std::string_view filter,
               std::optional<fs::path>& open) {
  // The filter sees the last name only, so a match in a parent folder's name does not keep the
  // file. The id below takes the whole path, which keeps a/notes.txt and b/notes.txt apart.
  const std::string name = last_name(file.path);
  if (!name_matches_filter(filter, name)) return;
  std::string label;
  ImGui::PushID("file");
  push_id(file.path);
  if (file_row(ui, name, label)) open = fs::path(resolve_member_path(project, file.path));
  ImGui::PopID();
  ImGui::PopID();
}

void show_group_node_members(brisa::ui::Ui& ui, const Project& project, const std::vector<Member>& members,
                             std::string_view filter, std::optional<fs::path>& open, int depth,
                             ProjectTreeCache& cache) {
  // This closes the recursion: a nested group comes back through show_member_tree one level
  // deeper.
  for (const Member& member : members) show_member_tree(ui, project, member, filter, open, depth + 1, cache);
}

void show_group(brisa::ui::Ui& ui, const Project& project, const Member::Group& group, std::string_view filter,
                std::optional<fs::path>& open, int depth, ProjectTreeCache& cache) {
  ImGui::PushID("grp");
  push_id(group.name);
  ImGui::PushID(depth);
  // Taken before TreeNodeEx, which hashes "node" on the same id stack; an open node then pushes
  // its own id, and the same call would give another value.
  const ImGuiID id = ImGui::GetID("node");
  const bool is_open = ImGui::TreeNodeEx("node", ImGuiTreeNodeFlags_DefaultOpen, "%s", group.name.c_str());
  describe(ui, id, "tree-node", group.name, is_open ? "open" : "closed");
  if (is_open) {
    show_group_node_members(ui, project, group.members, filter, open, depth, cache);
    ImGui::TreePop();
  }
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
}

// The rows the folder's listing job sent, those in view only; "   listing…" until the first.
void show_folder_node_files(brisa::ui::Ui& ui, const Project& project, const Member::Folder& folder,
                            std::string_view filter, std::optional<fs::path>& open, ProjectTreeCache& cache,
                            std::uint32_t id) {
  auto it = cache.nodes.find(id);
  // The id covers the folder's path, filter, recursion and depth but not the project folder, so a
  // cached node is also checked by its key and replaced when it lists something else.
  if (it == cache.nodes.end() || !lists(it->second.key, project, folder))
    it = cache.nodes.insert_or_assign(id, start_folder_node(project, folder, cache.repaint)).first;
  FolderNodeListing& node = it->second;
  // The stamp keeps the node through the next pass's sweep in show_member_tree.
  node.pass = ui.pass();
  update_folder_node(node, filter);
  if (!node.listing) {
    weak_line("   listing\u2026");
    return;
  }
  const std::vector<ListedRow>& rows = node.listing->rows;
  std::string label;
  ImGuiListClipper clipper;
  // The clipper works out the visible range from one fixed height, so each row must stay a single
  // text line plus the item spacing.
  clipper.Begin(static_cast<int>(node.shown.size()), ImGui::GetTextLineHeightWithSpacing());
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      // shown holds indices into rows. With rows 4 and 9 left by the filter, positions 0 and 1 get
      // the ids 4 and 9, so a row keeps its id when the filter changes.
      const std::uint32_t index = node.shown[static_cast<std::size_t>(i)];
      ImGui::PushID(static_cast<int>(index));
      if (file_row(ui, rows[index].text, label)) open = fs::path(rows[index].path);
      ImGui::PopID();
    }
  }
  // The filter sees only the rows listed: say that there are more.
  if (node.listing->files > rows.size()) {
    const std::string more = fmt::format("first {} of {} files shown", count_text(rows.size()), count_text(node.listing->files));
    const ImGuiID more_id = ImGui::GetID("##more-files");
    weak_line("   " + more);
    describe(ui, more_id, "text", more, "");
  }
}

// "{}/" with the path as written; "." is the project folder's own name.
std::string folder_title(const Project& project, const Member::Folder& folder) {
  const std::string label = folder.path == "." ? last_name(project.project_folder.native()) : doc::lossy_utf8(folder.path);
  return label + "/";
}

void show_folder(brisa::ui::Ui& ui, const Project& project, const Member::Folder& folder, std::string_view filter,
                 std::optional<fs::path>& open, int depth, ProjectTreeCache& cache) {
  const std::string title = folder_title(project, folder);
  ImGui::PushID("dir");
  push_id(folder.path);
  // Pushed ahead of the filter text so that a folder without a filter and one with an empty filter
  // get different ids.
  ImGui::PushID(folder.filter ? 1 : 0);
  push_id(folder.filter ? std::string_view(*folder.filter) : std::string_view());
  ImGui::PushID(folder.recursive ? 1 : 0);
  ImGui::PushID(depth);
  const ImGuiID id = ImGui::GetID("node");
  // Folders directly in the project start open; one inside a group starts closed, and its listing
  // starts only once it is opened.
  const bool is_open = ImGui::TreeNodeEx("node", depth == 0 ? ImGuiTreeNodeFlags_DefaultOpen : 0, "%s", title.c_str());
  describe(ui, id, "tree-node", title, is_open ? "open" : "closed");
  if (is_open) {
    show_folder_node_files(ui, project, folder, filter, open, cache, id);
    ImGui::TreePop();
  } else {
    // Closing drops the cached node, so opening the folder again starts a new listing.
    cache.nodes.erase(id);
  }
  // One pop for each of the six pushes above; an id part added there needs this count raised.
  for (int i = 0; i < 6; ++i) ImGui::PopID();
}

}  // namespace

bool plain_row(brisa::ui::Ui& ui, std::string_view label, std::string_view name, const char* role) {
  // Read before the Selectable moves the cursor, so that the text lands on the row.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The id is the same text for every row, so callers push something distinct first.
  const ImGuiID id = ImGui::GetID("##file-row");
  const bool clicked = ImGui::Selectable("##file-row");
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), label.data(), label.data() + label.size());
  brisa::ui::note_missing_glyphs(label);
  describe(ui, id, role, name, "");
  return clicked;
}

void show_member_tree(brisa::ui::Ui& ui, const Project& project, const Member& member, std::string_view lowered_filter,
                      std::optional<fs::path>& open, int depth, ProjectTreeCache& cache) {
  if (cache.pass != ui.pass()) {
    // Runs once per pass, before any node is drawn, and drops nodes whose folders are no longer
    // drawn. A node stamped 7 stays in pass 8 (7 + 1 is not below 8) and goes in pass 9.
    std::erase_if(cache.nodes, [&](const auto& entry) { return entry.second.pass + 1 < ui.pass(); });
    cache.pass = ui.pass();
  }
  // Whatever is neither a file nor a group reaches std::get for a folder, which throws on another
  // kind, so a new kind needs its own branch.
  if (const auto* file = std::get_if<Member::File>(&member.kind))
    show_file(ui, project, *file, lowered_filter, open);
  else if (const auto* group = std::get_if<Member::Group>(&member.kind))
    show_group(ui, project, *group, lowered_filter, open, depth, cache);
  else
    show_folder(ui, project, std::get<Member::Folder>(member.kind), lowered_filter, open, depth, cache);
}

}  // namespace penwright::workspace
