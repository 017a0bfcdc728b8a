// The detail pane with its capture field, the conflict and set prompts, the message line and the
// bottom buttons.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <string>

#include <brisa-keymap/dialog_texts.hpp>
#include <brisa-keymap/set_actions.hpp>
#include <brisa-keymap/summary.hpp>
#include <brisa-ui/galley.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "view.hpp"

namespace brisa::keymap::view {
namespace {

// Draws the selected command's pane and the bars under it anew each frame, with draw_detail_pane
// and draw_lower_bars as the two entry points. Both work on one ShortcutsDialogState: a chord
// comes in through the capture field or as typed text, shows up as state.pending, and goes on from
// there when Assign is pressed. Prompts and messages are drawn from the same state, and their
// buttons call functions that change it. Small flags that must outlast a frame live in ImGui's
// state storage, keyed by ID, so code sharing a flag must run in the same window and under the
// same ID stack.
constexpr float kCaptureFieldWidth = 160;
// Taken off on both sides when the text is shortened, so a chord or prompt has 160 - 2 * 6 = 148
// pixels.
constexpr float kCaptureTextInset = 6;

void weak_text(const View& v, const std::string& text) {
  // The push and the pop must stay paired, or the colour leaks into whatever is drawn next.
  // Passing the text through "%s" keeps a percent sign in a label from being read as a format.
  ImGui::PushStyleColor(ImGuiCol_Text, v.weak_colour);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

void warning_text(const View& v, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, v.warning_colour);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// Gives the fallback for an empty list, else the texts with commas between them: "Ctrl+K" and "F5"
// become "Ctrl+K, F5". The separator depends on the output so far being non-empty, not on the
// index.
std::string joined(const std::vector<std::string>& texts, const std::string& none) {
  if (texts.empty()) return none;
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
  return out;
}

// A command that the keymap does not know counts as application-wide, so callers get a scope in
// either case.
std::string scope_of(const View& v, const CommandCall& call) {
  const std::optional<std::uint32_t> index = find_command(v.host.keymap, call);
  return index ? v.host.keymap.specs[*index].scope : std::string(kApplicationScope);
}

// A holder's label, with its binding's scope when that is not the holder's own.
std::string holder_text(const View& v, const BindingConflict& c) {
  const std::string label = keymap_command_label(v.host.texts, v.host.keymap, c.call);
  // A binding without a scope of its own applies in the command's scope, so only an explicit and
  // different scope is worth naming.
  if (!c.binding.scope || *c.binding.scope == scope_of(v, c.call)) return label;
  return fill_template(v.text("{label} ({scope})"),
                       {{"label", label}, {"scope", scope_display_name(v.host.texts, *c.binding.scope)}});
}

// Unlike holder_text, this names the scope in every case, because the scope is what explains why
// both shortcuts can work.
std::string also_works_text(const View& v, const BindingConflict& c) {
  const std::string scope = c.binding.scope ? *c.binding.scope : scope_of(v, c.call);
  return fill_template(v.text("{label} ({scope}, both work)"),
                       {{"label", keymap_command_label(v.host.texts, v.host.keymap, c.call)},
                        {"scope", scope_display_name(v.host.texts, scope)}});
}

// The chord as typed text; Enter reads it, an error stays under the field with the text as typed.
void draw_typed_entry(View& v, const CommandCall& command) {
  ShortcutsDialogState& state = v.state;
  // The field edits a fixed buffer that is refilled from state.typed_text each frame, so
  // typed_text must hold a value here. At most 127 bytes are copied; the zero-filled last byte
  // ends the string, and longer text is cut.
  std::array<char, 128> buffer{};
  std::copy_n(state.typed_text->data(), std::min(state.typed_text->size(), buffer.size() - 1), buffer.data());
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  // draw_pending sets this flag when the link to typed entry is clicked. Both sides must compute
  // the same ID, so neither may be wrapped in an extra PushID alone.
  const ImGuiID focus = ImGui::GetID("type_focus");
  // The field becomes active in the frame after the request and takes no typing in it: that frame
  // comes at once, not with the first key.
  if (storage.GetInt(focus) != 0) {
    // Acts on the next widget submitted, so it has to stand before the input field.
    ImGui::SetKeyboardFocusHere();
    v.ui.repaint().request_repaint();
  }
  // Cleared once served; left set, it would pull the keyboard back to the field in every frame.
  storage.SetInt(focus, 0);
  ImGui::SetNextItemWidth(160);
  const std::string hint = v.host.keymap.layout == ChordLayout::Pc ? "Ctrl+Shift+K" : "Cmd+Shift+K";
  // Returns true only in the frame where Enter is pressed, while edits still reach the buffer as
  // they are typed.
  const bool entered = ImGui::InputTextWithHint("##type", hint.c_str(), buffer.data(), buffer.size(),
                                                ImGuiInputTextFlags_EnterReturnsTrue);
  v.report("shortcuts.type", v.text("New shortcut:"));
  if (ImGui::IsItemActive()) state.typing_text = true;
  // Carries this frame's typing over to the next one, which builds its buffer from this string.
  state.typed_text = buffer.data();
  if (entered) {
    // The capture field or the error takes the field's place in the next frame.
    v.ui.repaint().request_repaint();
    // A copy, because enter_chord_text also receives the state that owns the original and may
    // change it during the call.
    const std::string text = *state.typed_text;
    // A returned string is the error to show; no value means the text was accepted, and clearing
    // typed_text then brings the capture field back.
    if (std::optional<std::string> error = enter_chord_text(state, v.host, command, text)) {
      state.typed_error = std::move(error);
      // The field keeps the keyboard, so that the text can be put right.
      storage.SetInt(focus, 1);
    } else {
      state.typed_text.reset();
      state.typed_error.reset();
    }
  }
  // Stands outside the Enter branch so that the error stays visible in the frames after the one
  // that produced it.
  if (state.typed_error) warning_text(v, warning_label(*state.typed_error));
}

// The context the new shortcut gets: the command's own ("Default") or another one.
void draw_context_row(View& v, const CommandCall& command) {
  ShortcutsDialogState& state = v.state;
  // Choices and names are matched by index. An empty choice stands for the command's own scope,
  // just as an empty capture_scope does.
  const std::vector<std::optional<std::string>> choices = scope_choices(v.host.keymap, command);
  const std::vector<std::string> names = scope_choice_names(v.host.texts, choices);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(v.text("Context:").c_str());
  ImGui::SameLine();
  const std::string shown = state.capture_scope ? scope_display_name(v.host.texts, *state.capture_scope) : v.text("Default");
  // The outer optional tells whether an entry was picked, the inner one which scope it was.
  // Picking the command's own scope therefore gives a set outer value holding an empty inner one,
  // which differs from picking nothing.
  std::optional<std::optional<std::string>> chosen;
  drop_down(v, "context", shown, fitted_drop_down_width(shown),
            "shortcuts.context", v.text("Context:"), [&](ui::Ui&) {
              for (std::size_t i = 0; i < choices.size() && i < names.size(); ++i) {
                // The index keeps entries apart for ImGui even if two scopes have the same display
                // name.
                ImGui::PushID(static_cast<int>(i));
                if (drop_down_entry(names[i], choices[i] == state.capture_scope)) chosen = choices[i];
                ImGui::PopID();
              }
            });
  // Applied once the list is drawn, so that all entries in a frame are compared with the same
  // current scope.
  if (chosen) set_capture_scope(state, v.host, *chosen);
}

// The capture field: a box that captures a chord for this command while it holds the keyboard. A click
// or the keyboard arriving starts the capture; the keyboard leaving ends it with nothing proposed.
void new_shortcut_field(View& v, const CommandCall& command, const CommandSpec& spec) {
  ShortcutsDialogState& state = v.state;
  // Stays null when nothing is being captured and also when the running capture is of another kind
  // than one for a command's new shortcut.
  const auto* running = state.capture ? std::get_if<PendingFor>(&*state.capture) : nullptr;
  // A capture begun for a command the pane no longer shows would hand its chord to a command out of view.
  if (running != nullptr && running->command != command) {
    cancel_capture(state);
    running = nullptr;
  }
  const KeymapTexts& texts = v.host.texts;
  const ChordLayout layout = v.host.keymap.layout;
  // A proposal made for another command is not shown in this field.
  const bool proposed = state.pending && state.pending->command == command;
  // A running capture wins over an earlier proposal: the prompt, with any chord held at the
  // moment, then the proposed chord, then "None".
  const std::string shown =
      running != nullptr
          ? capture_prompt_text(texts, layout, state.held_press ? std::optional(state.held_press->chord) : std::nullopt)
      : proposed ? binding_display_text(texts, layout, state.pending->binding, spec.scope)
                 : v.text("None");

  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect box(at, ImVec2(at.x + kCaptureFieldWidth, at.y + ImGui::GetFrameHeight()));
  const ImGuiID id = ImGui::GetID("new_shortcut");
  // The box is a hand-made widget. ItemSize moves the layout past it, and ItemAdd registers its
  // ID, which the focus test below and keyboard navigation rely on.
  ImGui::ItemSize(box.GetSize(), ImGui::GetStyle().FramePadding.y);
  ImGui::ItemAdd(box, id);
  bool hovered = false, held = false;
  const bool clicked = ImGui::ButtonBehavior(box, id, &hovered, &held);
  const bool focused = ImGui::IsItemFocused();
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID had_key = ImGui::GetID("new_shortcut_focused");
  // Last frame's focus is compared with this frame's, so only a change counts. Gaining focus
  // starts a capture and losing it cancels one. When a capture ends while the focus stays, both
  // values are true and nothing restarts until a click.
  const bool had = storage.GetBool(had_key);
  storage.SetBool(had_key, focused);
  if (running != nullptr && had && !focused) {
    cancel_capture(state);
    running = nullptr;
  } else if (running == nullptr && (clicked || (focused && !had))) {
    // Must leave a PendingFor in state.capture, since the pointer is read back from it right
    // below.
    start_capture(state, v.host, PendingFor{command});
    // (Moving the focus again would hide the highlight that a Tab brought.)
    if (!focused) ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
    running = std::get_if<PendingFor>(&*state.capture);
  }
  const bool capturing = running != nullptr;

  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(box.Min, box.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), 3);
  const bool marked = capturing || focused;
  dl.AddRect(box.Min, box.Max, marked ? v.focus_colour : ImGui::GetColorU32(ImGuiCol_Border), 3, 0,
             marked ? 1.5f : 1.0f);
  const std::uint32_t ink = capturing ? v.weak_colour : ImGui::GetColorU32(ImGuiCol_Text);
  const float size = ImGui::GetFontSize();
  // A chord's text stays as it is; the prompt and "None" are translated.
  const std::string laid = running == nullptr && proposed ? shown : texts.run_text(shown);
  // Shortened to the width inside both insets, so a long prompt does not run past the box.
  const ElidedText text = elide_to_width(*ImGui::GetFont(), size, laid, ink, kCaptureFieldWidth - 2 * kCaptureTextInset,
                                         texts.is_right_to_left());
  // The last argument intersects this clip with the current one, so text in a partly scrolled-out
  // box stays inside the pane too.
  ImGui::PushClipRect(box.Min, box.Max, true);
  // Centres the text vertically: in a box from 0 to 22 with a font size of 16, the text starts at
  // (0 + 22 - 16) / 2 = 3.
  ui::paint_galley(dl, *ImGui::GetFont(), box.Min.x + kCaptureTextInset, (box.Min.y + box.Max.y - size) / 2,
                   text.galley);
  ImGui::PopClipRect();
  const ui::Rect rect{box.Min.x, box.Min.y, box.Max.x, box.Max.y};
  // draw_detail_pane disables its widgets while the dialog is blocked. Reading the flag here
  // passes that on to assistive technology, which would otherwise see an enabled button.
  const bool enabled = (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  v.ui.describe(ui::AccessNode{id, "button", fill_template(v.text("New shortcut: {chord}"), {{"chord", shown}}), {},
                               enabled, rect});
  v.report("shortcuts.new", v.text("New shortcut:"), rect);
}

// Shows either the typed entry or the capture field, depending on whether typed_text holds a
// value, then the context and the commands that already use the proposed chord.
void draw_pending(View& v, const CommandCall& command, const CommandSpec& spec) {
  ShortcutsDialogState& state = v.state;
  ImGui::TextUnformatted(v.text("New shortcut:").c_str());
  if (state.typed_text) {
    draw_typed_entry(v, command);
  } else {
    new_shortcut_field(v, command, spec);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    if (text_link(v, v.text("Type…"), ImGui::GetColorU32(ImGuiCol_NavHighlight))) {
      // The capture ends before the text field appears, so that the two ways of entering a chord
      // do not run at once.
      if (state.capture) cancel_capture(state);
      // Holding a value at all is what switches to the text field, from the next frame on.
      state.typed_text = "";
      state.typed_error.reset();
      // Asks draw_typed_entry to take the keyboard when it first draws the field.
      ImGui::GetStateStorage()->SetInt(ImGui::GetID("type_focus"), 1);
    }
    v.report("shortcuts.typeLink", v.text("Type…"));
  }
  draw_context_row(v, command);
  // Everything below reads state.pending, so it needs a proposed chord.
  if (!state.pending) return;
  if (state.pending->conflicts.empty() && state.pending->shared.empty()) {
    weak_text(v, v.text("Not assigned"));
  } else {
    ImGui::TextUnformatted(v.text("Currently assigned to:").c_str());
    // The jump waits until both loops are done, because go_to_command may change the state whose
    // lists are being walked.
    std::optional<CommandCall> jump;
    const auto link = [&](const BindingConflict& c, const std::string& text, std::uint32_t colour, int n) {
      ImGui::Dummy(ImVec2(8, 0));
      ImGui::SameLine(0, 0);
      // The number runs on across both lists, so links with equal text still get different IDs.
      ImGui::PushID(n);
      if (text_link(v, text, colour)) jump = c.call;
      ImGui::PopID();
    };
    int n = 0;
    for (const BindingConflict& c : state.pending->conflicts)
      link(c, warning_label(holder_text(v, c)), v.warning_colour, n++);
    for (const BindingConflict& c : state.pending->shared)
      link(c, also_works_text(v, c), v.weak_colour, n++);
    if (jump) go_to_command(state, *jump);
  }
}

// Assistive technology reads the last label when it appears, without moving the keyboard to it.
void announce(const View& v, const char* name, const std::string& text) {
  // Takes the rectangle of the last item submitted, so the call must come right after the text it
  // announces, with no other widget between.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui::AccessNode node(ImGui::GetID(name), "status", text, {}, true, ui::Rect{min.x, min.y, max.x, max.y});
  node.live_polite = true;
  v.ui.describe(std::move(node));
}

void draw_conflict_prompt(View& v) {
  ShortcutsDialogState& state = v.state;
  // Needs an open prompt. The reference points into the state, so it is read only before the
  // answer is carried out, as an answer may close the prompt.
  const ConflictPrompt& prompt = *state.conflict_prompt;
  // The chord's own text stays as it is; the rest is translated.
  const std::string question = mark_search_match(v.host.texts, prompt.question, prompt.chord_text);
  warning_text(v, question);
  announce(v, "conflict", question);
  int choice = 0;
  // The prompt takes the keyboard once, as it opens.
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID shown = ImGui::GetID("conflict_shown");
  RowPlacer row(v.host.texts.is_right_to_left());
  const auto button = [&](const std::string& label, std::string_view id) {
    // The place is set from the label's width before the button is submitted, so each button goes
    // through this helper in display order.
    row.place(button_width(label));
    return shortcuts_button(v, true, label, id);
  };
  if (button(v.text("Take It"), "shortcuts.conflict.take")) choice = 1;
  // Focuses the item just drawn, so it must directly follow the first button. draw_lower_bars sets
  // the flag back to 0 while no prompt is open, which lets the next prompt take the keyboard
  // again.
  if (storage.GetInt(shown) == 0) focus_last_item();
  storage.SetInt(shown, 1);
  if (button(v.text("Take It and Go to Conflict"), "shortcuts.conflict.goto")) choice = 2;
  // The setting is tested first, so the button is not drawn at all when keeping both is not
  // allowed.
  if (v.host.settings().allow_keep_both && button(v.text("Keep Both"), "shortcuts.conflict.keep")) choice = 3;
  row.place(kIconButton);
  if (icon_button_here(v, "conflict_cancel", v.text("Cancel the new shortcut"), paint_cross_icon,
                       "shortcuts.conflict.cancel"))
    choice = 4;
  // After an answer the table has the keyboard, on the command's row.
  if (choice != 0) state.scroll_to_selection = true;
  // Answers are carried out after the whole row is drawn, since each of these calls may remove the
  // prompt.
  if (choice == 1) take_conflicting_chord(state, v.host);
  if (choice == 2) take_and_go_to_conflict(state, v.host);
  if (choice == 3) keep_both_bindings(state, v.host);
  if (choice == 4) cancel_conflict_prompt(state);
}

void draw_set_prompt(View& v) {
  ShortcutsDialogState& state = v.state;
  strong_text(v.host.texts.run_text(set_prompt_text(*state.prompt, v.host.texts)), true);
  const std::vector<std::string> buttons = set_prompt_buttons(*state.prompt, v.host.texts);
  std::optional<int> answer;
  RowPlacer row(v.host.texts.is_right_to_left());
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    row.place(button_width(buttons[i]));
    // The last button is the cancel button whatever the count, and it answers 2. With two buttons
    // the answers are 0 and 2; with three they are 0, 1 and 2.
    const bool last = i + 1 == buttons.size();
    const char* id = last ? "shortcuts.prompt.cancel" : i == 0 ? "shortcuts.prompt.yes" : "shortcuts.prompt.no";
    if (shortcuts_button(v, true, buttons[i], id)) answer = last ? 2 : static_cast<int>(i);
  }
  // Runs after the loop, so the prompt stays unchanged while its buttons are drawn.
  if (answer) apply_set_action(state, make_shortcuts_context(state, v.host), *answer);
}

void draw_message(View& v) {
  ShortcutsDialogState& state = v.state;
  const DialogMessage& message = *state.message;
  const std::string text = mark_search_match(v.host.texts, message.text, message.chord_text.value_or(""));
  const std::string shown = message.is_warning ? warning_label(text) : text;
  std::optional<CommandCall> go_to = message.go_to;
  // The text wraps short of the buttons after it, which stay on its first line.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Adds up the room for the buttons that this message will show; the dismiss icon is always among
  // them.
  float buttons = kIconButton;
  if (go_to) buttons += button_width(v.text("Go to Conflict")) + spacing;
  if (message.offers_undo) buttons += button_width(v.text("Undo")) + spacing;
  RowPlacer row(v.host.texts.is_right_to_left());
  // The text gets what the buttons leave, but at least 120 pixels or the whole row if that is
  // narrower. With spacing 8 and buttons of 180, a row of 500 leaves 312, a row of 200 gives 120
  // and a row of 90 gives 90.
  const float room = std::max(row.remaining() - buttons - spacing, std::min(row.remaining(), 120.0f));
  const float text_width = std::min(ImGui::CalcTextSize(shown.c_str()).x, room);
  row.place(text_width);
  // The wrap position is measured from the window's left edge, not from the cursor, so the
  // cursor's own offset is added.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + text_width);
  ImGui::PushStyleColor(ImGuiCol_Text, message.is_warning ? v.warning_colour : ImGui::GetColorU32(ImGuiCol_Text));
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::TextWrapped("%s", shown.c_str());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  announce(v, "message", shown);
  // The buttons beside the text's first line.
  const ImVec2 below = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(top);
  const auto button = [&](bool enabled, const std::string& label, std::string_view id) {
    row.place(button_width(label));
    return shortcuts_button(v, enabled, label, id);
  };
  if (go_to && button(true, v.text("Go to Conflict"), "shortcuts.message.goto")) go_to_command(state, *go_to);
  if (message.offers_undo) {
    // This bar lies outside the detail pane's disabled block, so it has to test for a blocked
    // dialog itself.
    const bool can_undo = state.history && !state.history->undo.empty() && !v.blocked();
    if (button(can_undo, v.text("Undo"), "shortcuts.message.undo")) undo_keymap_edit(state, v.host);
  }
  row.place(kIconButton);
  if (icon_button_here(v, "dismiss", v.text("Dismiss"), paint_cross_icon, "shortcuts.message.dismiss"))
    state.message.reset();
  // Goes on below the text or the buttons, whichever reach lower, so wrapped text is not drawn
  // over by the next row.
  ImGui::SetCursorScreenPos(ImVec2(below.x, std::max(below.y, ImGui::GetCursorScreenPos().y)));
}

// The counts of shortcut problems; the first is a link to the Conflicts filter.
void draw_problem_counts(View& v, const RowSet& rows) {
  RowPlacer row(v.host.texts.is_right_to_left());
  if (rows.duplicates > 0) {
    const std::string text = warning_label(v.host.texts.plural(
        rows.duplicates, "{n} shortcut is assigned more than once", "{n} shortcuts are assigned more than once"));
    row.place(ImGui::CalcTextSize(text.c_str()).x);
    if (text_link(v, text, v.warning_colour)) v.state.filter = ShortcutFilter::Conflicts;
  }
  if (rows.other_scope > 0) {
    const std::string text = v.host.texts.plural(rows.other_scope, "{n} shortcut also works in another scope",
                                                 "{n} shortcuts also work in another scope");
    // Asks for no more than the row has left; weak_text wraps what does not fit.
    row.place(std::min(ImGui::CalcTextSize(text.c_str()).x, row.remaining()));
    weak_text(v, text);
  }
}

// The saved shortcuts that could not be used, under a header that starts closed, in a box at most
// four rows high.
void draw_saved_problems(View& v, const std::vector<KeymapProblem>& problems) {
  const std::string title = v.host.texts.plural(problems.size(), "{n} saved shortcut could not be used",
                                                "{n} saved shortcuts could not be used");
  // Only the part from "###" on makes up the ID, so the header stays open or closed when the count
  // in its title changes.
  const bool open = ImGui::CollapsingHeader((title + "###problems").c_str());
  ui::AccessNode header(ImGui::GetItemID(), "button", title, {}, true,
                        ui::Rect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                                 ImGui::GetItemRectMax().y});
  header.tags.push_back(open ? "open" : "collapsed");
  v.ui.describe(std::move(header));
  // Comes after the description, so that a closed header is still announced.
  if (!open) return;
  const float line = ImGui::GetTextLineHeightWithSpacing();
  const float content = static_cast<float>(problems.size()) * line + ImGui::GetStyle().WindowPadding.y * 2;
  // The height follows the content up to the limit, beyond which the box scrolls. With lines of
  // 20, padding 8 and rows of 24, three problems take 76 pixels, while ten would need 216 and get
  // 96.
  ImGui::BeginChild("problems", ImVec2(0, std::min(content, 4 * v.row_height)), false);
  for (const KeymapProblem& problem : problems)
    ImGui::TextUnformatted(v.host.texts.run_text(saved_problem_line(v.host.texts, problem)).c_str());
  // ImGui wants this call for every BeginChild, whatever that returned.
  ImGui::EndChild();
}

// The bottom row, mirrored for right-to-left texts.
void draw_bottom_buttons(View& v) {
  ShortcutsDialogState& state = v.state;
  const bool free = !v.blocked();
  // Without key capture the dialog is for viewing only: undo, redo and reset are left out, and one
  // Close button replaces Cancel and OK.
  const bool editing = v.host.settings().allow_key_capture;
  // Null when no history is kept; the enabling tests below check it before reading the lists.
  const EditHistory* history = state.history ? &*state.history : nullptr;
  RowPlacer row(v.host.texts.is_right_to_left());
  const auto button = [&](bool enabled, const std::string& label, std::string_view id) {
    row.place(button_width(label));
    return shortcuts_button(v, enabled, label, id);
  };
  if (editing) {
    if (button(free && history && !history->undo.empty(), v.text("Undo"), "shortcuts.undo"))
      undo_keymap_edit(state, v.host);
    if (button(free && history && !history->redo.empty(), v.text("Redo"), "shortcuts.redo"))
      redo_keymap_edit(state, v.host);
    const bool overridden = !v.host.keymap.saved.overrides.empty();
    if (button(free && overridden, v.text("Reset All…"), "shortcuts.resetAll")) open_reset_all_prompt(state);
  }
  // With a set store the set bar offers it.
  if (v.host.settings().sets.show_summarize && (!editing || v.host.sets == nullptr)) {
    if (button(true, v.text("Summarize…"), "shortcuts.summarize")) {
      const std::string title = v.host.texts.text(v.host.settings().sets.title);
      // Leaves the finished summary in the state as a request, in HTML and plain text under the
      // same title.
      state.request = Summary{title, summary_html(v.host.keymap, v.host.texts, title),
                              summary_plain_text(v.host.keymap, v.host.texts, title)};
    }
  }
  // The right-hand buttons at the row's end, or straight after the others when it is too narrow.
  const std::vector<std::string> right = editing ? std::vector{v.text("Cancel"), v.text("OK")}
                                                 : std::vector{v.text("Close")};
  float width = 0;
  for (const std::string& label : right) width += button_width(label) + ImGui::GetStyle().ItemSpacing.x;
  // The gap that pushes the last buttons to the row's end, rounded to 1/32 pixel. With 400 left
  // and buttons of 150 it is 250; when the buttons need more than is left it is 0.
  const float space = std::round(std::max(row.remaining() - width, 0.0f) * 32) / 32;
  row.place(space);
  ImGui::Dummy(ImVec2(space, 0));
  // Must return before the lines below, as the list then has one label and right[1] does not
  // exist.
  if (!editing) {
    if (button(true, right[0], "shortcuts.close")) cancel_dialog(state, v.host);
    return;
  }
  if (button(true, right[0], "shortcuts.cancel")) cancel_dialog(state, v.host);
  // OK is disabled while a review or a set prompt is open; Cancel stays available throughout.
  if (button(!state.review && !state.prompt, right[1], "shortcuts.ok")) save_and_close(state, v.host);
}

}  // namespace

