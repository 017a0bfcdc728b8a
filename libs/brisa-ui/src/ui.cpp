// The layer's frame bookkeeping: input consumption, pointer record, focus, text fields and clipboard.
#include "brisa-ui/ui.hpp"

#include "stop_keys.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace brisa::ui {
namespace {

// Share of the pending wheel movement applied per second; what is left under a point is applied at once.
constexpr float kScrollSmoothingRate = 20.0f;

int button_index(PointerButton b) { return static_cast<int>(b); }

// A key Dear ImGui reads as a key state rather than through its text: the keys it maps, and its
// clipboard, undo and select-all chords.
bool read_as_key_state(const KeyEvent& k) {
  if (k.key >= ToolkitKey::Escape && k.key <= ToolkitKey::ArrowRight) return true;
  const bool chord = k.modifiers.ctrl || k.modifiers.mac_cmd;
  return chord && (k.key == ToolkitKey::A || k.key == ToolkitKey::C || k.key == ToolkitKey::V ||
                   k.key == ToolkitKey::X || k.key == ToolkitKey::Y || k.key == ToolkitKey::Z);
}

// A key a Dear ImGui text field acts on by itself; Space only types its text there.
bool edits_text(const KeyEvent& k) { return read_as_key_state(k) && k.key != ToolkitKey::Space; }

bool chord_modifier(ToolkitKey k) { return k >= ToolkitKey::ControlLeft && k <= ToolkitKey::SuperRight; }

bool modifier_key(ToolkitKey k) {
  return (k >= ToolkitKey::ShiftLeft && k <= ToolkitKey::SuperRight) || k == ToolkitKey::CapsLock;
}

// A key that is not text: a chord, Enter, Tab, Escape, an arrow.
bool command_key(const KeyEvent& k) {
  if (!k.pressed || modifier_key(k.key)) return false;
  const bool named = k.key >= ToolkitKey::F1 && k.key <= ToolkitKey::ArrowRight && k.key != ToolkitKey::Space;
  return named || k.modifiers.ctrl || k.modifiers.alt || k.modifiers.mac_cmd;
}

// Where held input that the window read over several batches splits into frames as the window
// splits what it reads: a command key gets a frame of its own with the text it types itself, so that
// it runs after the text typed before it and before the text typed after it.
class CommandBatch {
public:
  bool starts_later_frame(const Event& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    const bool text = std::holds_alternative<TextEvent>(e) || std::holds_alternative<ImeEvent>(e);
    const bool key = k != nullptr && k->pressed && !modifier_key(k->key);
    if (!text && !key) return false;
    const bool command = k != nullptr && command_key(*k);
    if (command_ && (key || !own_text_)) return true;
    if (command && input_) return true;
    own_text_ = command;
    command_ = command_ || command;
    input_ = true;
    return false;
  }

private:
  bool command_ = false;
  bool own_text_ = false;  // the last event read was the command key
  bool input_ = false;
};

// Frames in a row whose keys may wait for a field's activation: a bound, so that no state of Dear
// ImGui's requests can stop the typing.
constexpr int kMaxActivationHolds = 4;

bool from_the_keyboard(const Event& e) {
  return std::holds_alternative<KeyEvent>(e) || std::holds_alternative<TextEvent>(e) ||
         std::holds_alternative<ImeEvent>(e) || std::holds_alternative<CopyEvent>(e) ||
         std::holds_alternative<CutEvent>(e) || std::holds_alternative<PasteEvent>(e);
}

}  // namespace

Ui::Ui(PlatformHooks hooks) : hooks_(std::move(hooks)) {}

