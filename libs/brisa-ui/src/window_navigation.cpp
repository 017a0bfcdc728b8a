// Keyboard navigation inside dialog windows and panels over Dear ImGui 1.86. Its navigation is
// switched on only for frames that start with such a window, or a popup opened from one (a combo's
// list), focused, or with the user tabbing through a panel that allows it; turned on for the whole
// program it would take the arrows, Space, Enter and Escape that the text and the menus read
// themselves. Version 1.86 tabs between text fields only and presses buttons with Space only: after
// NewFrame a Tab move is widened to every control, a move that lands on a control nobody can press (a
// disabled one, the title bar's, a scroll bar) goes on to the next, and Enter presses the highlighted
// control. A Tab past a panel's last control, or Shift+Tab past its first, goes round the panel (by
// the ring's stop while one is drawn); Escape leaves it. In a window with a close button, Escape
// presses that button, so that every such window closes by keyboard as it does by a click there.
#include "brisa-ui/ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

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

// Whether a Tab move from `from` that landed on `at` went round the window's end: forward it landed
// on the first control (Dear ImGui's wrap), backward on one placed after where it started.
bool wrapped(const ImGuiContext& g, const ImGuiNavItemData& at, int dir, const Rect& from) {
  if (dir > 0) return &at == &g.NavTabbingResultFirst && g.NavMoveResultLocal.ID != at.ID;
  const float row = std::max(1.0f, from.height() / 2);
  const ImVec2 to = at.RectRel.Min;
  return to.y > from.y0 + row || (std::fabs(to.y - from.y0) <= row && to.x > from.x0);
}

Rect rect_of(const ImRect& r) { return {r.Min.x, r.Min.y, r.Max.x, r.Max.y}; }

// The id Dear ImGui gives the close button in the title bar of `window` (its first item id there).
ImGuiID close_button_id(const ImGuiWindow& window) { return ImHashStr("#CLOSE", 0, window.ID); }

// A window with a title bar and a close button, not a popup or a child.
bool closable(const ImGuiWindow& root) {
  const ImGuiWindowFlags not_a_dialog = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip |
                                        ImGuiWindowFlags_ChildWindow;
  return root.HasCloseButton && (root.Flags & not_a_dialog) == 0;
}

}  // namespace

struct WindowNavigation {
  // Escape with the keyboard in a window that has a close button presses that button, in this frame,
  // before the window is drawn: Begin then closes it, and the window's own code goes the way of a
  // click there. The key is spent on it: a prompt the close raises must not take it as its answer.
  // A popup open as the frame started took the key (Dear ImGui closed it already).
  static void close_by_escape(ImGuiContext& g, Ui& ui) {
    Ui::NavState& nav = ui.nav_;
    // The window asked instead of closing: the keyboard goes back where it was in it.
    if (const ImGuiID pressed = std::exchange(nav.close_button, 0); pressed != 0 && g.NavId == pressed) {
      g.NavId = nav.nav_before_close;
      g.NavLayer = ImGuiNavLayer_Main;
      g.NavDisableHighlight = true;
    }
    ImGuiWindow* root = g.NavWindow != nullptr ? g.NavWindow->RootWindow : nullptr;
    // The Escape of the last frame came as this window appeared with the keyboard: it is for it.
    if (const ImGuiID next = std::exchange(nav.close_next, 0); next != 0) {
      if (root != nullptr && root->ID == next && root->WasActive && closable(*root)) press_close(g, ui, *root);
      return;
    }
    const int escape = g.IO.KeyMap[ImGuiKey_Escape];
    nav.escape_unclaimed = false;
    if (nav.popup_at_start || ui.popup_ || !ImGui::IsKeyPressed(escape, false) || g.OpenPopupStack.Size > 0) return;
    const bool kept = root != nullptr && std::ranges::find(ui.escape_kept_before_, root->ID) != ui.escape_kept_before_.end();
    if (root == nullptr || !root->WasActive || !closable(*root)) {
      nav.escape_unclaimed = true;
      return;
    }
    if (kept) return;
    press_close(g, ui, *root);
    spend_escape(g, ui);
  }

