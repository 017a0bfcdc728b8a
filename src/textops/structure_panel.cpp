// The Structure panel: heading and close button, then the error or the tree, whose rows are laid
// out flat and drawn only where in view. The close and a leaf's selection apply after drawing.
#include "textops/structure_panel.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/texts.hpp"
#include "editor/tab.hpp"
#include "icons/buttons.hpp"
#include "textops/textop_state.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::textops {
namespace {

constexpr float min_width = 180;
constexpr float label_size = 12;
constexpr float note_size = 11.5f;

// What the user asked for while the panel was drawn. It is applied after the frame, so neither the
// mode nor the selection changes halfway through drawing.
struct PanelRequests {
  bool close = false;
  std::optional<ByteRange> clicked;
};

// The id is the key under which ImGui keeps a section's open state, for example "node15:2".
// tree_rows and show_tree_node must both build it here, or the layout would look up a different
// state from the one the header uses.
std::string node_id(const StructureNode& node, std::uint32_t depth) { return fmt::format("node{}:{}", node.start, depth); }

// Depths 0 and 1 start open. The stored-state default in tree_rows and the DefaultOpen flag both
// come from here; if they differed, an untouched section would be laid out one way and drawn the
// other.
bool starts_open(std::uint32_t depth) { return depth < 2; }

// A grip along the panel's left edge: dragging it left makes the panel wider.
void resize_grip(StructureCache& cache) {
  // The cursor is saved and put back at the end, so the grip takes no room in the panel's layout.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetWindowPos().x, ImGui::GetWindowPos().y));
  ImGui::PushAllowKeyboardFocus(false);  // the pointer's only: Tab passes it
  ImGui::InvisibleButton("###structure-grip", ImVec2(4, ImGui::GetWindowHeight()));
  ImGui::PopAllowKeyboardFocus();
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  // Moving left gives a negative delta, which widens the panel: 280 with a delta of -10 becomes
  // 290. It does not shrink below min_width.
  if (ImGui::IsItemActive()) cache.width = std::max(min_width, cache.width - ImGui::GetIO().MouseDelta.x);
  ImGui::SetCursorScreenPos(at);
}

// Draws straight into the draw list to choose the size without touching the window's font scale.
// That does not advance the layout, so a Dummy of the same extent reserves the space.
void small_text(const std::string& text, float size, view::Rgba colour) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
  ImGui::GetWindowDrawList()->AddText(font, size, ImGui::GetCursorScreenPos(), view::to_imgui_colour(colour), text.c_str());
  ImGui::Dummy(extent);
}

void tree_rows(StructureCache& cache, const StructureNode& root, bool building, PanelRequests& requests) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  if (!cache.rows_valid) {
    cache.rows = structure_rows(root, [&](const StructureNode& node, std::uint32_t depth) {
      // Reads the open state ImGui itself stores for the header. The id must be computed in the
      // same window and id stack as the TreeNodeEx call, which is why nothing is pushed around the
      // rows.
      return storage->GetInt(ImGui::GetID(node_id(node, depth).c_str()), starts_open(depth) ? 1 : 0) != 0;
    });
    cache.rows_valid = true;
  }
  const float indent = ImGui::GetStyle().IndentSpacing;
  const float left = ImGui::GetCursorPosX();
  std::optional<ByteRange> clicked;
  ImGuiListClipper clipper;
  // The clipper works out the rows in view from one fixed height per row, so a long tree costs
  // only its visible part.
  clipper.Begin(static_cast<int>(cache.rows.size()), ImGui::GetFrameHeightWithSpacing());
  bool toggled = false;
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      const StructureRow& row = cache.rows[at];
      ImGui::SetCursorPosX(left + indent * static_cast<float>(row.depth));
      const bool open = show_tree_node(*row.node, row.depth, clicked);
      // In the flat list a section was laid out open exactly when the next row is deeper. Depth 1
      // followed by 2 means open, 1 followed by 1 closed. The next row is looked up in the full
      // list, so it need not be in view.
      const bool laid_out_open = at + 1 < cache.rows.size() && cache.rows[at + 1].depth > row.depth;
      if (!row.node->children.empty() && open != laid_out_open) toggled = true;
    }
  }
  // The rows of a section that opened or closed are laid out again next frame.
  if (toggled) cache.rows_valid = false;
  // While a build runs the tree belongs to a former text or mode, so its byte ranges may not fit
  // the document and the click is dropped.
  if (!building) requests.clicked = clicked;
}

