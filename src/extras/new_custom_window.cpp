// The New Custom window and the document it creates.
#include "extras/new_custom_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include <penwright-io/registry.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "files/file_load.hpp"
#include "settings/choice_rows.hpp"
#include "settings/store.hpp"
#include "settings/widgets_ui.hpp"

namespace penwright::extras {

namespace {

// An id that is not in the list shows the first language's label, so the list must not be empty.
std::string language_name(std::string_view id, std::span<const settings::Choice<std::string_view>> languages) {
  const auto found = std::ranges::find(languages, id, &settings::Choice<std::string_view>::value);
  return std::string(found != languages.end() ? found->label : languages.front().label);
}

// For display only: the state keeps its own spelling. The lambda takes unsigned char because
// toupper is undefined for negative values, which bytes above 127 can be in a plain char.
std::string upper_case(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// Dear ImGui wraps Up and Down around a popup's list; here they stop at its ends, so a held key
// cannot run past the choice the user is looking for.
void end_combo_at_the_ends() {
  // ImGui asks for the wrap-around while ending the popup, so the flag can be cleared only
  // afterwards. It is part of ImGui's internal context, hence the internal header.
  ImGui::EndCombo();
  ImGui::GetCurrentContext()->NavMoveFlags &= ~ImGuiNavMoveFlags_LoopY;
}

// True when Create was pressed.
bool new_custom_body(NewCustomState& state, brisa::ui::Ui& ui) {
  // The Language box gets the keyboard in the first drawn frame only; repeating this would pull it
  // back from the other boxes.
  if (state.focus) app::take_keyboard_here(ui);
  state.focus = false;
  if (settings::begin_combo(ui, "Language", language_name(state.language, state.languages))) {
    settings::choice_rows(ui, state.languages, state.language);
    end_combo_at_the_ends();
  }
  // Applies to the next window begun, here the encoding list's popup, so it must stay just before
  // that combo. The list grows to 320 high at most.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 320));
  if (settings::begin_combo(ui, "Encoding", std::string(settings::encoding_box_text(state.encoding)), 300,
                            ImGuiComboFlags_HeightLargest)) {
    settings::encoding_rows(ui, state.encodings, state.encoding);
    end_combo_at_the_ends();
  }
  if (settings::begin_combo(ui, "Line terminator", upper_case(state.line_ending))) {
    settings::choice_rows(ui, settings::line_ending_choices(), state.line_ending);
    end_combo_at_the_ends();
  }
  ImGui::Separator();
  // At least 80 wide, more when the label needs it: text 70 wide with padding 8 on each side gives
  // 86.
  const float width = std::max(80.0f, ImGui::CalcTextSize("Create").x + 2 * ImGui::GetStyle().FramePadding.x);
  return ImGui::Button("Create", ImVec2(width, 28));
}

// The document must be created before the active one is looked up; the other way round, the
// choices would be written to the document that was active before.
void create_custom_document(app::App& app, const NewCustomState& state) {
  app::new_untitled_document(app);
  const auto active = app::active_document_view(app);
  if (!active) return;
  doc::Document& document = active->entry.document;
  document.language = state.language;
  const io::EncodingDef* encoding = io::find_encoding(state.encoding);
  // An encoding the registry does not know becomes UTF-8. That second lookup is not checked and
  // relies on the registry having UTF-8.
  document.encoding = encoding != nullptr ? encoding->name : io::find_encoding("UTF-8")->name;
  document.line_ending = files::line_ending_from_setting(state.line_ending);
}

}  // namespace

// The preferences are copied, so choices made in the window do not change them. Both choice lists
// are fetched once here and kept while the window is open.
void open_new_custom_window(app::App& app) {
  const settings::Files& files = app.settings->prefs.files;
  app.extras->new_custom = NewCustomState{files.new_document_encoding, files.default_line_ending, "text",
                                          settings::language_choices(), settings::encoding_choices(), true};
}

void show_new_custom_window(app::App& app, brisa::ui::Ui& ui) {
  std::optional<NewCustomState>& state = app.extras->new_custom;
  if (!state) return;
  bool open = true, create = false;
  if (begin_extras_window(ExtrasWindow::NewCustom, &open)) {
    app::describe_floating_window(ui, extras_window_options(ExtrasWindow::NewCustom).title);
    create = new_custom_body(*state, ui);
  }
  ImGui::End();
  // The document is created from the state, so this must come before the reset below. Creating and
  // closing then share one ending: the state goes and the editor gets the keyboard.
  if (create) create_custom_document(app, *state);
  if (create || !open) {
    state.reset();
    app::focus_active_editor(app, ui);
  }
}

}  // namespace penwright::extras
