// The completion popup never takes the keyboard: it is a free-standing area without focus or
// navigation, its keys are taken out of the frame's input, and typing goes on in the text.
#include "completion/completion_popup.hpp"

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <brisa-ui/ui.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "completion/completion_words.hpp"
#include "doc/history.hpp"
#include "editor/view_state.hpp"
#include "settings/store.hpp"
#include "view/fonts_ui.hpp"

namespace penwright::completion {

namespace {

constexpr float popup_width = 320;
constexpr float popup_max_height = 200;
// Added to the y of the caret's screen position, to place the list below it.
constexpr float popup_drop = 20;
constexpr float row_font_size = 12.5f;

// Built from the settings on each call, so a changed preference applies from the next frame on.
WordChars word_chars(const app::App& app) { return WordChars(app.settings->prefs.editor.word_chars); }

// Removes the matching presses from the frame's input and tells how many there were. Releases and
// presses with Ctrl stay in the input; Shift and Alt are not looked at.
std::size_t take_presses(brisa::ui::Ui& ui, brisa::ui::ToolkitKey key) {
  return ui.consume_events([key](const brisa::ui::Event& e) {
    const auto* k = std::get_if<brisa::ui::KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key && !k->modifiers.ctrl;
  });
}

// The rows; the word clicked, if any.
std::optional<std::string> completion_rows(const CompletionPopup& popup) {
  std::optional<std::string> clicked;
  ImGui::PushFont(view::fonts::small_label());
  // Measured after PushFont, so the ratio refers to the small label font and gives rows of
  // row_font_size.
  ImGui::SetWindowFontScale(row_font_size / ImGui::GetFontSize());
  for (std::size_t i = 0; i < popup.words.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(popup.words[i].c_str(), i == popup.selected)) clicked = popup.words[i];
    if (i == popup.selected) {
      const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
      // Scrolls only when the highlighted row crosses the edge of the visible area; an
      // unconditional call would centre the list again in every frame.
      if (ImGui::GetItemRectMin().y < clip.Min.y || ImGui::GetItemRectMax().y > clip.Max.y) ImGui::SetScrollHereY();
    }
    ImGui::PopID();
  }
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  return clicked;
}

std::optional<std::string> completion_frame(const CompletionPopup& popup, std::pair<float, float> anchor) {
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  ImGui::SetNextWindowPos(ImVec2(anchor.first, anchor.second + popup_drop));
  std::optional<std::string> clicked;
  if (ImGui::Begin("##completion", nullptr, flags)) {
    // Above the panels whatever was clicked last.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // One spacing fewer than rows. With a spacing of 4, 8 words need 8 * 16.5 - 4 = 128, while 20
    // words would need 326 and are held at 200 and scroll.
    const float rows = static_cast<float>(popup.words.size()) * (row_font_size + spacing) - spacing;
    const float height = std::min(popup_max_height, rows);
    if (ImGui::BeginChild("completion-rows", ImVec2(popup_width, height), false, ImGuiWindowFlags_NoNav))
      clicked = completion_rows(popup);
    // EndChild and End are outside the ifs because ImGui wants them after BeginChild and Begin
    // whatever those returned.
    ImGui::EndChild();
  }
  ImGui::End();
  return clicked;
}

}  // namespace

void start_completion(app::App& app) {
  const auto dv = app::active_document_view(app);
  // Stays none without a document or without a word character before the caret; both end in the
  // same message as an empty result.
  std::optional<std::vector<std::string>> words;
  std::uint64_t start = 0;
  if (dv) {
    const doc::Document& document = dv->entry.document;
    const WordChars chars = word_chars(app);
    const std::uint64_t caret = editor::primary_selection(dv->view).head;
    start = completion_prefix_start(document, caret, chars);
    // An empty prefix would match every word, so at least one typed character is required.
    if (start < caret) {
      const std::vector<std::string_view> language = language_words(document.language);
      words = gather_completion_words(document.text, doc::text_of_range(document, start, caret), language, chars);
    }
  }
  if (!words || words->empty()) return app::information(app, "No completions");
  if (words->size() == 1) return insert_completion(app, start, words->front());
  *app.completion = CompletionPopup{std::move(*words), start, 0};
}

void update_completion_popup(app::App& app, brisa::ui::Ui& ui) {
  std::optional<CompletionPopup>& popup = *app.completion;
  // Keys meant for a window or a field stay theirs.
  const auto editor = app::active_editor_id(app);
  if (!popup || !editor || !ui.has_focus(*editor)) return;
  using brisa::ui::ToolkitKey;
  // The presses are taken out before any of them is acted on, so an Enter that arrives together
  // with Escape is consumed too.
  const bool down = take_presses(ui, ToolkitKey::ArrowDown) > 0;
  const bool up = take_presses(ui, ToolkitKey::ArrowUp) > 0;
  const bool escape = take_presses(ui, ToolkitKey::Escape) > 0;
  const bool enter = take_presses(ui, ToolkitKey::Enter) > 0;
  const bool tab = !enter && take_presses(ui, ToolkitKey::Tab) > 0;
  // Moving comes before accepting, so Down and Enter in one frame insert the word moved to.
  move_completion_selection(*popup, down, up);
  if (escape) {
    popup.reset();
  } else if (enter || tab) {
    // A copy, because insert_completion resets the popup before it uses the word, and a reference
    // into the popup's list would dangle.
    const CompletionPopup chosen = *popup;
    insert_completion(app, chosen.start, chosen.words[chosen.selected]);
  }
}

void refresh_completion_popup(app::App& app, brisa::ui::Ui& ui) {
  std::optional<CompletionPopup>& popup = *app.completion;
  if (!popup) return;
  const auto dv = app::active_document_view(app);
  std::optional<std::string> prefix;
  if (dv)
    prefix = current_completion_prefix(dv->entry.document, popup->start, editor::primary_selection(dv->view).head,
                                       word_chars(app));
  // Closes when the caret leaves the word, when nothing typed is left, or when no listed word is
  // longer than the prefix, as after typing a word to its end. The list only shrinks here: words
  // dropped by a longer prefix do not return after Backspace until start_completion gathers again.
  if (!prefix || prefix->empty() || !remove_prefixed_words(*popup, *prefix)) return popup.reset();
  // Without a caret position the popup stays open but is not drawn in this frame.
  if (!app.caret_screen_pos) return;
  if (const std::optional<std::string> clicked = completion_frame(*popup, *app.caret_screen_pos)) {
    // Both arguments survive the reset inside: `start` is passed by value and `clicked` owns its
    // string.
    insert_completion(app, popup->start, *clicked);
    app::focus_active_editor(app, ui);
  }
}

void insert_completion(app::App& app, std::uint64_t start, const std::string& word) {
  const auto dv = app::active_document_view(app);
  // Comes before the early returns, so they close the popup too. `word` must not refer into the
  // popup's own list.
  app.completion->reset();
  if (!dv) return;
  doc::Document& document = dv->entry.document;
  const std::uint64_t caret = editor::primary_selection(dv->view).head;
  if (caret < start) return;
  document.group_closed = true;
  // With start 10 and the caret at 13, "pri" is replaced as a whole by "print". If the document
  // refuses the edit, the selections stay as they are.
  if (const auto after = doc::replace_ranges(document, doc::TransactionKind::Standalone, {{start, caret}}, {word}))
    editor::set_selections(dv->view, *after);
}

}  // namespace penwright::completion