  static void press_close(ImGuiContext& g, Ui& ui, ImGuiWindow& root) {
    Ui::NavState& nav = ui.nav_;
    const ImGuiID close = close_button_id(root);
    g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = close;
    g.NavActivateFlags = ImGuiActivateFlags_None;
    nav.close_button = close;
    nav.nav_before_close = g.NavId;
  }

  static void spend_escape(ImGuiContext& g, Ui& ui) {
    g.IO.KeysDownDuration[g.IO.KeyMap[ImGuiKey_Escape]] = FLT_MIN;
    ui.consume_events([](const Event& e) {
      const auto* k = std::get_if<KeyEvent>(&e);
      return k != nullptr && k->pressed && k->key == ToolkitKey::Escape;
    });
  }

  static bool in_panel(const Ui& ui, const ImGuiWindow* window) {
    window = popup_owner(window);
    return ui.nav_.panel != 0 && window != nullptr && window->RootWindow->ID == ui.nav_.panel;
  }

  // The keyboard goes back to the text: nothing in the panel stays highlighted, active or focused.
  static void leave_panel(ImGuiContext& g, Ui& ui) {
    g.NavDisableHighlight = true;
    g.NavNextActivateId = g.NavActivateId = g.NavActivateInputId = g.NavActivateDownId = g.NavActivatePressedId = 0;
    if (ui.focus_ && *ui.focus_ == g.ActiveId) ui.focus_.reset();
    ImGui::ClearActiveID();
    ImGui::FocusWindow(nullptr);
    ui.nav_.panel = 0;
    ui.nav_.ring_origin = 0;
    ui.nav_.left_panel_pass = ui.pass_;
  }

  // The panel `window` takes the keyboard at its first control (dir 1) or its last (dir -1), sought
  // in the next frame.
  static void enter(ImGuiContext& g, Ui& ui, ImGuiWindow* window, int dir) {
    // Nor does a field the move that led here landed on take the keyboard.
    g.NavNextActivateId = g.NavActivateId = g.NavActivateInputId = g.NavActivateDownId = g.NavActivatePressedId = 0;
    if (ui.focus_ && *ui.focus_ == g.ActiveId) ImGui::ClearActiveID();
    ui.focus_.reset();
    ImGui::FocusWindow(window);
    ui.nav_.panel = window->RootWindow->ID;
    ui.nav_.enter_dir = dir;
    // Keys typed meanwhile are for the control the move lands on.
    ui.hold_keys_for_a_frame();
    ui.repaint().request_repaint();
  }

