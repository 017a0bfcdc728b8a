// The Settings window's content: the page list and the five pages.
#include "settings/settings_window.hpp"

#include <brisa-ui/ui.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/texts.hpp"
#include "icons/icon_image.hpp"
#include "settings/choice_rows.hpp"
#include "settings/option_lists.hpp"
#include "settings/widgets_ui.hpp"
#include "settings/window_model.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::settings {
namespace {

constexpr float page_list_width = 170;
constexpr float page_row_width = 154;
constexpr float page_icon_size = 16;

// A combo box whose open list is drawn by `rows`.
template <class Rows>
void combo(brisa::ui::Ui& ui, const char* label, std::string_view shown, Rows&& rows) {
  if (begin_combo(ui, label, std::string(shown))) {
    rows();
    ImGui::EndCombo();
  }
}

void appearance_page(brisa::ui::Ui& ui, Appearance& a) {
  combo(ui, "Theme", theme_label(a.theme), [&] { choice_rows(ui, theme_choices(), a.theme); });
  // The slider would leave an untouched value outside its range alone.
  a.font_size = clamp_font_size(a.font_size);
  ImGui::SliderFloat("Editor font size", &a.font_size, font_size_min, font_size_max, "%.1f");
  describe_item(ui, "slider", "Editor font size", std::to_string(a.font_size));
  check_box(ui, "Line numbers", a.line_numbers);
  check_box(ui, "Highlight the current line", a.highlight_current_line);
  check_box(ui, "Show spaces and tabs", a.whitespace);
  check_box(ui, "Show line endings", a.line_endings);
  check_box(ui, "Syntax highlighting", a.syntax_highlighting);
  check_box(ui, "Wrap long lines", a.word_wrap);
  check_box(ui, "Fold markers in the gutter", a.folding);
  check_box(ui, "Toolbar", a.show_toolbar);
  check_box(ui, "Status bar", a.show_status_bar);
  column_marker_row(ui, a.column_guide);
}

void editing_page(brisa::ui::Ui& ui, Editor& e, bool& shortcuts_request) {
  int tab = static_cast<int>(clamp_tab_width(e.tab_width));
  ImGui::SliderInt("Tab width", &tab, static_cast<int>(tab_width_min), static_cast<int>(tab_width_max));
  describe_item(ui, "slider", "Tab width", std::to_string(tab));
  e.tab_width = clamp_tab_width(static_cast<std::size_t>(tab));
  check_box(ui, "Insert spaces for Tab", e.insert_spaces);
  check_box(ui, "Keep indentation on new lines", e.auto_indent);
  check_box(ui, "Home goes to the first non-blank character first", e.home_first_nonblank);
  check_box(ui, "Group typing into one undo step", e.grouped_undo);
  ImGui::Dummy(ImVec2(0, 8));
  if (ImGui::Button("Keyboard Shortcuts…")) shortcuts_request = true;
  describe_item(ui, "button", "Keyboard Shortcuts…", "");
  word_chars_row(ui, e.word_chars);
}

// "Reopen files from the last session" edits the key where the record keeps it, in `session`.
void files_page(brisa::ui::Ui& ui, Files& f, Session& session) {
  encoding_combo(ui, "Fallback encoding for opening", f.fallback_encoding);
  encoding_combo(ui, "Encoding for new documents", f.new_document_encoding);
  combo(ui, "Default line ending", f.default_line_ending,
        [&] { choice_rows(ui, line_ending_choices(), f.default_line_ending); });
  combo(ui, "When a file changes on disk", external_change_label(f.external_change),
        [&] { choice_rows(ui, external_change_choices(), f.external_change); });
  combo(ui, "When the last tab closes", last_tab_closed_label(f.last_tab_closed),
        [&] { choice_rows(ui, last_tab_closed_choices(), f.last_tab_closed); });
  check_box(ui, "Trim trailing whitespace on save", f.trim_trailing_whitespace);
  check_box(ui, "Keep a backup when saving", f.backups);
  // Read after its check box, so ticking it enables the row in the same frame.
  backup_row(ui, f.backups, f.backup_suffix, f.backup_keep);
  const std::uint64_t kb_min = large_file_kb_min, kb_max = large_file_kb_max;
  ImGui::DragScalar("##large-file-kb", ImGuiDataType_U64, &f.large_file_kb, 16, &kb_min, &kb_max,
                    "Large-file threshold: %llu KB", ImGuiSliderFlags_AlwaysClamp);
  describe_item(ui, "drag", "Large-file threshold", std::to_string(f.large_file_kb));
  check_box(ui, "Reopen files from the last session", session.restore_open_files);
  const std::uint64_t secs_min = 0, secs_max = recovery_secs_max;
  ImGui::DragScalar("##recovery-secs", ImGuiDataType_U64, &f.recovery_secs, 1, &secs_min, &secs_max,
                    "Recovery files every %llu s (0 = off)", ImGuiSliderFlags_AlwaysClamp);
  describe_item(ui, "drag", "Recovery files every", std::to_string(f.recovery_secs));
}

void search_page(brisa::ui::Ui& ui, Search& s) {
  combo(ui, "Expression syntax", s.dialect, [&] { choice_rows(ui, dialect_text_choices(), s.dialect); });
  check_box(ui, "Match case", s.match_case);
  check_box(ui, "Whole word", s.whole_word);
  check_box(ui, "Wrap around", s.wrap);
  escape_char_row(ui, s.escape_char);
}

}  // namespace

