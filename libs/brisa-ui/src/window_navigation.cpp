// Keyboard navigation inside dialog windows over Dear ImGui 1.86. Its navigation is switched on only
// for frames that start with such a window, or a popup opened from one (a combo's list), focused;
// turned on for the whole program it would take the arrows, Space, Enter and Escape that the panels,
// the text and the menus read themselves. Version 1.86
// tabs between text fields only and presses buttons with Space only: after NewFrame a Tab move is
// widened to every control, a move that lands on a control nobody can press (a disabled one, the title
// bar's, a scroll bar) goes on to the next, and Enter presses the highlighted control.
#include "brisa-ui/ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

namespace brisa::ui {
namespace {

constexpr int kMaxSkips = 16;  // a window of disabled controls only leaves the move where it ended

// A popup (a combo's list, a context menu) belongs to the window it was opened from.
const ImGuiWindow* popup_owner(const ImGuiWindow* window) {
  while (window != nullptr && (window->RootWindow->Flags & ImGuiWindowFlags_Popup) != 0 &&
         (window->RootWindow->Flags & ImGuiWindowFlags_NoNavInputs) == 0)
    window = window->RootWindow->ParentWindow;
  return window;
}

bool in_popup(const ImGuiWindow* window) {
  return window != nullptr && (window->RootWindow->Flags & ImGuiWindowFlags_Popup) != 0;
}

bool dialog_window(const ImGuiWindow* window) {
  window = popup_owner(window);
  if (window == nullptr) return false;
  const ImGuiWindowFlags root = window->RootWindow->Flags;
  return (root & (ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip |
                  ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_NoNavInputs)) == 0 &&
         (window->Flags & ImGuiWindowFlags_NoNavInputs) == 0;
}

// The control a Tab move of the last frame landed on, while its scoring record is still there.
const ImGuiNavItemData* landed(const ImGuiContext& g) {
  if (g.NavJustMovedToId == 0) return nullptr;
  if (g.NavMoveResultLocal.ID == g.NavJustMovedToId) return &g.NavMoveResultLocal;
  if (g.NavTabbingResultFirst.ID == g.NavJustMovedToId) return &g.NavTabbingResultFirst;
  return nullptr;
}

bool pressable(ImGuiItemFlags flags) {
  return (flags & (ImGuiItemFlags_Disabled | ImGuiItemFlags_NoNav | ImGuiItemFlags_NoTabStop |
                   ImGuiItemFlags_NoNavDefaultFocus)) == 0;
}

// The same request as Dear ImGui's own Tab, over every control rather than the text fields only.
void submit_tab(ImGuiContext& g, int dir) {
  ImGui::NavMoveRequestSubmit(ImGuiDir_None, dir < 0 ? ImGuiDir_Up : ImGuiDir_Down,
                              ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_FocusApi,
                              ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
  g.NavTabbingDir = dir;
  g.NavTabbingResultFirst.Clear();
  g.NavTabbingCounter = -1;
}

}  // namespace

struct WindowNavigation {
  static void after_new_frame(ImGuiContext* ctx, ImGuiContextHook* hook) {
    ImGuiContext& g = *ctx;
    Ui& ui = *static_cast<Ui*>(hook->UserData);
    Ui::NavState& nav = ui.nav_;
    // A lone Alt opens the program's menu bar, never the window's title bar layer.
    g.NavWindowingToggleLayer = false;
    if (!nav.on || !dialog_window(g.NavWindow)) {
      nav.tab_dir = 0;
      return;
    }
    const bool new_tab = g.NavMoveSubmitted && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0;
    if (new_tab) {
      // Dear ImGui starts again at the first control whenever no field is active; from a highlighted
      // control the move goes on from there.
      int dir = g.NavTabbingDir;
      if (dir == 0 && nav.shown_id != 0 && g.NavId == nav.shown_id && !g.NavDisableHighlight) dir = 1;
      submit_tab(g, dir);
      nav.tab_dir = dir == 0 ? 1 : dir;
      nav.skips = 0;
    } else if (nav.tab_dir != 0) {
      const ImGuiNavItemData* at = landed(g);
      if (at != nullptr && !pressable(at->InFlags) && nav.skips < kMaxSkips) {
        ++nav.skips;
        g.NavDisableHighlight = true;
        submit_tab(g, nav.tab_dir);
        ui.repaint().request_repaint();
      } else {
        nav.tab_dir = 0;
      }
    }
    // Escape that closed a dialog's popup is spent: the window behind it must not close as well.
    const int escape = g.IO.KeyMap[ImGuiKey_Escape];
    if (nav.in_popup && !in_popup(g.NavWindow) && ImGui::IsKeyPressed(escape, false)) {
      g.IO.KeysDownDuration[escape] = FLT_MIN;
      ui.consume_events([](const Event& e) {
        const auto* k = std::get_if<KeyEvent>(&e);
        return k != nullptr && k->pressed && k->key == ToolkitKey::Escape;
      });
    }
    const int enter = g.IO.KeyMap[ImGuiKey_Enter];
    if (ImGui::IsKeyPressed(enter, false) && g.ActiveId == 0 && g.NavId != 0 && g.NavId == nav.shown_id &&
        !g.NavDisableHighlight && g.NavLayer == ImGuiNavLayer_Main) {
      g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = g.NavId;
      g.NavActivateFlags = ImGuiActivateFlags_None;
      // The press is the Enter's whole effect: the window's own Enter (its main button) stays still.
      g.IO.KeysDownDuration[enter] = FLT_MIN;
      ui.consume_events([](const Event& e) {
        const auto* k = std::get_if<KeyEvent>(&e);
        return k != nullptr && k->pressed && k->key == ToolkitKey::Enter;
      });
    }
  }
};

void Ui::prepare_window_navigation() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiContextHook* hook = nullptr;
  for (ImGuiContextHook& h : g.Hooks)
    if (h.Callback == &WindowNavigation::after_new_frame) hook = &h;
  if (hook == nullptr) {
    ImGuiContextHook added;
    added.Type = ImGuiContextHookType_NewFramePost;
    added.Callback = &WindowNavigation::after_new_frame;
    ImGui::AddContextHook(&g, &added);
    hook = &g.Hooks.back();
  }
  hook->UserData = this;
  nav_.on = dialog_window(g.NavWindow);
  nav_.in_popup = nav_.on && in_popup(g.NavWindow);
  nav_.shown_id = g.NavIdIsAlive && !g.NavDisableHighlight ? g.NavId : 0;
  ImGuiIO& io = g.IO;
  if (nav_.on)
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  else
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
}

}  // namespace brisa::ui