void Ui::begin_frame(FrameInput input, RepaintScheduler::Clock::time_point now) {
  ++pass_;
  relayout_wanted_ = false;
  frame_dt_ = last_frame_ ? std::chrono::duration<double>(now - *last_frame_).count() : 0.0;
  last_frame_ = now;
  repaint_.begin_frame(now);
  input_ = std::move(input);
  hold_back_events(now);
  modifiers_fed_ = input_.modifiers;
  if (paste_requested_) {
    paste_requested_ = false;
    std::optional<std::string> text = hooks_.read_clipboard ? hooks_.read_clipboard() : std::nullopt;
    if (text && !text->empty()) {
      input_.raw.insert(input_.raw.begin(), PasteEvent{*text});
      input_.events.insert(input_.events.begin(), PasteEvent{std::move(*text)});
    }
  }
  access_.clear();
  widgets_.clear();
  std::fill(std::begin(pressed_), std::end(pressed_), false);
  std::fill(std::begin(released_), std::end(released_), false);
  std::fill(std::begin(clicked_), std::end(clicked_), false);
  for (const Event& e : input_.raw) {
    if (const auto* m = std::get_if<PointerMoved>(&e)) pointer_ = std::pair{m->x, m->y};
    if (std::holds_alternative<PointerGone>(e)) pointer_.reset();
    if (const auto* b = std::get_if<PointerButtonEvent>(&e)) {
      const int i = button_index(b->button);
      pointer_ = std::pair{b->x, b->y};
      if (b->pressed) {
        pressed_[i] = true;
        press_pos_[i] = pointer_;
      } else {
        released_[i] = true;
        clicked_[i] = clicked_[i] || press_pos_[i].has_value();
        press_pos_[i].reset();
      }
    }
    if (const auto* w = std::get_if<WheelEvent>(&e)) {
      pending_scroll_x_ += w->dx;
      pending_scroll_y_ += w->dy;
    }
  }
  // Spread the wheel movement over the next frames so that a notch scrolls smoothly, not in one jump.
  const float share = std::clamp(static_cast<float>(frame_dt_) * kScrollSmoothingRate, 0.0f, 1.0f);
  auto step = [&](float& pending) {
    float d = pending * share;
    if (std::fabs(pending - d) < 1.0f) d = pending;
    pending -= d;
    return d;
  };
  smooth_scroll_ = {step(pending_scroll_x_), step(pending_scroll_y_)};
  if (pending_scroll_x_ != 0 || pending_scroll_y_ != 0) repaint_.request_repaint(now);
}

bool Ui::text_field_activation_pending() const {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr) return false;
  // Asked for by request_focus: a field that has held the keyboard before.
  if (g->NavNextActivateId != 0 && g->InputTextState.ID == g->NavNextActivateId) return true;
  // A move to a field (SetKeyboardFocusHere, Tab) that Dear ImGui applies in the coming frame.
  if (!g->NavMoveSubmitted || (g->NavMoveFlags & ImGuiNavMoveFlags_Tabbing) == 0) return false;
  // The result as Dear ImGui picks it when it applies the move.
  const ImGuiNavItemData* result = g->NavMoveResultLocal.ID != 0   ? &g->NavMoveResultLocal
                                   : g->NavMoveResultOther.ID != 0 ? &g->NavMoveResultOther
                                                                   : nullptr;
  if ((g->NavTabbingCounter == 1 || g->NavTabbingDir == 0) && g->NavTabbingResultFirst.ID != 0)
    result = &g->NavTabbingResultFirst;
  return result != nullptr && (result->InFlags & ImGuiItemFlags_Inputable) != 0;
}

