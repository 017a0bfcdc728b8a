// The insert windows: each body returns the text chosen in the frame, inserted after the window.
#include "extras/insert_windows.hpp"

#include <brisa-ui/font_install.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "doc/history.hpp"
#include "doc/utf8_text.hpp"
#include "editor/tab.hpp"
#include "editor/typing.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "extras/insert_texts.hpp"
#include "view/fonts_ui.hpp"

namespace penwright::extras {

namespace {

// Rounds rather than truncates, so a channel divided by 255 comes back unchanged: 51 becomes about
// 0.2 and then 51 again. The clamp keeps the result within a byte.
std::uint8_t to_byte(float channel) { return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255)); }

// Works on the colour kept in the state, so a pick lasts from frame to frame until the window
// closes.
std::optional<std::string> insert_color_body(Rgb& colour, bool focus, bool enter, brisa::ui::Ui& ui) {
  float channels[3] = {colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f};
  // The colour is written only when the picker reports a change.
  if (ImGui::ColorPicker3("##colour", channels, ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_InputRGB))
    colour = {to_byte(channels[0]), to_byte(channels[1]), to_byte(channels[2])};
  // Made after the picker has run, so the text shown and inserted matches this frame's colour.
  const std::string hex = colour_hex(colour);
  ImGui::PushFont(view::fonts::monospace());
  ImGui::TextUnformatted(hex.c_str());
  ImGui::PopFont();
  std::optional<std::string> chosen;
  // The keyboard goes to the first insert button, not to the picker, so Enter can insert at once.
  if (focus) app::take_keyboard_here(ui);
  if (item_pressed(ImGui::Button("Insert #RRGGBB"), enter)) chosen = hex;
  ImGui::SameLine();
  if (item_pressed(ImGui::Button("Insert rgb()"), enter)) chosen = colour_rgb(colour);
  return chosen;
}

std::optional<std::string> ascii_table_body(bool focus, bool enter, brisa::ui::Ui& ui) {
  std::optional<std::string> chosen;
  // The table is begun only inside a visible child. EndTable belongs to a table that did begin,
  // while EndChild below is owed in either case.
  if (ImGui::BeginChild("##ascii-scroll", ImVec2(0, 0), false, ImGuiWindowFlags_NavFlattened) &&
      ImGui::BeginTable("ascii", 4)) {
    ImGui::PushFont(view::fonts::monospace());
    for (unsigned code = 0; code < ascii_codes; ++code) {
      // Moves to the next cell and wraps after the fourth column, so the codes run from left to
      // right: 0 to 3 in the first row, 4 to 7 in the second.
      ImGui::TableNextColumn();
      ImGui::PushID(static_cast<int>(code));
      if (focus && code == 0) app::take_keyboard_here(ui);
      const std::string label = ascii_cell_label(code);
      // The control pictures and Latin-1 letters come from a system face where the font has none.
      brisa::ui::note_missing_glyphs(label);
      // The label shows a picture for a control code, but the text chosen is the control itself:
      // the cell for code 10 inserts a line feed.
      if (item_pressed(ImGui::Selectable(label.c_str()), enter)) chosen = ascii_cell_text(code);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Insert this character");
      ImGui::PopID();
    }
    ImGui::PopFont();
    ImGui::EndTable();
  }
  ImGui::EndChild();
  return chosen;
}

// A view is enough for the result, as the snippets are static and outlive the frame.
std::optional<std::string_view> tag_list_body(bool focus, bool enter, brisa::ui::Ui& ui) {
  std::optional<std::string_view> chosen;
  if (ImGui::BeginChild("##tag-scroll", ImVec2(0, 0), false, ImGuiWindowFlags_NavFlattened)) {
    for (const TagSnippet& tag : tag_snippets()) {
      if (focus && &tag == &tag_snippets().front()) app::take_keyboard_here(ui);
      // Selectable needs a null-terminated string, which a view does not promise, hence the copy.
      if (item_pressed(ImGui::Selectable(std::string(tag.label).c_str()), enter)) chosen = tag.snippet;
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", snippet_without_mark(tag.snippet).c_str());
    }
  }
  ImGui::EndChild();
  return chosen;
}

