// Drawing the find bar's two rows with Dear ImGui, and carrying out what they asked for.
#include "find/find_bar.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <brisa-keymap/keys.hpp>
#include <brisa-ui/string_field.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_ops.hpp"
#include "find/find_state.hpp"
#include "icons/buttons.hpp"
#include "settings/store.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::find {
namespace {

constexpr float margin = 6;
constexpr float field_width = 260;
constexpr float glyph_size = 22;

const char* const dialect_names[] = {"Literal", "Caret regex", "Unix regex", "Perl regex"};

const char* template_hint(search::Dialect dialect) {
  switch (dialect) {
    case search::Dialect::Caret: return "^1–^9 captures, plus the literal ^ sequences";
    case search::Dialect::Unix: return "\\1–\\9 captures";
    case search::Dialect::Perl: return "$1, ${1}, ${name}, $$";
    case search::Dialect::Literal: break;
  }
  return "^s selection, ^c clipboard, ^p line break, ^t tab, ^^ caret";
}

float row_height() { return std::max(glyph_size, ImGui::GetFrameHeight()); }

// A single-line field bound to `text`; true when Enter was pressed in it.
bool text_field(const char* id, const char* hint, std::string& text, ImGuiInputTextFlags flags, bool& changed) {
  ImGui::SetNextItemWidth(field_width);
  const bool entered = ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1,
                                                flags | ImGuiInputTextFlags_CallbackResize, brisa::ui::grow_string, &text);
  if (ImGui::IsItemEdited()) changed = true;
  return entered;
}

// Text at its own size, vertically centred on the row.
void sized_text(std::string_view text, float size, view::Rgba colour) {
  ImFont* font = view::fonts::proportional();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float y = at.y + (row_height() - extent.y) / 2;
  ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(at.x, y), view::to_imgui_colour(colour), text.data(),
                                      text.data() + text.size());
  ImGui::Dummy(ImVec2(extent.x, row_height()));
}

// A button that shows its state: on draws in the selection colours.
bool toggle(const char* label, const char* hover, bool& value, bool& changed) {
  const view::ThemePalette& palette = view::active_palette();
  if (value) {
    ImGui::PushStyleColor(ImGuiCol_Button, view::to_imgui_colour(palette.selection_fill));
    ImGui::PushStyleColor(ImGuiCol_Border, view::to_imgui_colour(palette.accent_border));
  }
  const bool clicked = ImGui::Button(label, ImVec2(0, row_height()));
  if (value) ImGui::PopStyleColor(2);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
  if (clicked) {
    value = !value;
    changed = true;
  }
  return clicked;
}

// The frame in which the find field last asked for the keyboard.
struct FocusAsked {
  std::uint64_t pass = 0;
};

bool escape_pressed(const brisa::ui::Ui& ui) {
  return std::ranges::any_of(ui.input().events, [](const brisa::ui::Event& e) {
    const auto* key = std::get_if<brisa::ui::KeyEvent>(&e);
    return key && key->pressed && key->key == brisa::keymap::ToolkitKey::Escape;
  });
}

}  // namespace

float find_bar_height(const FindState& state) {
  const float rows = state.replace_mode ? 2.0f : 1.0f;
  return 2 * margin + rows * row_height() + (rows - 1) * ImGui::GetStyle().ItemSpacing.y + 1;
}

