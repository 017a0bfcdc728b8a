// Drawing the pending prompt, the Hex Insert/Delete fields and the Go To prompt.
#include "app/prompts.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>

#include <brisa-ui/font_install.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/prompt_text.hpp"
#include "app/settings_frame.hpp"
#include "doc/document.hpp"
#include "find/find_in_files_ui.hpp"
#include "hex/hex_view.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::app {
namespace {

// The prompts step through their buttons themselves (below), not with the toolkit's navigation.
constexpr ImGuiWindowFlags prompt_flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNavInputs;


bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }
bool enter_pressed() { return key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter); }

// Centred on the application window, exactly `width` wide and as high as its content.
bool begin_prompt(brisa::ui::Ui& ui, const std::string& title, float width) {
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
  ImGui::SetNextWindowFocus();
  const bool open = ImGui::Begin((title + "###penwright-prompt").c_str(), nullptr, prompt_flags);
  // Dear ImGui fits a new window unseen in its first frame; a prompt raised without input (the close
  // queue's, a poll's) would wait for a timer to be shown.
  if (ImGui::IsWindowAppearing()) ui.repaint().request_repaint();
  return open;
}

// Which of a prompt's buttons holds the keyboard focus (an answer number, -1 for none), kept in the
// prompt window's storage. Only Tab, Shift+Tab and the opening of Unsaved Changes move it: asking the
// toolkit for the focus every frame would take the pressed button from under the pointer.
struct ButtonFocus {
  ImGuiStorage* storage = nullptr;
  ImGuiID key = 0;
  ImGuiID opened = 0;  // holds the id of the prompt text the focus belongs to
  int get() const { return storage ? storage->GetInt(key, -1) : -1; }
  void set(int answer) const {
    if (storage) storage->SetInt(key, answer);
  }
  // The next prompt opens afresh, even one with the same text.
  void forget() const {
    if (storage) storage->SetInt(opened, 0);
  }
};

// The focus of the prompt being drawn, put on `initial` when the prompt with this message opens.
ButtonFocus prompt_focus(const PromptText& text, int initial) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID shown = ImGui::GetID((text.title + text.message).c_str());
  const ButtonFocus focus{storage, ImGui::GetID("##focus"), ImGui::GetID("##opened")};
  if (ImGui::IsWindowAppearing() || storage->GetInt(focus.opened) != static_cast<int>(shown)) {
    storage->SetInt(focus.opened, static_cast<int>(shown));
    focus.set(initial);
  }
  return focus;
}

// Tab and Shift+Tab step through the buttons left to right (the left button, then the choices from
// the leftmost); Space or Enter chooses the focused one.
std::optional<std::size_t> keyboard_answer(const ButtonFocus& focus, std::size_t choices) {
  std::vector<int> order{0};
  for (std::size_t k = choices; k > 0; --k) order.push_back(static_cast<int>(k));
  const int current = focus.get();
  if (key_pressed(ImGuiKey_Tab)) {
    const auto at = std::find(order.begin(), order.end(), current);
    const int n = static_cast<int>(order.size());
    int i = at == order.end() ? (ImGui::GetIO().KeyShift ? n - 1 : 0) : static_cast<int>(at - order.begin());
    if (at != order.end()) i = (i + (ImGui::GetIO().KeyShift ? n - 1 : 1)) % n;
    focus.set(order[static_cast<std::size_t>(i)]);
  }
  if (current >= 0 && (key_pressed(ImGuiKey_Space) || enter_pressed())) return static_cast<std::size_t>(current);
  return std::nullopt;
}

// A frame around the last button drawn, when it holds the focus.
void mark_focus(const ButtonFocus& focus, std::size_t answer) {
  if (focus.get() != static_cast<int>(answer)) return;
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2),
                                      ImGui::GetColorU32(ImGuiCol_NavHighlight), ImGui::GetStyle().FrameRounding, 0, 2);
}

// The left button, then the choices laid out right to left (the first rightmost, its label drawn
// strong). 0 for the left button, i + 1 for choice i.
std::optional<std::size_t> button_row(const PromptText& text, const ButtonFocus& focus) {
  std::optional<std::size_t> chosen;
  constexpr float height = 28;
  if (ImGui::Button(text.left_label.c_str(), ImVec2(0, height))) chosen = 0;
  mark_focus(focus, 0);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float right = ImGui::GetWindowContentRegionMax().x;
  std::vector<float> xs(text.choices.size());
  for (std::size_t i = 0; i < text.choices.size(); ++i) {
    right -= text.choices[i].width;
    xs[i] = right;
    right -= spacing;
  }
  for (std::size_t k = text.choices.size(); k-- > 0;) {
    const PromptChoice& c = text.choices[k];
    ImGui::SameLine(xs[k]);
    ImGui::PushID(static_cast<int>(k));
    if (ImGui::Button(k == 0 ? (c.label + "##strong").c_str() : c.label.c_str(), ImVec2(c.width, height)))
      chosen = k + 1;
    mark_focus(focus, k + 1);
    if (k == 0) {
      // Strong text: the label once more, one pixel to the right.
      const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
      const ImVec2 size = ImGui::CalcTextSize(c.label.c_str());
      const ImVec2 at((min.x + max.x - size.x) / 2 + 1, (min.y + max.y - size.y) / 2);
      ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), c.label.c_str());
    }
    if (!c.hover.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(c.hover.size()), c.hover.data());
    ImGui::PopID();
  }
  return chosen;
}

