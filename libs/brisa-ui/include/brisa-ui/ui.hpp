// The toolkit layer's per-window state over one Dear ImGui context: the frame's input, per-id memory,
// the popup slot, keyboard focus by widget id, the widgets under the pointer, text-field selections,
// clipboard and paste requests, repaints, the pass counter and the accessibility records.
//
// A frame, on the UI thread:
//   ui.begin_frame(input)   the frame's events; the pass counter moves on
//   ... shortcut step and other consumers remove events from ui.input().events ...
//   ui.feed_imgui()         what is left reaches Dear ImGui (before ImGui::NewFrame)
//   ImGui::NewFrame(); widgets (they may still consume events); ui.end_frame(); ImGui::Render();
#pragma once

#include "brisa-ui/events.hpp"
#include "brisa-ui/galley.hpp"
#include "brisa-ui/images.hpp"
#include "brisa-ui/memory.hpp"
#include "brisa-ui/repaint.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisa::ui {

// When a focused widget loses the keyboard focus through pointer input elsewhere.
enum class FocusSurrender : std::uint8_t { OnPress, OnClick, Never };

// A text field's selection in characters: `primary` moves, `secondary` is the anchor; the flags are
// the line affinity of a position at a wrap.
struct FieldSelection {
  int primary = 0;
  int secondary = 0;
  bool primary_prefers_next_row = false;
  bool secondary_prefers_next_row = false;
  bool empty() const { return primary == secondary; }
  friend bool operator==(const FieldSelection&, const FieldSelection&) = default;
};

enum class AccessOrientation : std::uint8_t { Horizontal, Vertical };

// A numeric value that assistive technology can read and step.
struct AccessNumber {
  double current = 0, minimum = 0, maximum = 0, step = 0;
  friend bool operator==(const AccessNumber&, const AccessNumber&) = default;
};

// The requests a node accepts from assistive technology.
struct AccessActions {
  bool increment = false, decrement = false, set_value = false;
  friend bool operator==(const AccessActions&, const AccessActions&) = default;
};

// What a widget tells assistive technology; kept as data for tests.
struct AccessNode {
  AccessNode(WidgetId id_ = 0, std::string role_ = {}, std::string label_ = {}, std::string value_ = {},
             bool enabled_ = true, Rect rect_ = {})
      : id(id_), role(std::move(role_)), label(std::move(label_)), value(std::move(value_)), enabled(enabled_),
        rect(rect_) {}
  WidgetId id = 0;
  std::string role;  // "button", "text-field", "splitter", "list", ...
  std::string label;
  std::string value;
  bool enabled = true;
  Rect rect;
  std::vector<std::string> tags;  // the toolkit's tags: "combo", "open", ...
  std::optional<WidgetId> labelled_by;
  std::optional<WidgetId> active_descendant;  // a composite widget's current item, which has no focus of its own
  std::optional<AccessOrientation> orientation;
  std::optional<AccessNumber> number;
  AccessActions actions;
  bool live_polite = false;  // a live region: its changes are read out once the user is idle
};

// How the layer reaches the platform; the window start fills it with SDL, tests with fakes.
struct PlatformHooks {
  std::function<std::optional<std::string>()> read_clipboard;
  std::function<void(const std::string&)> write_clipboard;
};

class Ui {
public:
  explicit Ui(PlatformHooks hooks = {});

  // ---- frame
  void begin_frame(FrameInput input, RepaintScheduler::Clock::time_point now = RepaintScheduler::Clock::now());
  FrameInput& input() { return input_; }
  const FrameInput& input() const { return input_; }
  // Applies the remaining events to the current Dear ImGui context's io. Call once, before NewFrame.
  // In a focused dialog window Tab and Shift+Tab then move between its controls, the arrows where
  // Dear ImGui moves, and Space or Enter press the highlighted button or toggle the checkbox; in a
  // combo list or popup opened from it the arrows and Enter choose, and Escape closes only the popup.
  void feed_imgui();
  // After the widgets: focus surrender, the focus of Dear ImGui's own text fields, the pointer record.
  void end_frame();
  // Frames since the layer started; the first frame is pass 1.
  std::uint64_t pass() const { return pass_; }
  double frame_seconds() const { return frame_dt_; }