BarOutcome draw_find_bar_rows(app::App& app, brisa::ui::Ui& ui) {
  FindState& state = *app.find_bar;
  const view::ThemePalette& palette = view::active_palette();
  BarOutcome out;
  const bool escape = escape_pressed(ui);

  // Tab goes round the bar's controls once the user is in it, row by row in the order they are made:
  // Find, the arrows, the dialect chooser, the toggles, "Replace…" outside replace mode and the close
  // button, then With and the replace buttons.
  ui.navigable_panel();
  const float row_step = row_height() + ImGui::GetStyle().ItemSpacing.y;
  const ImVec2 first_row = ImGui::GetCursorPos();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(state.replace_mode ? "Replace" : "Find");
  ImGui::SameLine();
  // The field asks until it has the keyboard: a menu that closes as the bar opens can take the first
  // request's place. Taken so, its text is selected and typing replaces it.
  const brisa::ui::WidgetId field = ImGui::GetID("##find-text");
  if (ui.has_focus(field)) state.focus_request = false;
  if (state.focus_request) {
    // Dear ImGui activates the field two frames after the request.
    std::uint64_t& asked = ui.memory().get_or_insert<FocusAsked>(field).pass;
    if (asked + 2 < ui.pass()) {
      ImGui::SetKeyboardFocusHere();
      asked = ui.pass();
    }
  }
  // Escape would make the field restore the text it had when it took the keyboard.
  const bool entered = text_field("##find-text", "Find", state.find_text,
                                  ImGuiInputTextFlags_EnterReturnsTrue | (escape ? ImGuiInputTextFlags_ReadOnly : 0) |
                                      (state.focus_request ? ImGuiInputTextFlags_AutoSelectAll : 0),
                                  out.changed);
  if (entered) {
    // The field let go of the keyboard on Enter; it takes it back in the next frame.
    out.action = ImGui::GetIO().KeyShift ? BarAction::Previous : BarAction::Next;
    ImGui::SetKeyboardFocusHere(-1);
  }
  ImGui::SameLine();
  if (icons::glyph_button(ui, "arrow-left", "Find Previous (Shift+Enter)").clicked) out.action = BarAction::Previous;
  ImGui::SameLine();
  if (icons::glyph_button(ui, "arrow-right", "Find Next (Enter)").clicked) out.action = BarAction::Next;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(110);
  const auto current = static_cast<std::size_t>(state.dialect);
  if (ImGui::BeginCombo("##dialect", dialect_names[current])) {
    for (std::size_t i = 0; i < std::size(dialect_names); ++i) {
      if (ImGui::Selectable(dialect_names[i], i == current) && i != current) {
        state.dialect = static_cast<search::Dialect>(i);
        out.changed = true;
      }
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  toggle("Aa", "Match case", state.match_case, out.changed);
  ImGui::SameLine();
  toggle("W", "Whole word", state.whole_word, out.changed);
  ImGui::SameLine();
  toggle("Wrap", "Wrap around", state.wrap, out.changed);
  ImGui::SameLine();
  toggle("Sel", "In selection", state.in_selection, out.changed);
  if (state.message) {
    ImGui::SameLine();
    sized_text(state.message->text, 12, state.message->is_error ? palette.error_text : palette.weak_text);
  }
  // The right end, from the right: the close button, then "Replace…" outside replace mode.
  const float right = ImGui::GetWindowContentRegionMax().x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float replace_width = ImGui::CalcTextSize("Replace…").x + 2 * ImGui::GetStyle().FramePadding.x;
  if (!state.replace_mode) {
    ImGui::SameLine(right - glyph_size - spacing - replace_width);
    if (ImGui::Button("Replace…", ImVec2(replace_width, row_height()))) state.replace_mode = true;
  }
  ImGui::SameLine(right - glyph_size);
  if (icons::glyph_button(ui, "x", "Close (Esc)").clicked) out.action = BarAction::Close;

  if (state.replace_mode) {
    ImGui::SetCursorPos(ImVec2(first_row.x, first_row.y + row_step));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("With   ");
    ImGui::SameLine();
    bool edited = false;
    text_field("##replacement", "Replacement", state.replacement, escape ? ImGuiInputTextFlags_ReadOnly : 0, edited);
    ImGui::SameLine();
    if (ImGui::Button("Replace", ImVec2(0, row_height()))) out.action = BarAction::Replace;
    ImGui::SameLine();
    if (ImGui::Button("Skip", ImVec2(0, row_height()))) out.action = BarAction::Next;
    ImGui::SameLine();
    if (ImGui::Button("Replace All", ImVec2(0, row_height()))) out.action = BarAction::ReplaceAll;
    ImGui::SameLine();
    sized_text(template_hint(state.dialect), 11, palette.faint_text);
  }
  if (escape) out.action = state.replace_job ? BarAction::CancelReplaceAll : BarAction::Close;
  return out;
}

void finish_find_bar(app::App& app, brisa::ui::Ui& ui, const BarOutcome& outcome) {
  FindState& state = *app.find_bar;
  if (outcome.changed) {
    state.highlight_key.reset();
    if (state.saved_selections) {
      if (auto target = app::active_document_view(app)) editor::set_selections(target->view, *state.saved_selections);
      if (!state.find_text.empty()) find_in_document(app, ui, Direction::Forward, Trigger::Incremental);
    }
  }
  switch (outcome.action) {
    case BarAction::Next: find_in_document(app, ui, Direction::Forward); break;
    case BarAction::Previous: find_in_document(app, ui, Direction::Backward); break;
    case BarAction::Replace: replace_and_find_next(app, ui); break;
    case BarAction::ReplaceAll: replace_all_in_document(app); break;
    case BarAction::CancelReplaceAll: cancel_replace_all(app); break;
    case BarAction::Close: close_find_bar(app, ui); break;
    case BarAction::None: break;
  }
}

void draw_find_bar(app::App& app, brisa::ui::Ui& ui, const BarPanel& panel) {
  follow_search_settings(*app.find_bar, app.settings->prefs.search);
  poll_replace_all(app);
  update_find_highlights(app);
  if (!app.find_bar->open) return;
  BarOutcome outcome;
  panel(find_bar_height(*app.find_bar), [&] { outcome = draw_find_bar_rows(app, ui); });
  finish_find_bar(app, ui, outcome);
}

}  // namespace penwright::find