// The text field of Hex Insert/Delete and Go To, bound to `text`; keeps the keyboard focus.
bool focused_field(const char* id, const char* hint, float width, std::string& text) {
  std::array<char, 256> buffer{};
  std::strncpy(buffer.data(), text.c_str(), buffer.size() - 1);
  // Dear ImGui's field has no hook: the characters its font lacks are recorded before it draws them.
  brisa::ui::note_missing_glyphs(text);
  ImGui::SetNextItemWidth(width);
  const bool entered = ImGui::InputTextWithHint(id, hint, buffer.data(), buffer.size(), ImGuiInputTextFlags_EnterReturnsTrue);
  // Not while the pointer presses or releases, or another item is held: that would take a clicked
  // button or radio button from under the pointer before its release. Nor after Enter, which closes
  // the prompt: the request would outlive it and take the keyboard from the text it hands it to.
  if (!entered && !ImGui::IsAnyItemActive() && !ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
      !ImGui::IsMouseReleased(ImGuiMouseButton_Left))
    ImGui::SetKeyboardFocusHere(-1);
  text = buffer.data();
  return entered;
}

// The Hex Insert/Delete body; the prompt stays while it returns false.
bool hex_prompt(App& app, brisa::ui::Ui& ui, HexInsertDelete& hex, bool escape) {
  const PromptText text = prompt_text(hex);
  bool closed = false;
  if (begin_prompt(ui, text.title, text.width)) {
    int mode = static_cast<int>(hex.mode);
    ImGui::RadioButton("Insert bytes (0x20)", &mode, 0);
    ImGui::SameLine();
    ImGui::RadioButton("Delete bytes", &mode, 1);
    hex.mode = static_cast<HexEditMode>(mode);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Count");
    ImGui::SameLine();
    const bool entered = focused_field("##hex-count", "", 100, hex.count_text);
    if (hex.error) {
      ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().error_text));
      ImGui::TextUnformatted(hex.error->c_str());
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::Separator();
    // The count field keeps the keyboard, so its buttons answer clicks, Enter and Escape only.
    const auto chosen = button_row(text, ButtonFocus{});
    if ((chosen && *chosen == 0) || escape) {
      closed = true;
    } else if ((chosen && *chosen == 1) || entered || enter_pressed()) {
      if (const auto count = parse_hex_count(hex.count_text)) {
        hex.error = apply_hex_insert_delete(app, hex.mode, *count);
        closed = !hex.error;
      } else {
        hex.error = std::string(hex_count_error);
      }
    }
  }
  ImGui::End();
  return closed;
}

void goto_window(App& app, brisa::ui::Ui& ui, bool escape) {
  const DocumentEntry* entry = active_document(app);
  std::string label;
  if (entry != nullptr && entry->hex_view) {
    const std::uint64_t size = hex::view_size(*entry->hex_view);
    label = fmt::format("Byte offset (0–{}), decimal or 0x hex", size == 0 ? 0 : size - 1);
  } else {
    label = fmt::format("Line (1–{}), optionally line:column", entry != nullptr ? doc::line_count(entry->document) : 1);
  }
  std::string text = *app.goto_prompt;
  bool entered = false;
  if (begin_prompt(ui, "Go To", 300)) {
    ImGui::TextUnformatted(label.c_str());
    entered = focused_field("##goto-text", "e.g. 120 or 120:8", 260, text);
  }
  ImGui::End();
  app.goto_prompt = text;
  if (escape) {
    app.goto_prompt.reset();
    focus_active_editor(app, ui);
  } else if (entered || enter_pressed()) {
    submit_goto(app, ui, text);
  }
}

}  // namespace

void show_pending_modal(App& app, brisa::ui::Ui& ui, WindowFrame& window) {
  const bool escape = key_pressed(ImGuiKey_Escape);
  if (app.pending_modal) {
    if (auto* hex = std::get_if<HexInsertDelete>(&*app.pending_modal)) {
      if (hex_prompt(app, ui, *hex, escape)) app.pending_modal.reset();
    } else {
      const PendingModal modal = *app.pending_modal;
      const PromptText text = prompt_text(modal);
      const bool unsaved = std::holds_alternative<UnsavedChanges>(modal);
      std::optional<std::size_t> chosen;
      ButtonFocus focus;
      if (begin_prompt(ui, text.title, text.width)) {
        // Unsaved Changes opens with Save focused, so Space chooses it.
        focus = prompt_focus(text, unsaved ? 1 : -1);
        ImGui::PushTextWrapPos(0);
        brisa::ui::note_missing_glyphs(text.message);
        ImGui::TextUnformatted(text.message.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, 12));
        ImGui::Separator();
        chosen = keyboard_answer(focus, text.choices.size());
        if (const auto clicked = button_row(text, focus)) chosen = clicked;
      }
      ImGui::End();
      if (!chosen && escape && text.escape_chooses_left) chosen = 0;
      if (!chosen && unsaved && enter_pressed()) chosen = 1;
      if (chosen) {
        focus.forget();
        answer_pending_modal(app, ui, window, modal, *chosen);
      }
    }
  } else if (app.goto_prompt) {
    goto_window(app, ui, escape);
  }
  if (app.preferences_open) show_settings_window(app, ui);
  if (app.about_open) show_about_window(ui, app.about_open);
  find::draw_find_in_files(app, ui);
}

}  // namespace penwright::app