  // The keyboard's events of the next frame wait for the frame after it, still in their order, with any
  // held before. A key or click that may have closed the window holding the keyboard leaves that frame,
  // which no longer draws the window, to hand the keyboard on; the keys typed meanwhile then reach
  // their new owner.
  void hold_keys_for_a_frame() { hold_next_keys_ = true; }
  // The keyboard's events still in this frame's list from `index` on wait for the next frame, ahead of
  // what comes then: a key that moved the keyboard elsewhere (into the menus) came with keys typed
  // after it, which are for where it went and are read there one pass later, in their order. Their
  // text fed to Dear ImGui already is taken back.
  void hold_keys_from(std::size_t index);
  // Input of this frame waits for the next one: a field being activated, or a key changing twice.
  bool holds_input() const { return !held_.empty(); }
  // The time Dear ImGui is to see pass in this frame, `seconds` of the clock: almost none in a frame
  // that hands over input read before it, which came at once. A double-click read whole and handed
  // over a frame a click stays a double-click when frames last longer than its 0.3 s.
  double toolkit_seconds(double seconds) const { return replaying_ ? std::min(seconds, 0.001) : seconds; }

  // ---- second layout pass
  // A size measured this frame changed what the layout depends on: this frame's output is to be
  // dropped and the frame laid out once more. The reason is kept for tests.
  void request_relayout(std::string reason);
  const std::optional<std::string>& relayout_reason() const { return relayout_reason_; }
  // After the widgets, when a second pass was asked for and this frame had none yet: ends the Dear
  // ImGui frame unrendered and starts another with no new events and a tiny time step; the caller
  // then lays out again, and a repaint is due. False, and nothing done, otherwise.
  bool begin_relayout_pass();

  // ---- consuming input
  // Removes the first press of `key` whose modifiers are exactly `mods`; true when there was one.
  bool consume_key(ToolkitKey key, Modifiers mods = {});
  // Removes every event for which `pred` holds; the count removed.
  std::size_t consume_events(const std::function<bool(const Event&)>& pred);
  // A text event consumed after feed_imgui has reached Dear ImGui's queue already: this takes the
  // characters of the last event fed with `text` and not taken back yet out again, so that a Dear
  // ImGui field drawn later in the frame does not type them. Nothing when no such text was fed.
  void take_back_fed_text(std::string_view text);

  // ---- memory and popup slot
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  bool is_popup_open(WidgetId id) const { return popup_ && *popup_ == id; }
  std::optional<WidgetId> open_popup_id() const { return popup_; }
  void open_popup(WidgetId id) { popup_ = id; }  // replaces whatever popup was open
  void close_popup() { popup_.reset(); }
  void toggle_popup(WidgetId id) { is_popup_open(id) ? close_popup() : open_popup(id); }

  // ---- pointer
  std::optional<std::pair<float, float>> pointer() const { return pointer_; }
  // Records that widget `id` covers `rect` this frame (screen points); Dear ImGui's items are
  // recorded by note_last_item right after the call that made them.
  void note_widget(WidgetId id, Rect rect);
  void note_last_item();
  // Ids of the widgets under the pointer, last recorded first (the topmost), as of the last end_frame.
  const std::vector<WidgetId>& widgets_under_pointer() const { return under_pointer_; }
  // This frame's pointer buttons: pressed, released, or clicked (released where it was pressed).
  bool pointer_pressed(PointerButton button) const;
  bool pointer_released(PointerButton button) const;
  bool pointer_clicked(PointerButton button) const;
  // The wheel movement to apply this frame, in points, spread over a few frames; none for a widget
  // of a Dear ImGui window that another window under the pointer covers, which the wheel scrolls.
  std::pair<float, float> smooth_scroll_delta() const;

  // ---- keyboard focus
  std::optional<WidgetId> focused() const { return focus_; }
  bool has_focus(WidgetId id) const { return focus_ && *focus_ == id; }
  // Gives the focus to `id` now; a Dear ImGui text field is activated for the next frame.
  void request_focus(WidgetId id);
  // The focus is on a Dear ImGui text field that was left in this frame; it goes when the frame ends.
  bool focused_field_left() const;
  void surrender_focus(WidgetId id);
  // The focused widget keeps Tab and the arrow keys this frame and the next: they are not fed to Dear ImGui.
  void keep_navigation_keys(WidgetId id);
  // The same for the given keys only; the others stay with Dear ImGui.
  void keep_navigation_keys(WidgetId id, std::vector<ToolkitKey> keys);
  // A key capture in progress: Dear ImGui gets no key press or text in the next frame, whatever has
  // focus; releases still reach it, so that no key stays down.
  void keep_every_key() { keep_all_until_ = pass_ + 1; }
  void set_focus_surrender(FocusSurrender mode) { surrender_ = mode; }
  FocusSurrender focus_surrender() const { return surrender_; }