// Does nothing without an active document view. It inserts at the carets of the view, while a tag
// snippet goes around the primary selection only.
void insert_at_carets(app::App& app, std::string_view text) {
  if (const auto active = app::active_document_view(app))
    editor::insert_text_at_carets(active->entry.document, active->view, text, doc::TransactionKind::Standalone);
}

}  // namespace

void open_insert_color_window(app::App& app) {
  // The colour's presence is what makes the window open.
  app.extras->insert_color = insert_color_start;
  app.extras->insert_color_focus = true;
}

bool wrap_primary_selection(app::App& app, std::string_view snippet) {
  const auto active = app::active_document_view(app);
  if (!active) return false;
  doc::Document& document = active->entry.document;
  const doc::Selection selection = editor::primary_selection(active->view);
  const SnippetParts parts = split_snippet(snippet);
  // Copied before the replacement, since the range's text is needed for the new text and again for
  // placing the caret.
  const std::string selected = doc::text_of_range(document, selection.start(), selection.end());
  // Tag and selection go in as one replacement of the whole range. With nothing selected, the two
  // halves of the snippet simply meet at the caret.
  std::vector<std::string> texts{std::string(parts.before) + selected + std::string(parts.after)};
  document.group_closed = true;
  if (!doc::replace_ranges(document, doc::TransactionKind::Standalone, {{selection.start(), selection.end()}},
                           std::move(texts)))
    return false;
  // Positions count characters, not bytes, hence count_chars. Wrapping "abc" at 10 in "<p>|</p>"
  // gives 10 + 3 + 3 = 16, just before the closing tag; an empty selection leaves the caret
  // between the tags.
  const std::uint64_t caret = selection.start() + doc::count_chars(parts.before) + doc::count_chars(selected);
  editor::set_selection(active->view, caret, caret);
  return true;
}

void show_insert_color_window(app::App& app, brisa::ui::Ui& ui) {
  ExtrasState& state = *app.extras;
  if (!state.insert_color) return;
  bool open = true;
  std::optional<std::string> chosen;
  if (begin_extras_window(ExtrasWindow::InsertColor, &open)) {
    app::describe_floating_window(ui, extras_window_options(ExtrasWindow::InsertColor).title);
    const app::WindowKey key = app::window_key();
    // The focus request is taken and cleared only when the body is drawn, so it is not lost in a
    // frame that skips it.
    chosen = insert_color_body(*state.insert_color, std::exchange(state.insert_color_focus, false),
                               key == app::WindowKey::enter, ui);
  }
  ImGui::End();
  // The insert runs after the window has ended and before the focus returns to the editor. Closing
  // without a choice changes no text.
  if (chosen) insert_at_carets(app, *chosen);
  if (chosen || !open) {
    state.insert_color.reset();
    app::focus_active_editor(app, ui);
  }
}

void show_ascii_table_window(app::App& app, brisa::ui::Ui& ui) {
  std::optional<std::string> chosen;
  // The callback leaves its choice in the local variable, so the document is changed only after
  // show_toggled_window has returned. If the body is not drawn, nothing is chosen.
  show_toggled_window(app, ui, ExtrasWindow::AsciiTable, app.extras->ascii_table,
                      [&](bool focus, bool enter) { chosen = ascii_table_body(focus, enter, ui); });
  if (!chosen) return;
  insert_at_carets(app, *chosen);
  app::focus_active_editor(app, ui);  // the text typed next follows the insert
}

void show_tag_list_window(app::App& app, brisa::ui::Ui& ui) {
  std::optional<std::string_view> chosen;
  show_toggled_window(app, ui, ExtrasWindow::TagList, app.extras->tag_list,
                      [&](bool focus, bool enter) { chosen = tag_list_body(focus, enter, ui); });
  if (!chosen) return;
  // The result is not needed: the editor gets the focus back whether or not the text changed.
  wrap_primary_selection(app, *chosen);
  app::focus_active_editor(app, ui);
}

}  // namespace penwright::extras