void Ui::hold_back_events(RepaintScheduler::Clock::time_point now) {
  // A field takes no key nor text in the frame Dear ImGui activates it in: they wait until it is active.
  const bool await_field = text_field_activation_pending() && activation_holds_ < kMaxActivationHolds;
  activation_holds_ = await_field ? activation_holds_ + 1 : 0;
  // Nor does a Tab move that goes on past a control nobody can press: a key read before it lands
  // would start from that control, which Tab cannot start from.
  const bool tab_moving = nav_.tab_dir != 0;
  const bool hold_keyboard = std::exchange(hold_next_keys_, false) || await_field || tab_moving;
  const ImGuiContext* g = ImGui::GetCurrentContext();
  // Dear ImGui reads the keys as states (a field, or its navigation in a dialog window): one frame
  // holds one change of each key.
  const bool states_read = await_field || nav_.on || (g != nullptr && g->ActiveId != 0 && g->InputTextState.ID == g->ActiveId);
  replaying_ = !held_.empty();
  const auto moving_press = [](const Event& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && k->pressed && moves_one_stop(k->key);
  };
  if (held_.empty() && !hold_keyboard && !states_read && deferred_button_releases_.empty() &&
      std::ranges::none_of(input_.raw, moving_press) &&
      std::ranges::count_if(input_.raw, [](const Event& e) { return std::holds_alternative<PointerButtonEvent>(e); }) < 2)
    return;
  std::vector<Event>& raw = input_.raw;
  // What waited comes first, in a frame of its own as far as the keyboard goes: the window batches
  // the keys it reads so that a command never runs before the text typed ahead of it.
  std::vector<Event> newer;
  const bool held_before = !held_.empty();
  if (held_before) {
    std::ranges::copy_if(raw, std::back_inserter(newer), from_the_keyboard);
    std::erase_if(raw, from_the_keyboard);
  }
  raw.insert(raw.begin(), held_.begin(), held_.end());
  held_.clear();
  // A press of a button or key whose release Dear ImGui has not seen yet starts a later frame, with
  // all that follows it: within one frame a double-click would be one click, two BackSpaces one. So
  // do typed text and a second editing key after an editing key: a field takes a frame's text first,
  // then one of its editing keys.
  bool released[5] = {};
  for (int b : deferred_button_releases_) released[b] = true;
  std::vector<ToolkitKey> keys_released;
  for (int k : deferred_key_releases_) keys_released.push_back(static_cast<ToolkitKey>(k));
  bool editing_key_seen = false;
  bool text_seen = false;
  CommandBatch batch;
  const auto second_press = std::ranges::find_if(raw, [&](const Event& e) {
    if (held_before && batch.starts_later_frame(e)) return true;
    if (states_read && std::holds_alternative<TextEvent>(e)) {
      text_seen = true;
      return editing_key_seen;
    }
    const auto* k = std::get_if<KeyEvent>(&e);
    // Dear ImGui's field drops the text of a frame whose Ctrl or Alt is down: a chord's modifier
    // pressed after text starts a later frame.
    if (k != nullptr && states_read && k->pressed && text_seen && chord_modifier(k->key)) return true;
    // Wherever the keyboard is, each press of Tab or an arrow gets a frame of its own, so that every
    // one moves it a stop, in the order typed.
    if (k != nullptr && ((states_read && read_as_key_state(*k)) || moves_one_stop(k->key))) {
      if (!k->pressed) {
        keys_released.push_back(k->key);
        return false;
      }
      if (std::ranges::find(keys_released, k->key) != keys_released.end()) return true;
      return states_read && edits_text(*k) && std::exchange(editing_key_seen, true);
    }
    const auto* b = std::get_if<PointerButtonEvent>(&e);
    if (b == nullptr) return false;
    // Nor does a field take keys in the frame a press elsewhere lets it go in: a press after text or
    // an editing key starts a later frame, which sees what they did (a list filtered anew).
    if (b->pressed) return released[button_index(b->button)] || (states_read && (text_seen || editing_key_seen));
    released[button_index(b->button)] = true;
    return false;
  });
  std::vector<Event> later(std::make_move_iterator(second_press), std::make_move_iterator(raw.end()));
  raw.erase(second_press, raw.end());
  if (hold_keyboard) {
    // Releases ahead of the first press or text go on: their presses have reached the widgets, and a
    // key Dear ImGui still sees down repeats (Tab, held so, would go on tabbing and keep the hold).
    const auto first = std::ranges::find_if(raw, [](const Event& e) {
      const auto* k = std::get_if<KeyEvent>(&e);
      return from_the_keyboard(e) && (k == nullptr || k->pressed);
    });
    std::copy_if(first, raw.end(), std::back_inserter(held_), from_the_keyboard);
    raw.erase(std::remove_if(first, raw.end(), from_the_keyboard), raw.end());
  }
  held_.insert(held_.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
  held_.insert(held_.end(), std::make_move_iterator(newer.begin()), std::make_move_iterator(newer.end()));
  // The chord modifiers held are those after the last key the frame keeps: a Ctrl pressed for a chord
  // that waits must not turn the text before it into a chord (Dear ImGui drops text typed with Ctrl).
  if (!held_.empty()) {
    Modifiers kept = modifiers_fed_;
    for (const Event& e : raw)
      if (const auto* k = std::get_if<KeyEvent>(&e)) kept = k->modifiers;
    kept.shift = input_.modifiers.shift;
    input_.modifiers = kept;
  }
  // Nothing has consumed events yet: the list the widgets take from is the frame's list.
  input_.events = raw;
  // What waits is fed by the frame that follows at once, never with the user's next key.
  if (!held_.empty()) repaint_.request_repaint(now);
}

void Ui::request_relayout(std::string reason) {
  relayout_wanted_ = true;
  relayout_reason_ = std::move(reason);
}

bool Ui::begin_relayout_pass() {
  if (!std::exchange(relayout_wanted_, false) || relayout_pass_ == pass_) return false;
  relayout_pass_ = pass_;
  // Dear ImGui sizes some things (a window's scroll bars) by the pass before: the frame after this
  // one settles them.
  repaint_.request_repaint();
  end_frame();
  ImGui::EndFrame();
  // The events were handled by the first pass; the second sees the state they left.
  input_.raw.clear();
  input_.events.clear();
  access_.clear();
  widgets_.clear();
  std::fill(std::begin(pressed_), std::end(pressed_), false);
  std::fill(std::begin(released_), std::end(released_), false);
  std::fill(std::begin(clicked_), std::end(clicked_), false);
  smooth_scroll_ = {0, 0};
  feed_imgui();
  ImGui::GetIO().DeltaTime = 1e-4f;
  ImGui::NewFrame();
  return true;
}

void Ui::hold_keys_from(std::size_t index) {
  auto& events = input_.events;
  if (index >= events.size()) return;
  const auto from = events.begin() + static_cast<std::ptrdiff_t>(index);
  std::vector<Event> waiting;
  std::copy_if(from, events.end(), std::back_inserter(waiting), from_the_keyboard);
  if (waiting.empty()) return;
  events.erase(std::remove_if(from, events.end(), from_the_keyboard), events.end());
  // The frame fed them to Dear ImGui before the widget that holds them ran: a field would type them now.
  for (auto e = waiting.rbegin(); e != waiting.rend(); ++e)
    if (const auto* t = std::get_if<TextEvent>(&*e)) take_back_fed_text(t->text);
  held_.insert(held_.begin(), std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end()));
  repaint_.request_repaint();
}