  // ---- panels
  // Lets Tab reach every control of the current Dear ImGui window, a panel without a title bar, once
  // the user is in it; call every frame between its Begin and End. Tab past the panel's last control
  // goes round to its first, Shift+Tab past its first to its last: the keyboard stays in the panel
  // until Escape, a click elsewhere, or a widget that takes the keyboard.
  void navigable_panel();
  // The same, for a window that joins the ring of every such panel while it is drawn (a running
  // job's Stop): Tab past a panel's end comes here, and past this window's end goes on round the
  // panel the user came from.
  void ring_stop_panel();
  // The keyboard is on the ring's stop, reached by Tab from a panel: once the stop is no longer
  // drawn, the keyboard goes on round the ring to that panel's first control.
  bool ring_stop_has_keyboard() const { return nav_.panel != 0 && nav_.ring_origin != 0; }
  // Dear ImGui's focus is in such a panel (the user clicked it), so Tab may enter it.
  bool in_navigable_panel() const;
  // The user tabbed into such a panel and has not left it: it holds the keyboard.
  bool panel_has_keyboard() const { return nav_.panel != 0; }
  // Escape left the panel in this frame: the keyboard is free for the text again.
  bool panel_left_by_keys() const { return nav_.left_panel_pass == pass_; }
  // Tab went past the last control of the panel window named `window` in this frame (or Shift+Tab
  // past its first), on its way round: a panel with a stop of its own that Dear ImGui does not see
  // (a list that takes the keyboard) gives it the keyboard then.
  bool panel_tabbed_past_end(std::string_view window) const { return panel_tabbed_past(window, 1); }
  bool panel_tabbed_past_start(std::string_view window) const { return panel_tabbed_past(window, -1); }
  // The panel window named `window`, drawn in the last frame, takes the keyboard at its first control
  // (dir 1) or its last (dir -1), as if the user had tabbed into it; false when there is no such window.
  bool enter_panel(std::string_view window, int dir = 1);
  // A stop of the panel that Dear ImGui does not see (a list) took the keyboard: the control Dear
  // ImGui's Tab landed on lets it go, so that Enter or Space reach the stop, not that control.
  void leave_panel_control();

  // ---- windows with a close button
  // Escape pressed while a window with a close button holds the keyboard presses that button, so the
  // window closes, or asks first, as a click there would; not while something smaller is open over
  // it (a popup of it, the popup slot's, a menu or a capture, which keep their keys) or the key went
  // elsewhere. A window whose Escape does something else first (clears a field, stops its running
  // job) calls this between its Begin and End in each frame it keeps Escape for itself.
  void window_keeps_escape();

  // ---- text fields (Dear ImGui keeps the state of the active one only)
  bool has_text_field_state(WidgetId id) const;
  std::optional<FieldSelection> text_field_selection(WidgetId id) const;
  // False when the field has no stored state. The layout cursor is kept only when the selection covers
  // the same characters as before.
  bool set_text_field_selection(WidgetId id, FieldSelection selection);

  // ---- clipboard
  void copy_text(const std::string& text);
  // A Paste event with the clipboard text starts the next frame; a repaint makes that frame come.
  void request_system_paste();

  // ---- repaint
  RepaintScheduler& repaint() { return repaint_; }

  // ---- images, kept for the window's life
  ImageService& images() { return images_; }

  // ---- accessibility (rebuilt every frame)
  void describe(AccessNode node) { access_.push_back(std::move(node)); }
  const std::vector<AccessNode>& access_nodes() const { return access_; }

private:
  friend struct ClipboardAccess;
  friend struct WindowNavigation;

  // Dear ImGui's keyboard navigation runs only in frames that start with a dialog window focused (one
  // with a title bar, not a panel, menu or popup), so the panels and the text keep every key.
  struct NavState {
    bool on = false;
    bool in_popup = false;       // the frame starts in a popup of the dialog (a combo's list)
    std::uint32_t shown_id = 0;  // the navigated item at the frame's start, when drawn and highlighted
    int tab_dir = 0;             // a Tab move still looking for a control to land on
    int skips = 0;
    bool from_control = false;   // the move started on a control, not from outside the window
    std::uint32_t from_id = 0;   // that control
    Rect from;                   // that control's place in its window
    std::uint32_t panel = 0;     // the navigable panel the user tabs through
    std::uint64_t left_panel_pass = 0;
    std::uint32_t ring_origin = 0;  // the panel a Tab left for the ring's stop, where the ring goes on
    std::uint64_t past_end_pass = 0;  // the frame a Tab went past a panel's end, the panel, and the
    std::uint32_t past_end_panel = 0;  // way it went (1 past the last control, -1 past the first)
    int past_end_dir = 0;
    int enter_dir = 0;              // a panel entered without a Tab: its first (1) or last (-1) control is sought
    bool popup_at_start = false;    // a popup was open as the frame started: an Escape is its
    std::uint32_t close_button = 0;  // the close button Escape pressed, and the control that held the
    std::uint32_t nav_before_close = 0;  // keyboard before, for a window that stays (it asks first)
    bool escape_unclaimed = false;   // an Escape of this frame found no window to close, and the window
    std::uint32_t close_next = 0;    // that appeared with the keyboard in that frame, closed in the next
  };
  void prepare_window_navigation();
  // After the widgets: an Escape that came with the opening of a window (typed at once after the
  // chord) closes that window in the next frame, as it would have had the window been there before.
  void pass_escape_to_new_window();
  bool panel_tabbed_past(std::string_view window, int dir) const;
  // Moves what waits for a later frame out of the frame's input, and puts what waited before in.
  void hold_back_events(RepaintScheduler::Clock::time_point now);
  // Dear ImGui activates a text field in the coming frame, which then ignores that frame's keys.
  bool text_field_activation_pending() const;
  NavState nav_;