void content(app::App& app, PanelRequests& requests) {
  StructureCache& cache = app.text_op_dialogs->structure;
  const view::ThemePalette& palette = view::active_palette();
  const bool building = structure_building(cache);
  if (building) small_text("Building\u2026", note_size, palette.weak_text);
  if (const auto* error = std::get_if<std::string>(&cache.content)) {
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(palette.error_text));
    // The message goes through "%s" because it may contain percent signs, which would otherwise be
    // read as format directives.
    ImGui::TextWrapped("%s", error->c_str());
    ImGui::PopStyleColor();
    small_text("The document is unchanged.", note_size, palette.weak_text);
  } else if (const auto* root = std::get_if<StructureNode>(&cache.content)) {
    tree_rows(cache, *root, building, requests);
  }
}

void select_range(app::App& app, ByteRange range) {
  // The history entry comes before the selection changes, so that going back leads to the place
  // the user left.
  app::push_navigation_history(app);
  const auto active = app::active_document_view(app);
  if (!active) return;
  const rope::Rope& text = active->entry.document.text;
  const auto to_char = [&](std::uint64_t byte) {
    // Node ranges are in bytes and selections in characters. In ["é", 1] the number starts at byte
    // 7 but at character 6, as é takes two bytes. The offset is first capped at the length of the
    // text.
    std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(byte, text.len_bytes()));
    return text.byte_to_char(at);
  };
  editor::set_selection(active->view, to_char(range.first), to_char(range.second));
}

}  // namespace

bool show_tree_node(const StructureNode& node, std::uint32_t depth, std::optional<ByteRange>& clicked) {
  const std::string id = node_id(node, depth);
  // Rows with a duplicate key keep the full font size, the others shrink to label_size. The scale
  // is reset to 1 after the row, so the next call again measures the unscaled font.
  const float scale = node.duplicate_key ? 1.0f : label_size / ImGui::GetFontSize();
  std::string label = node.duplicate_key ? fmt::format("{} (duplicate key)", node.label) : node.label;
  if (node.duplicate_key) ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().warning_text));
  ImGui::SetWindowFontScale(scale);
  bool open = false;
  if (!node.children.empty()) {
    // NoTreePushOnOpen suits the flat layout: no TreePop is needed, and the ids of later rows do
    // not depend on which sections above are open.
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (starts_open(depth)) flags |= ImGuiTreeNodeFlags_DefaultOpen;
    open = ImGui::TreeNodeEx(id.c_str(), flags, "%s", label.c_str());
  } else {
    // ImGui takes the id from the part after "###" and does not show it, so leaves with equal
    // labels stay distinct.
    label += "###" + id;
    if (ImGui::Selectable(label.c_str())) clicked = ByteRange{node.start, node.end};
  }
  ImGui::SetWindowFontScale(1.0f);
  if (node.duplicate_key) ImGui::PopStyleColor();
  return open;
}

void draw_structure_panel(app::App& app, brisa::ui::Ui& ui, const StructureFrame& frame) {
  TextOpDialogs& state = *app.text_op_dialogs;
  const app::DocumentEntry* entry = app::active_document(app);
  std::optional<StructureKey> key;
  if (entry && state.structure_mode != StructureMode::Hidden)
    key = StructureKey{entry->document.id, entry->document.revision, state.structure_mode};
  // Called even without a key, so a build that finishes after the panel was hidden is still
  // collected and its thread joined.
  update_structure(state.structure, key, entry ? &entry->document.text : nullptr);
  if (!key) return;

  PanelRequests requests;
  // The body refers to locals of this function, so `frame` has to run it before returning.
  frame(state.structure.width, [&] {
    resize_grip(state.structure);
    app::section_heading(state.structure_mode == StructureMode::Json ? "JSON Structure" : "XML Structure");
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 22));
    icons::panel_close_button(ui, requests.close);
    ImGui::Separator();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    if (ImGui::BeginChild("###structure-tree", ImVec2(std::max(64.0f, room.x), std::max(64.0f, room.y)), false))
      content(app, requests);
    // ImGui requires EndChild whatever BeginChild returned, so it stands outside the condition.
    ImGui::EndChild();
  });

  if (requests.close) state.structure_mode = StructureMode::Hidden;
  if (requests.clicked) select_range(app, *requests.clicked);
}

}  // namespace penwright::textops