  // Tab went past an end of the panel. While a window joins every ring (a running job's Stop), the
  // keyboard goes there, and from there back round the panel it came from; otherwise it stays on the
  // control Dear ImGui wrapped to. True when it went to another window.
  static bool go_round(ImGuiContext& g, Ui& ui, int dir) {
    Ui::NavState& nav = ui.nav_;
    const auto drawn = [&](ImGuiID id) {
      ImGuiWindow* w = id != 0 ? ImGui::FindWindowByID(id) : nullptr;
      return w != nullptr && w->WasActive && std::ranges::find(ui.panels_before_, id) != ui.panels_before_.end() ? w : nullptr;
    };
    ImGuiWindow* next = nullptr;
    std::uint32_t origin = 0;
    if (nav.panel != ui.ring_stop_before_) {
      next = drawn(ui.ring_stop_before_);
      origin = nav.panel;
    } else {
      next = drawn(nav.ring_origin);
    }
    if (next == nullptr) return false;
    enter(g, ui, next, dir);
    nav.ring_origin = origin;
    return true;
  }
  static void after_new_frame(ImGuiContext* ctx, ImGuiContextHook* hook) {
    ImGuiContext& g = *ctx;
    Ui& ui = *static_cast<Ui*>(hook->UserData);
    Ui::NavState& nav = ui.nav_;
    // A lone Alt opens the program's menu bar, never the window's title bar layer.
    g.NavWindowingToggleLayer = false;
    close_by_escape(g, ui);
    const bool panel = in_panel(ui, g.NavWindow);
    if (const int dir = std::exchange(nav.enter_dir, 0); dir != 0 && nav.on && panel) {
      nav.from_control = false;
      g.NavDisableHighlight = false;
      // From no control: forward the first, backward the last. The control the window remembers goes
      // too, or a move that lands back on it (a control nobody can press) would count as no move.
      g.NavId = 0;
      submit_tab(g, dir > 0 ? 0 : -1);
      nav.tab_dir = dir;
      nav.skips = 0;
      return;
    }
    if (!nav.on || !(dialog_window(g.NavWindow) || panel)) {
      nav.tab_dir = 0;
      return;
    }
    const bool new_tab = g.NavMoveSubmitted && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0;
    if (new_tab) {
      // Dear ImGui starts again at the first control whenever no field is active; from a highlighted
      // control the move goes on from there.
      int dir = g.NavTabbingDir;
      if (dir == 0 && nav.shown_id != 0 && g.NavId == nav.shown_id && !g.NavDisableHighlight) dir = 1;
      nav.from_control = dir != 0 && g.NavId != 0;
      nav.from_id = g.NavId;
      nav.from = rect_of(g.NavWindow->NavRectRel[g.NavLayer]);
      submit_tab(g, dir);
      nav.tab_dir = dir == 0 ? 1 : dir;
      nav.skips = 0;
    } else if (nav.tab_dir != 0) {
      const ImGuiNavItemData* at = landed(g);
      // A panel's lone control: the move went round to where it started, and Dear ImGui calls that no move.
      const bool lone = at == nullptr && g.NavId == nav.from_id && !g.NavMoveSubmitted;
      if (panel && nav.from_control && (lone || (at != nullptr && wrapped(g, *at, nav.tab_dir, nav.from)))) {
        nav.past_end_pass = ui.pass_;
        nav.past_end_panel = nav.panel;
        nav.past_end_dir = nav.tab_dir;
        if (go_round(g, ui, nav.tab_dir)) {
          nav.tab_dir = 0;
          return;
        }
      }
      if (at != nullptr && !pressable(at->InFlags) && nav.skips < kMaxSkips) {
        ++nav.skips;
        g.NavDisableHighlight = true;
        nav.from = rect_of(at->RectRel);
        submit_tab(g, nav.tab_dir);
        ui.repaint().request_repaint();
      } else {
        nav.tab_dir = 0;
      }
    }
    const int escape = g.IO.KeyMap[ImGuiKey_Escape];
    // Escape in a panel, not in a popup of it, gives the text the keyboard.
    if (panel && !nav.in_popup && !in_popup(g.NavWindow) && ImGui::IsKeyPressed(escape, false)) {
      nav.tab_dir = 0;
      leave_panel(g, ui);
      return;
    }
    // Escape that closed a dialog's popup is spent: the window behind it must not close as well.
    if (nav.in_popup && !in_popup(g.NavWindow) && ImGui::IsKeyPressed(escape, false)) spend_escape(g, ui);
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
  // The ring's stop that held the keyboard is gone (its job ended, or was stopped from it): the
  // keyboard stays in the ring, on the first control of the panel the user tabbed there from. Keys
  // read meanwhile are for that control.
  const auto drawn_before = [&](ImGuiID id) { return std::ranges::find(panels_before_, id) != panels_before_.end(); };
  if (ring_stop_has_keyboard() && !drawn_before(nav_.panel) && drawn_before(nav_.ring_origin)) {
    if (ImGuiWindow* origin = ImGui::FindWindowByID(nav_.ring_origin)) {
      WindowNavigation::enter(g, *this, origin, 1);
      nav_.ring_origin = 0;
      hold_keys_from(0);
    }
  }
  // A panel takes Tab once the user is in it and no other widget holds the keyboard (a field of the
  // panel may); it keeps the navigation until the user goes elsewhere or tabs out of it.
  const ImGuiWindow* owner = popup_owner(g.NavWindow);
  const ImGuiID root = owner != nullptr ? owner->RootWindow->ID : 0;
  const bool navigable = root != 0 && drawn_before(root);
  const bool own_field = focus_ && g.ActiveId == *focus_ && g.ActiveIdWindow != nullptr &&
                         g.ActiveIdWindow->RootWindow->ID == root;
  const bool keyboard_free = !focus_ || own_field;
  if (nav_.panel != 0 && (nav_.panel != root || !keyboard_free)) {
    // The text or another window took the keyboard (a row that opens a file gives it to the text);
    // the ring no longer leads back to the panel left.
    nav_.panel = 0;
    nav_.ring_origin = 0;
    g.NavDisableHighlight = true;
  }
  const bool tab = std::ranges::any_of(input_.events, [](const Event& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == ToolkitKey::Tab && !k->modifiers.ctrl && !k->modifiers.alt;
  });
  if (navigable && nav_.panel == 0 && tab && keyboard_free) {
    nav_.panel = root;
    // A click may have left Dear ImGui in one of the panel's inner areas (its list); Tab goes through
    // the panel's own controls.
    if (g.NavWindow == owner && owner->RootWindow != owner) ImGui::FocusWindow(owner->RootWindow);
  }
  nav_.popup_at_start = g.OpenPopupStack.Size > 0;
  nav_.on = dialog_window(g.NavWindow) || nav_.panel != 0;
  nav_.in_popup = nav_.on && in_popup(g.NavWindow);
  nav_.shown_id = g.NavIdIsAlive && !g.NavDisableHighlight ? g.NavId : 0;
  ImGuiIO& io = g.IO;
  if (nav_.on)
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  else
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
}

bool Ui::in_navigable_panel() const {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  const ImGuiWindow* owner = g != nullptr ? popup_owner(g->NavWindow) : nullptr;
  if (owner == nullptr) return false;
  const ImGuiID root = owner->RootWindow->ID;
  return std::ranges::find(panels_now_, root) != panels_now_.end() ||
         std::ranges::find(panels_before_, root) != panels_before_.end();
}

bool Ui::panel_tabbed_past(std::string_view window, int dir) const {
  if (nav_.past_end_pass != pass_ || nav_.past_end_dir != dir) return false;
  const ImGuiWindow* named = ImGui::FindWindowByName(std::string(window).c_str());
  return named != nullptr && named->RootWindow->ID == nav_.past_end_panel;
}

void Ui::leave_panel_control() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  g.NavId = 0;
  g.NavDisableHighlight = true;
  nav_.tab_dir = 0;
}

