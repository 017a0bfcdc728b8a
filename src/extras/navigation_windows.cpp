// The navigation windows: each body returns what was asked in the frame, carried out after it.
#include "extras/navigation_windows.hpp"

#include <fmt/format.h>
#include <brisa-ui/font_install.hpp>
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "doc/columns.hpp"
#include "doc/line_lists.hpp"
#include "editor/tab.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"
#include "settings/widgets_ui.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::extras {

namespace {

constexpr int kNumberChars = 64;

// The number stays text while it is edited, so a half-typed or wrong entry keeps its characters
// until the window is confirmed and checked.
bool number_field(const char* id, float width, std::string& text) {
  return settings::string_field(id, "", width, text, kNumberChars);
}

// Edits the entry's four strings in place, and confirm_select_range later reads them from the same
// entry. EndTable may be called only after BeginTable returned true, hence the early return.
void select_range_body(RangeEntry& entry, bool focus, brisa::ui::Ui& ui) {
  if (!ImGui::BeginTable("range", 3, ImGuiTableFlags_SizingFixedFit)) return;
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(1);
  ImGui::TextUnformatted("Line");
  ImGui::TableSetColumnIndex(2);
  ImGui::TextUnformatted("Column");
  const auto pair_row = [&](const char* label, std::string& line, std::string& column, bool first) {
    // Both rows use the ids ##line and ##column. The label pushed here keeps From's fields
    // distinct from To's; without it the two rows would share ids and ImGui would confuse their
    // fields.
    ImGui::PushID(label);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::TableSetColumnIndex(1);
    // Stands directly before the From line field so that this field gets the keyboard; the To row
    // passes false and leaves it there.
    if (first) app::take_keyboard_here(ui);
    number_field("##line", 70, line);
    ImGui::TableSetColumnIndex(2);
    number_field("##column", 70, column);
    ImGui::PopID();
  };
  pair_row("From", entry.from_line, entry.from_column, focus);
  pair_row("To", entry.to_line, entry.to_column, false);
  ImGui::EndTable();
}

// What one frame asked of the list, held back so that the document does not change while its rows
// are drawn. Lines are zero-based, and a later row's request replaces an earlier one of the same
// kind.
struct BookmarkRequests {
  std::optional<std::pair<std::uint64_t, std::string>> rename;
  std::optional<std::uint64_t> remove;
  std::optional<std::uint64_t> go;
};

// A frameless button in the accent colour.
bool link(const char* label) {
  // Two colours and one style variable are pushed, and the pops below must match those counts, or
  // the style leaks into later widgets.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().accent));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  const bool clicked = ImGui::Button(label);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  return clicked;
}

// Draws the rows and records requests without touching the document; apply_bookmark_requests does
// the changes.
BookmarkRequests bookmarks_body(const std::vector<doc::BookmarkRow>& rows, bool focus, bool enter, brisa::ui::Ui& ui) {
  BookmarkRequests requests;
  if (rows.empty()) {
    settings::muted_text("No bookmarks in this document. Toggle one with Ctrl+D.");
    return requests;
  }
  if (!ImGui::BeginTable("bm", 4, ImGuiTableFlags_SizingFixedFit)) return requests;
  for (const doc::BookmarkRow& row : rows) {
    // The id comes from the bookmarked line rather than the row's position, so removing a bookmark
    // higher up does not shift the ids of the rows below it.
    ImGui::PushID(static_cast<int>(row.line));
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // Comparing addresses finds the first row, which works because the loop takes rows by
    // reference.
    if (focus && &row == &rows.front()) app::take_keyboard_here(ui);
    if (item_pressed(link(fmt::format("Line {}", row.line + 1).c_str()), enter)) requests.go = row.line;
    ImGui::TableSetColumnIndex(1);
    // The field edits a copy, since the rows are const; a changed name reaches the document only
    // through the rename request.
    std::string name = row.label;
    if (settings::string_field("##name", "name", 120, name)) requests.rename.emplace(row.line, std::move(name));
    ImGui::TableSetColumnIndex(2);
    ImGui::PushFont(view::fonts::monospace());
    ImGui::AlignTextToFramePadding();
    brisa::ui::note_missing_glyphs(row.text);
    ImGui::TextUnformatted(row.text.data(), row.text.data() + row.text.size());
    ImGui::PopFont();
    ImGui::TableSetColumnIndex(3);
    if (item_pressed(ImGui::SmallButton("Delete"), enter)) requests.remove = row.line;
    ImGui::PopID();
  }
  ImGui::EndTable();
  return requests;
}

// Rename runs before remove, so if both name the same line in one frame the bookmark and its new
// name both go. An emptied name erases the entry instead of storing an empty string.
void apply_bookmark_requests(app::App& app, brisa::ui::Ui& ui, doc::Document& document, BookmarkRequests requests) {
  if (requests.rename) {
    auto& [line, name] = *requests.rename;
    if (name.empty())
      document.bookmark_names.erase(line);
    else
      document.bookmark_names[line] = std::move(name);
  }
  if (requests.remove) {
    document.bookmarks.erase(*requests.remove);
    // The name goes with the bookmark; left behind, it would still be stored for that line when a
    // new bookmark is set there.
    document.bookmark_names.erase(*requests.remove);
  }
  if (requests.go) {
    app::go_to_line_column(app, *requests.go + 1, 1);
    app::focus_active_editor(app, ui);
  }
}

}  // namespace