void settings_window_contents(brisa::ui::Ui& ui, std::size_t& page, Prefs& working, bool& shortcuts_request) {
  const float height = ImGui::GetContentRegionAvail().y;
  // Flattened: Tab goes from the page list on through the page's controls, as the drawing order goes,
  // and a field it reaches takes the typing; as two panes, Tab went round one of them and a field
  // entered by Enter was highlighted without taking text.
  ImGui::BeginChild("settings-page-list", ImVec2(page_list_width, height), false, ImGuiWindowFlags_NavFlattened);
  settings_page_list(ui, page);
  ImGui::EndChild();
  ImGui::SameLine();
  // A smaller window, or a row wider than the page, scrolls the page instead of cutting it.
  ImGui::BeginChild("settings-page", ImVec2(0, height), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NavFlattened);
  draw_settings_page(ui, page, working, shortcuts_request);
  ImGui::EndChild();
}

void settings_page_list(brisa::ui::Ui& ui, std::size_t& page) {
  const view::ThemePalette& palette = view::active_palette();
  muted_text("SETTINGS", view::fonts::caption_strong());
  ImGui::Dummy(ImVec2(0, 4));
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < settings_pages.size(); ++i) {
    const SettingsPage& p = settings_pages[i];
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 size(page_row_width, page_icon_size + 2 * padding.y);
    if (ImGui::InvisibleButton("page", size)) clicked = i;
    const bool selected = page == i;
    describe_item(ui, "tab", p.title, selected ? "selected" : "");
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    if (selected) draw->AddRectFilled(min, max, view::to_imgui_colour(palette.selection_fill), palette.widget_radius);
    const icons::IconImage image = icons::icon_image(p.icon, page_icon_size);
    const brisa::ui::Texture& texture = ui.images().load(image.uri, image.png);
    const ImVec2 icon_min(min.x + padding.x, min.y + padding.y);
    if (texture.id != nullptr)
      draw->AddImage(texture.id, icon_min, ImVec2(icon_min.x + page_icon_size, icon_min.y + page_icon_size),
                     ImVec2(0, 0), ImVec2(1, 1), selected ? IM_COL32_WHITE : IM_COL32(0xAA, 0xAA, 0xAA, 0xAA));
    const float text_y = min.y + (size.y - ImGui::GetTextLineHeight()) / 2;
    const std::string title(p.title);
    draw->AddText(ImVec2(icon_min.x + page_icon_size + padding.x, text_y),
                  selected ? view::to_imgui_colour(palette.text) : ImGui::GetColorU32(ImGuiCol_Text), title.c_str());
    // A row drawn by hand: the toolkit's frame round whichever control holds the keyboard.
    ImGui::RenderNavHighlight(ImRect(min, max), ImGui::GetItemID());
    ImGui::PopID();
  }
  // After every row, so that one frame never shows two rows selected; the next frame shows the page.
  if (clicked) {
    page = *clicked;
    ui.repaint().request_repaint();
  }
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::PushTextWrapPos(0);
  muted_text(settings_note, view::fonts::caption());
  ImGui::PopTextWrapPos();
}

void draw_settings_page(brisa::ui::Ui& ui, std::size_t page, Prefs& working, bool& shortcuts_request) {
  if (page >= settings_pages.size()) page = 0;
  const SettingsPage& p = settings_pages[page];
  app::section_heading(p.title);
  if (!p.description.empty()) muted_text(p.description);
  ImGui::Dummy(ImVec2(0, 12));
  switch (page) {
    case 0: appearance_page(ui, working.appearance); break;
    case 1: editing_page(ui, working.editor, shortcuts_request); break;
    case 2: files_page(ui, working.files, working.session); break;
    case 3: search_page(ui, working.search); break;
    default: services_page(ui, working.services); break;
  }
}

}  // namespace penwright::settings