bool Ui::enter_panel(std::string_view window, int dir) {
  ImGuiWindow* named = ImGui::FindWindowByName(std::string(window).c_str());
  if (named == nullptr || !named->WasActive) return false;
  WindowNavigation::enter(*ImGui::GetCurrentContext(), *this, named, dir);
  nav_.ring_origin = 0;
  return true;
}

void Ui::navigable_panel() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  panels_now_.push_back(window->RootWindow->ID);
}

void Ui::pass_escape_to_new_window() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiWindow* root = g.NavWindow != nullptr ? g.NavWindow->RootWindow : nullptr;
  const bool unused = std::ranges::any_of(input_.events, [](const Event& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == ToolkitKey::Escape;
  });
  if (std::exchange(nav_.escape_unclaimed, false) && unused && root != nullptr && root->Appearing && closable(*root) &&
      g.OpenPopupStack.Size == 0)
    nav_.close_next = root->ID;
}

void Ui::window_keeps_escape() { escape_kept_now_.push_back(ImGui::GetCurrentWindow()->RootWindow->ID); }

void Ui::ring_stop_panel() {
  navigable_panel();
  ring_stop_now_ = ImGui::GetCurrentWindow()->RootWindow->ID;
}

bool another_window_has_keyboard() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiWindow* owner = popup_owner(g.NavWindow);
  if (owner == nullptr || g.CurrentWindow == nullptr || owner->RootWindow == g.CurrentWindow->RootWindow) return false;
  const ImGuiWindowFlags root = owner->RootWindow->Flags;
  return (owner->RootWindow->Active || owner->RootWindow->WasActive) &&
         (root & (ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildWindow)) == 0;
}

std::optional<Rect> keyboard_focus_rect() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // A control gone this frame (a closed form's field) holds nothing, though its id lingers.
  if (g.NavWindow == nullptr || g.NavId == 0 || !g.NavIdIsAlive) return std::nullopt;
  const ImRect r = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
  return Rect{r.Min.x, r.Min.y, r.Max.x, r.Max.y};
}

}  // namespace brisa::ui