// From and To start out equal. Calling this while the window is open replaces whatever was typed.
void open_select_range_window(app::App& app) {
  std::string line = "1", column = "1";
  if (const auto active = app::active_document_view(app)) {
    const doc::Document& document = active->entry.document;
    const std::uint64_t caret = editor::primary_selection(active->view).head;
    line = std::to_string(doc::char_to_line(document, caret) + 1);
    column = std::to_string(doc::grapheme_column(document, caret));
  }
  app.extras->select_range = RangeEntry{line, column, line, column};
  app.extras->select_range_focus = true;
}

// The field is filled from the preference, so with no column guide set it starts as "80". Text
// typed in a window already open is replaced.
void open_column_marker_window(app::App& app) {
  app.extras->column_marker = std::to_string(app.settings->prefs.appearance.column_guide.value_or(80));
  app.extras->column_marker_focus = true;
}

// Needs an open entry, which it dereferences unchecked. The text is checked first on its own, then
// against the active document; failing either check leaves the entry in place, so the window stays
// open for correction. Without a document the window just closes.
void confirm_select_range(app::App& app, brisa::ui::Ui& ui) {
  ExtrasState& state = *app.extras;
  const auto range = checked_range_entry(*state.select_range);
  if (!range) return app::problem(app, range.error());
  const auto active = app::active_document_view(app);
  if (!active) {
    state.select_range.reset();
    return;
  }
  const auto chars = range_chars(active->entry.document, *range);
  if (!chars) return app::problem(app, chars.error());
  editor::set_selection(active->view, chars->anchor, chars->head);
  state.select_range.reset();
  app::focus_active_editor(app, ui);
}

void show_select_range_window(app::App& app, brisa::ui::Ui& ui) {
  ExtrasState& state = *app.extras;
  if (!state.select_range) return;
  bool open = true, confirmed = false;
  if (begin_extras_window(ExtrasWindow::SelectRange, &open)) {
    app::describe_floating_window(ui, extras_window_options(ExtrasWindow::SelectRange).title);
    const app::WindowKey key = app::window_key();
    // The focus flag is used up only when the body is drawn; otherwise it waits for a later frame.
    select_range_body(*state.select_range, std::exchange(state.select_range_focus, false), ui);
    confirmed = ImGui::Button("Select") || key == app::WindowKey::enter;
  }
  // End is called even when the body was skipped, as ImGui requires for every window begun.
  ImGui::End();
  // Closing is looked at before confirming, so if both come in one frame the typed range is
  // dropped.
  if (!open) {
    state.select_range.reset();
    return app::focus_active_editor(app, ui);
  }
  if (!confirmed) return;
  confirm_select_range(app, ui);
  // Enter left the field; a refused entry gives From line the keyboard again, its text selected.
  if (state.select_range) state.select_range_focus = true;
}

void show_column_marker_window(app::App& app, brisa::ui::Ui& ui) {
  ExtrasState& state = *app.extras;
  if (!state.column_marker) return;
  bool open = true, confirmed = false;
  if (begin_extras_window(ExtrasWindow::SetColumnMarker, &open)) {
    app::describe_floating_window(ui, extras_window_options(ExtrasWindow::SetColumnMarker).title);
    const app::WindowKey key = app::window_key();
    // This range is only a label; checked_column_guide decides which values are accepted.
    ImGui::TextUnformatted("Column (1\u20131000)");
    keep_keyboard_in_next_field(std::exchange(state.column_marker_focus, false), ui);
    number_field("##column", 100, *state.column_marker);
    ImGui::SameLine();
    confirmed = ImGui::Button("Set") || key == app::WindowKey::enter;
  }
  ImGui::End();
  if (!open) {
    state.column_marker.reset();
    return app::focus_active_editor(app, ui);
  }
  if (!confirmed) return;
  const auto column = checked_column_guide(*state.column_marker);
  if (!column) {
    // Enter left the field: it takes the keyboard back with its text selected, keys typed meanwhile kept.
    state.column_marker_focus = true;
    return app::problem(app, column.error());
  }
  // The guide is a setting, not part of a document, so this works with no document open. A refused
  // entry never gets this far, and the old guide stays.
  settings::set_column_guide(*app.settings, *column);
  state.column_marker.reset();
  app::focus_active_editor(app, ui);
}

// The active document is looked up once, so the rows and the requests made from them concern the
// same one. While the window is closed the requests stay empty and applying them changes nothing.
void show_bookmarks_window(app::App& app, brisa::ui::Ui& ui) {
  const auto active = app::active_document_view(app);
  BookmarkRequests requests;
  show_toggled_window(app, ui, ExtrasWindow::Bookmarks, app.extras->bookmarks, [&](bool focus, bool enter) {
    // The rows are built afresh for each drawn frame and are gone before the requests change the
    // document. Without a document the list is empty and the body shows its hint.
    const std::vector<doc::BookmarkRow> rows = active ? doc::bookmark_rows(active->entry.document) : std::vector<doc::BookmarkRow>();
    requests = bookmarks_body(rows, focus, enter, ui);
  });
  if (active) apply_bookmark_requests(app, ui, active->entry.document, std::move(requests));
}

}  // namespace penwright::extras