  PlatformHooks hooks_;
  std::optional<std::string> paste_fed_;  // the text of a Paste event fed to Dear ImGui this frame
  struct FedText {
    std::string text;
    int start = 0, length = 0;  // its characters in Dear ImGui's input queue
  };
  std::vector<FedText> texts_fed_;  // the text events fed this frame, not taken back
  std::string clipboard_buffer_;          // what Dear ImGui's clipboard read points into
  FrameInput input_;
  Memory memory_;
  std::optional<WidgetId> popup_;
  std::optional<WidgetId> focus_;
  WidgetId toolkit_field_ = 0;  // the Dear ImGui text field that last took the focus
  std::uint64_t focus_requested_pass_ = 0;  // the pass in which request_focus last ran
  std::optional<WidgetId> keep_nav_;  // the widget that keeps the navigation keys, and until which pass
  std::uint64_t keep_nav_until_ = 0;
  std::vector<ToolkitKey> keep_nav_keys_;
  std::uint64_t keep_all_until_ = 0;
  FocusSurrender surrender_ = FocusSurrender::OnClick;
  std::optional<std::pair<float, float>> pointer_;
  std::optional<std::pair<float, float>> press_pos_[5];
  bool pressed_[5] = {};
  bool released_[5] = {};
  bool clicked_[5] = {};
  std::vector<std::pair<WidgetId, Rect>> widgets_;
  std::vector<WidgetId> drawn_before_;  // the widgets noted in the previous frame
  std::vector<std::uint32_t> panels_now_, panels_before_;  // the navigable panels of this and the last frame
  std::uint32_t ring_stop_now_ = 0, ring_stop_before_ = 0;  // the window every panel's ring passes
  std::vector<std::uint32_t> escape_kept_now_, escape_kept_before_;  // windows that answer Escape themselves
  std::vector<WidgetId> under_pointer_;
  std::optional<WidgetId> activate_text_field_;
  bool paste_requested_ = false;
  bool hold_next_keys_ = false;
  Modifiers modifiers_fed_;   // the modifiers of the last frame's input as fed
  int activation_holds_ = 0;  // frames in a row whose keys waited for a field's activation
  std::vector<Event> held_;  // events that start the next frame
  bool replaying_ = false;   // this frame's input was read by an earlier frame
  float pending_scroll_x_ = 0, pending_scroll_y_ = 0;
  std::pair<float, float> smooth_scroll_{0, 0};
  std::vector<int> deferred_key_releases_;
  std::vector<int> deferred_button_releases_;
  RepaintScheduler repaint_;
  ImageService images_;
  std::optional<RepaintScheduler::Clock::time_point> last_frame_;
  double frame_dt_ = 0;
  std::uint64_t pass_ = 0;
  std::vector<AccessNode> access_;
  bool relayout_wanted_ = false;
  std::uint64_t relayout_pass_ = 0;  // the pass that was laid out twice
  std::optional<std::string> relayout_reason_;
};

// The rectangle of the control that holds the keyboard in Dear ImGui's navigation; none when no
// control drawn this frame does. Asked after the frame's widgets.
std::optional<Rect> keyboard_focus_rect();

// Whether another window with a title bar than the current one (a prompt, or a window opened from
// it) holds Dear ImGui's keyboard focus: a field that takes the keyboard back in every frame leaves
// it there, so that the window opened last stays above with the keyboard.
bool another_window_has_keyboard();

// Draws the current Dear ImGui window above every other one without taking the keyboard focus from
// the window that holds it; call between its Begin and End, every frame it is to stay in front.
void draw_in_front();

}  // namespace brisa::ui