bool Ui::consume_key(ToolkitKey key, Modifiers mods) {
  auto& events = input_.events;
  for (auto it = events.begin(); it != events.end(); ++it) {
    const auto* k = std::get_if<KeyEvent>(&*it);
    if (k != nullptr && k->pressed && k->key == key && k->modifiers == mods) {
      events.erase(it);
      return true;
    }
  }
  return false;
}

std::size_t Ui::consume_events(const std::function<bool(const Event&)>& pred) {
  return std::erase_if(input_.events, pred);
}

void Ui::note_widget(WidgetId id, Rect rect) { widgets_.emplace_back(id, rect); }

void Ui::note_last_item() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.LastItemData.ID == 0) return;
  const ImRect& r = g.LastItemData.Rect;
  note_widget(g.LastItemData.ID, Rect{r.Min.x, r.Min.y, r.Max.x, r.Max.y});
}

std::pair<float, float> Ui::smooth_scroll_delta() const {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (g != nullptr && g->HoveredWindow != nullptr && g->CurrentWindow != nullptr &&
      g->HoveredWindow->RootWindow != g->CurrentWindow->RootWindow)
    return {0, 0};
  return smooth_scroll_;
}

bool Ui::pointer_pressed(PointerButton b) const { return pressed_[button_index(b)]; }
bool Ui::pointer_released(PointerButton b) const { return released_[button_index(b)]; }
bool Ui::pointer_clicked(PointerButton b) const { return clicked_[button_index(b)]; }

void Ui::request_focus(WidgetId id) {
  focus_ = id;
  focus_requested_pass_ = pass_;
  if (ImGui::GetCurrentContext() == nullptr) return;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // Dear ImGui's own text fields hold the keyboard while active: activate the one asked for, and
  // release one that would otherwise go on taking the keys.
  if (g.InputTextState.ID == id && g.ActiveId == id) return;
  if (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId) ImGui::ClearActiveID();
  activate_text_field_ = id;
}

bool Ui::focused_field_left() const {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  // The close button Escape pressed took the field's place: the field was left for it.
  return g != nullptr && focus_ && (g->InputTextState.ID == *focus_ || toolkit_field_ == *focus_) &&
         g->ActiveIdPreviousFrame == *focus_ && (g->ActiveId == 0 || g->ActiveId == nav_.close_button);
}

void Ui::surrender_focus(WidgetId id) {
  if (!has_focus(id)) return;
  focus_.reset();
  if (ImGui::GetCurrentContext() != nullptr && ImGui::GetActiveID() == id) ImGui::ClearActiveID();
}

void Ui::keep_navigation_keys(WidgetId id) {
  keep_navigation_keys(id, {ToolkitKey::Tab, ToolkitKey::ArrowUp, ToolkitKey::ArrowDown, ToolkitKey::ArrowLeft,
                            ToolkitKey::ArrowRight});
}

void Ui::keep_navigation_keys(WidgetId id, std::vector<ToolkitKey> keys) {
  if (!has_focus(id)) return;
  keep_nav_ = id;
  keep_nav_until_ = pass_ + 1;
  keep_nav_keys_ = std::move(keys);
}

