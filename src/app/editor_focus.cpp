// The active editor's id and the focus request for it.
#include "app/editor_focus.hpp"

#include <algorithm>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/document_entry.hpp"
#include "editor/tab.hpp"
#include "hex/hex_widget.hpp"
#include "view/editor_widget.hpp"

namespace penwright::app {
namespace {

// One of the floating windows drawn in this frame (they describe themselves as "window"); a window
// not drawn in it has closed. One that never takes the keyboard (the running indicator) is not: the
// toolkit may still focus it when nothing else is, and the text must keep its keys then.
bool floating(const brisa::ui::Ui& ui, const ImGuiWindow* window) {
  if (window == nullptr || (window->RootWindow->Flags & ImGuiWindowFlags_NoNavFocus) != 0) return false;
  const ImGuiID root = window->RootWindow->ID;
  return std::ranges::any_of(ui.access_nodes(), [root](const brisa::ui::AccessNode& n) {
    return n.role == "window" && n.id == root;
  });
}

// The root window that held Dear ImGui's focus at the last check.
struct FocusedRoot {
  ImGuiID id = 0;
  bool floating = false;
  ImGuiID pressed = 0;  // the root under a press in that frame, which Dear ImGui focuses at its end
};
constexpr brisa::ui::WidgetId focused_root_key = 0x666c6f61u;

}  // namespace

std::optional<brisa::ui::WidgetId> active_editor_id(const App& app) {
  if (app.active_tab >= app.tabs->size()) return std::nullopt;
  const editor::Tab& tab = (*app.tabs)[app.active_tab];
  const auto entry = app.documents->find(tab.document_id);
  if (entry != app.documents->end() && entry->second.hex_view) return hex::hex_widget_id(tab.document_id);
  return view::editor_widget_id(tab.document_id, editor::active_pane_position(tab));
}

void focus_active_editor(App& app, brisa::ui::Ui& ui) {
  if (const auto id = active_editor_id(app)) ui.request_focus(*id);
  app.focus_countdown = 3;
}

void describe_floating_window(brisa::ui::Ui& ui, std::string_view title) {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  ui.describe({window->ID, "window", std::string(title), "", true,
               {window->Pos.x, window->Pos.y, window->Pos.x + window->Size.x, window->Pos.y + window->Size.y}});
}

bool floating_window_focused(const brisa::ui::Ui& ui) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  return g != nullptr && floating(ui, g->NavWindow);
}

bool floating_window_kept_focus(const brisa::ui::Ui& ui) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  const FocusedRoot* last = ui.memory().get<FocusedRoot>(focused_root_key);
  return g != nullptr && last != nullptr && last->floating && g->NavWindow != nullptr &&
         g->NavWindow->RootWindow->ID == last->id && g->NavWindow->RootWindow->WasActive;
}

void follow_floating_focus(App& app, brisa::ui::Ui& ui) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr) return;
  FocusedRoot& last = ui.memory().get_or_insert<FocusedRoot>(focused_root_key);
  const ImGuiID now = g->NavWindow != nullptr ? g->NavWindow->RootWindow->ID : 0;
  const bool now_floating = floating(ui, g->NavWindow);
  const bool pressed = ui.pointer_pressed(brisa::ui::PointerButton::Primary) && g->HoveredWindow != nullptr;
  const ImGuiID pressed_on = pressed ? g->HoveredWindow->RootWindow->ID : 0;
  const FocusedRoot before = std::exchange(last, FocusedRoot{now, now_floating, pressed_on});
  // A click into a panel that takes Tab is the user's latest word: a hand-back to the text still
  // pending from before (a command run while a window held the keyboard) is dropped. A panel that
  // Dear ImGui focuses by itself, when a window closes, is no such click.
  const bool clicked_panel = now != before.id && now == before.pressed && ui.in_navigable_panel();
  if (clicked_panel) app.focus_countdown = 0;
  if ((now_floating && now != before.id) ||
      (ui.pointer_pressed(brisa::ui::PointerButton::Primary) && floating(ui, g->HoveredWindow))) {
    if (app.active_tab >= app.tabs->size()) return;
    const editor::Tab& tab = (*app.tabs)[app.active_tab];
    ui.surrender_focus(hex::hex_widget_id(tab.document_id));
    for (std::size_t p = 0; p < tab.panes.size(); ++p) ui.surrender_focus(view::editor_widget_id(tab.document_id, p));
  } else if (before.floating && !now_floating && !clicked_panel) {
    app.focus_countdown = 3;
  }
}

WindowKey window_key() {
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return WindowKey::none;
  const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); };
  if (pressed(ImGuiKey_Escape)) return WindowKey::escape;
  if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) return WindowKey::enter;
  return WindowKey::none;
}

void take_keyboard_here(brisa::ui::Ui& ui) {
  ImGui::SetKeyboardFocusHere();
  // The field has the keyboard from the next frame: keys typed meanwhile wait for it.
  ui.hold_keys_for_a_frame();
  ui.repaint().request_repaint();
}

}  // namespace penwright::app