void draw_detail_pane(View& v) {
  ShortcutsDialogState& state = v.state;
  // Greys out the whole pane while the dialog is blocked. Each way out of the function needs its
  // own EndDisabled, including the early return.
  ImGui::BeginDisabled(v.blocked());
  // A selection that the keymap no longer contains is treated like no selection.
  const std::optional<std::uint32_t> index = state.selected ? find_command(v.host.keymap, *state.selected) : std::nullopt;
  if (!index) {
    weak_text(v, v.text("Select a command to see and change its shortcuts"));
    ImGui::EndDisabled();
    return;
  }
  // A copy, because calls further down receive the state and may change the selection while the
  // pane is still being drawn.
  const CommandCall command = *state.selected;
  const CommandSpec& spec = v.host.keymap.specs[*index];
  const std::string label = keymap_command_label(v.host.texts, v.host.keymap, command);
  ImGui::SetWindowFontScale(1.15f);
  strong_text(v.host.texts.run_text(label), true);
  ImGui::SetWindowFontScale(1.0f);
  // Only the first menu path is shown, and an empty one counts as none.
  const bool has_path = !spec.menu_paths.empty() && !spec.menu_paths.front().empty();
  std::vector<std::string> where{command.id};
  if (has_path) where = {menu_path_text(v.host.texts, spec.menu_paths.front()), " · ", command.id};
  // The parts are reversed as whole pieces, so the command ID then comes before the separator and
  // the menu path.
  if (v.host.texts.is_right_to_left()) std::ranges::reverse(where);
  std::string where_text;
  for (const std::string& part : where) where_text += part;
  weak_text(v, where_text);
  if (const std::optional<std::string> hint = v.host.texts.command_hint(spec)) weak_text(v, v.host.texts.run_text(*hint));
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::TextUnformatted(v.text("Current shortcuts:").c_str());
  const std::vector<Binding> current = effective_bindings(v.host.keymap, command);
  const std::vector<Binding> defaults = default_bindings(v.host.keymap, command);
  if (current.empty()) weak_text(v, v.text("None"));
  // Noted in the loop and carried out after it, when each PushID has had its PopID and the list is
  // complete.
  std::optional<Binding> removal;
  for (std::size_t i = 0; i < current.size(); ++i) {
    // All rows use the same "remove" ID, so the index is what keeps their buttons apart.
    ImGui::PushID(static_cast<int>(i));
    const std::string chord = binding_display_text(v.host.texts, v.host.keymap.layout, current[i], spec.scope);
    std::string text = chord;
    // Marked by comparing the whole binding with the defaults, so a default that the user has kept
    // beside an added shortcut is still marked.
    if (std::ranges::find(defaults, current[i]) != defaults.end())
      text = fill_template(v.text("{chord} (Default)"), {{"chord", chord}});
    // The chord's own text stays as it is; the rest is translated.
    text = mark_search_match(v.host.texts, text, chord_label(v.host.texts, current[i].chord, v.host.keymap.layout));
    ImGui::Dummy(ImVec2(8, 0));
    ImGui::SameLine(0, 0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.c_str());
    if (v.host.settings().allow_key_capture) {
      ImGui::SameLine();
      const std::string hover = fill_template(v.text("Remove {chord} from {label}"), {{"chord", chord}, {"label", label}});
      if (icon_button_here(v, "remove", v.host.texts.run_text(hover), paint_cross_icon,
                           "shortcuts.remove." + std::to_string(i)))
        removal = current[i];
    }
    ImGui::PopID();
  }
  if (removal) remove_binding(state, v.host, command, *removal);
  ImGui::Dummy(ImVec2(0, 6));
  if (v.host.settings().allow_key_capture) {
    draw_pending(v, command, spec);
    ImGui::Dummy(ImVec2(0, 6));
    // Each button is enabled only when it has something to work on: a proposed chord, an override
    // to drop, or at least one current shortcut.
    if (shortcuts_button(v, state.pending.has_value(), v.text("Assign"), "shortcuts.assign"))
      assign_pending_chord(state, v.host);
    ImGui::SameLine();
    if (shortcuts_button(v, command_is_overridden(v.host.keymap, command), v.text("Use Default"),
                         "shortcuts.useDefault"))
      use_default_bindings(state, v.host, command);
    ImGui::SameLine();
    if (shortcuts_button(v, !current.empty(), v.text("Clear"), "shortcuts.clear"))
      clear_bindings(state, v.host, command);
  }
  // The defaults are listed even when key capture is off or nothing has been changed.
  std::vector<std::string> default_texts = binding_display_texts(v.host.texts, v.host.keymap.layout, defaults, spec.scope);
  const std::string shown_defaults = joined(default_texts, v.text("None"));
  weak_text(v, mark_search_match(v.host.texts, fill_template(v.text("Default: {chord}"), {{"chord", shown_defaults}}),
                                 shown_defaults));
  ImGui::EndDisabled();
}

// Draws from top to bottom: prompts, message, problem counts, saved problems and the button row.
// Prompts and message appear only while the state holds them.
void draw_lower_bars(View& v) {
  ShortcutsDialogState& state = v.state;
  // The set prompt stands above a conflict question that waits with it.
  if (state.prompt) draw_set_prompt(v);
  if (state.conflict_prompt) {
    draw_conflict_prompt(v);
  } else {
    // Resets the flag read in draw_conflict_prompt, under the same ID, so the next question takes
    // the keyboard when it opens.
    ImGui::GetStateStorage()->SetInt(ImGui::GetID("conflict_shown"), 0);
  }
  if (state.message) draw_message(v);
  // Fetched after the prompts and the message, whose buttons can edit the keymap, so the counts
  // are not taken before such an edit.
  const RowSet& rows = dialog_rows(state, v.host);
  draw_problem_counts(v, rows);
  if (!rows.saved_problems.empty()) draw_saved_problems(v, rows.saved_problems);
  ImGui::Separator();
  draw_bottom_buttons(v);
}

}  // namespace brisa::keymap::view