void Ui::end_frame() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // The close button Escape pressed holds on to nothing: the field that had the keyboard was left in
  // this frame, as Escape in it leaves it, and the keyboard goes on from here.
  if (nav_.close_button != 0 && g.ActiveId == nav_.close_button) ImGui::ClearActiveID();
  pass_escape_to_new_window();
  if (activate_text_field_) {
    ImGui::ActivateItem(*activate_text_field_);
    activate_text_field_.reset();
  }
  // A Dear ImGui text field that the user activated takes the focus; one that was left loses it.
  // One whose window closed while it was active, so that Dear ImGui let it go unseen, loses it too:
  // else nothing would hold the keyboard. That holds also when the window wiped the field's state
  // as it closed (a passphrase). One asked for lately is still being activated.
  const bool toolkit_field = focus_ && (g.InputTextState.ID == *focus_ || toolkit_field_ == *focus_);
  const bool field_gone = toolkit_field && g.ActiveId != *focus_ && g.ActiveIdPreviousFrame != *focus_ &&
                          focus_requested_pass_ + 2 < pass_;
  if (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId) {
    focus_ = toolkit_field_ = g.ActiveId;
  } else if (focused_field_left() || field_gone) {
    focus_.reset();
  }
  // The ids under the pointer, topmost (last recorded) first.
  under_pointer_.clear();
  if (pointer_) {
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it)
      if (it->second.contains(pointer_->first, pointer_->second)) under_pointer_.push_back(it->first);
  }
  // Pointer input elsewhere takes the focus away, as the surrender setting says; not from a widget
  // the click itself gave it to (a button that sends the keyboard to a view).
  if (focus_ && surrender_ != FocusSurrender::Never && focus_requested_pass_ != pass_) {
    const bool gesture = surrender_ == FocusSurrender::OnPress ? pointer_pressed(PointerButton::Primary)
                                                               : pointer_clicked(PointerButton::Primary);
    if (gesture && std::find(under_pointer_.begin(), under_pointer_.end(), *focus_) == under_pointer_.end() &&
        g.InputTextState.ID != *focus_)
      focus_.reset();
  }
  // A widget that was drawn before and is not drawn now (the tab it belongs to was left) gives the
  // focus up, so that the focus steering of the window can hand it to what is shown instead.
  const auto drawn_now = [&](WidgetId id) {
    return std::ranges::any_of(widgets_, [id](const auto& w) { return w.first == id; });
  };
  if (focus_ && !drawn_now(*focus_) && std::ranges::find(drawn_before_, *focus_) != drawn_before_.end())
    focus_.reset();
  drawn_before_.clear();
  for (const auto& w : widgets_) drawn_before_.push_back(w.first);
  if (keep_nav_ && (pass_ >= keep_nav_until_ || !has_focus(*keep_nav_))) keep_nav_.reset();
  panels_before_ = std::exchange(panels_now_, {});
  ring_stop_before_ = std::exchange(ring_stop_now_, 0);
  escape_kept_before_ = std::exchange(escape_kept_now_, {});
}

bool Ui::has_text_field_state(WidgetId id) const {
  return ImGui::GetCurrentContext() != nullptr && ImGui::GetInputTextState(id) != nullptr;
}

std::optional<FieldSelection> Ui::text_field_selection(WidgetId id) const {
  if (ImGui::GetCurrentContext() == nullptr) return std::nullopt;
  const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  if (state == nullptr) return std::nullopt;
  const auto& stb = state->Stb;
  FieldSelection s;
  s.primary = stb.cursor;
  s.secondary = stb.select_start == stb.select_end ? stb.cursor
                : stb.cursor == stb.select_end     ? stb.select_start
                                                   : stb.select_end;
  return s;
}

bool Ui::set_text_field_selection(WidgetId id, FieldSelection selection) {
  if (ImGui::GetCurrentContext() == nullptr) return false;
  ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  if (state == nullptr) return false;
  const std::optional<FieldSelection> before = text_field_selection(id);
  auto& stb = state->Stb;
  const int len = state->CurLenW;
  const int primary = std::clamp(selection.primary, 0, len);
  const int secondary = std::clamp(selection.secondary, 0, len);
  const bool same_span = before && std::min(before->primary, before->secondary) == std::min(primary, secondary) &&
                         std::max(before->primary, before->secondary) == std::max(primary, secondary);
  stb.cursor = primary;
  stb.select_start = secondary;
  stb.select_end = primary;
  if (!same_span) stb.has_preferred_x = 0;
  state->CursorAnimReset();
  return true;
}

void Ui::copy_text(const std::string& text) {
  if (hooks_.write_clipboard) hooks_.write_clipboard(text);
}

void Ui::request_system_paste() {
  paste_requested_ = true;
  repaint_.request_repaint();
}

void draw_in_front() { ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow()); }

}  // namespace brisa::ui
