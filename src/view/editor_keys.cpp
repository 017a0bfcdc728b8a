// The editor widget's key table: clipboard, text and input-method events, motions, column steps
// and the editing keys.
#include <fmt/format.h>

#include "doc/columns.hpp"
#include "editor/line_ops.hpp"
#include "editor/motion.hpp"
#include "editor/typing.hpp"
#include "view/editor_frame.hpp"

namespace penwright::view {

namespace ui = brisa::ui;
using editor::Motion;
using K = ui::ToolkitKey;

namespace {

// Empty text counts as all control. One ordinary character is enough for false, so mixed text such
// as a letter and a line break is inserted whole.
bool all_control(std::string_view text) {
  // Control characters are all one byte (C0, DEL) or the two-byte C1 range C2 80..C2 9F.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) continue;
    // C2 also begins printable characters: C2 A0, the no-break space, is text, and so is a C2 with
    // nothing after it.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

void report(EditorFrame& f, RecorderEvent::Kind kind, std::string text) {
  f.out.recorder_events.push_back({kind, std::move(text)});
}

// Nothing moves here. The key is reported to the recorder and the motion waits in the view until
// apply_pending_motions runs it, later in the frame.
void queue(EditorFrame& f, Motion motion, std::string_view name, bool ctrl, bool shift) {
  report(f, shift ? RecorderEvent::Kind::SelectingKey : RecorderEvent::Kind::Key,
         ctrl ? fmt::format("Ctrl+{}", name) : std::string(name));
  // A page is as many rows as the layout gives in page_rows; every other motion goes one step.
  const std::uint64_t count = motion == Motion::PageUp || motion == Motion::PageDown ? f.layout.page_rows : 1;
  editor::queue_motion(f.document, f.view, {motion, count, shift});
}

// Alt+Shift+arrow: the moving corner of a column selection steps one line or one column.
void column_step(EditorFrame& f, K key) {
  const std::uint64_t tab = f.edit.tab_width;
  const editor::Selection primary = editor::primary_selection(f.view);
  // The first step takes the primary selection's anchor as the fixed corner, and later steps reuse
  // the stored one. Corners are display columns, not character counts, so that tabs line up
  // between lines.
  const editor::ColumnAnchor fixed = f.view.column_anchor.value_or(editor::ColumnAnchor{
      doc::char_to_line(f.document, primary.anchor), doc::display_column(f.document, primary.anchor, tab)});
  std::uint64_t line = doc::char_to_line(f.document, primary.head);
  std::uint64_t column = doc::display_column(f.document, primary.head, tab);
  if (key == K::ArrowDown) {
    line = editor::next_visible_line(f.view, line, doc::line_count(f.document)).value_or(line);
  } else if (key == K::ArrowUp) {
    // Going up can land inside a fold, so the line hops to the fold's start, and again if that
    // start is hidden by an outer fold. With a fold starting at 10 that hides 15, a step up from
    // 16 ends on 10.
    if (line > 0) --line;
    while (const editor::Fold* fold = editor::fold_hiding(f.view, line)) line = fold->start;
  } else if (key == K::ArrowLeft) {
    column = column > 0 ? column - 1 : 0;
  } else {
    ++column;
  }
  editor::select_rectangle(f.document, f.view, fixed.line, fixed.column, line, column, tab);
  // Stored after the selection is made, so that the next step turns about the same corner.
  f.view.column_anchor = fixed;
}

void tab_key(EditorFrame& f, bool shift, bool& changed) {
  bool multi_line = false;
  for (const editor::Selection& s : f.view.selections)
    if (doc::char_to_line(f.document, s.anchor) != doc::char_to_line(f.document, s.head)) multi_line = true;
  // Shift, or one selection that spans lines, makes Tab work on whole lines. Otherwise it types at
  // the carets.
  if (multi_line || shift) {
    changed |= editor::indent_lines(f.document, f.view, f.edit, shift);
    return;
  }
  std::string text = "\t";
  if (f.edit.insert_spaces) {
    // At least 1, because it divides below.
    const std::uint64_t tab = std::max<std::uint64_t>(f.edit.tab_width, 1);
    const std::uint64_t column = doc::display_column(f.document, editor::primary_selection(f.view).head, tab);
    // Fills up to the next tab stop: with a width of 4, column 6 gets 2 spaces and column 8 gets
    // 4.
    text.assign(tab - column % tab, ' ');
  }
  changed |= editor::insert_text_at_carets(f.document, f.view, text, doc::TransactionKind::Typing);
}

void copy(EditorFrame& f, bool cut, bool& changed) {
  report(f, RecorderEvent::Kind::Command, cut ? "edit.cut" : "edit.copy");
  const auto text = editor::selection_text(f.document, f.view);
  if (!text) {
    // Returning here also keeps a cut with nothing selected from reaching delete_at_carets, which
    // Backspace uses to delete at a bare caret.
    f.out.nothing_to_copy = true;
    return;
  }
  f.ui.copy_text(*text);
  f.out.copied_text = *text;
  if (cut) changed |= editor::delete_at_carets(f.document, f.view, false, false, f.edit);
}

// One key press; false when the table has nothing for it (the event stays for others).
bool key_press(EditorFrame& f, const ui::KeyEvent& key, bool& changed) {
  const bool ctrl = key.modifiers.ctrl || key.modifiers.command;
  const bool alt = key.modifiers.alt;
  const bool shift = key.modifiers.shift;
  // Tested before the switch, whose arrow cases turn Alt away. Ctrl makes no difference to this
  // chord.
  if (alt && shift && (key.key == K::ArrowUp || key.key == K::ArrowDown || key.key == K::ArrowLeft ||
                       key.key == K::ArrowRight)) {
    column_step(f, key.key);
    return true;
  }
  switch (key.key) {
    case K::ArrowDown:
      if (ctrl || alt) return false;
      queue(f, Motion::LineDown, "Down", false, shift);
      return true;
    case K::ArrowUp:
      if (ctrl || alt) return false;
      queue(f, Motion::LineUp, "Up", false, shift);
      return true;
    case K::ArrowLeft:
      if (alt) return false;
      queue(f, ctrl ? Motion::WordLeft : Motion::CharLeft, "Left", ctrl, shift);
      return true;
    case K::ArrowRight:
      if (alt) return false;
      queue(f, ctrl ? Motion::WordRight : Motion::CharRight, "Right", ctrl, shift);
      return true;
    case K::Home: queue(f, ctrl ? Motion::FileStart : Motion::LineStart, "Home", ctrl, shift); return true;
    case K::End: queue(f, ctrl ? Motion::FileEnd : Motion::LineEnd, "End", ctrl, shift); return true;
    case K::PageUp:
      if (alt) return false;
      queue(f, Motion::PageUp, "PageUp", ctrl, shift);
      return true;
    case K::PageDown:
      if (alt) return false;
      queue(f, Motion::PageDown, "PageDown", ctrl, shift);
      return true;
    case K::Escape:
      // With a single selection Escape is left for others. With more, only the primary stays, with
      // its anchor and head as they were.
      if (f.view.selections.size() < 2) return false;
      {
        const editor::Selection s = editor::primary_selection(f.view);
        editor::set_selection(f.view, s.anchor, s.head);
        f.view.column_anchor.reset();
      }
      return true;
    case K::Tab:
      if (ctrl || alt) return false;
      tab_key(f, shift, changed);
      return true;
    case K::Backspace:
      if (alt) return false;
      report(f, RecorderEvent::Kind::Key, ctrl ? "Ctrl+Backspace" : "Backspace");
      changed |= editor::delete_at_carets(f.document, f.view, false, ctrl, f.edit);
      return true;
    case K::Delete:
      // Shift+Delete is left for others, while Shift+Backspace works as Backspace.
      if (alt || shift) return false;
      report(f, RecorderEvent::Kind::Key, ctrl ? "Ctrl+Delete" : "Delete");
      changed |= editor::delete_at_carets(f.document, f.view, true, ctrl, f.edit);
      return true;
    case K::Enter:
      if (ctrl || alt) return false;
      // Recorded as text and not as a key, like a typed character.
      report(f, RecorderEvent::Kind::Text, "\n");
      changed |= editor::insert_newline_at_carets(f.document, f.view, f.edit);
      return true;
    case K::Insert:
      if (ctrl || shift) return false;
      f.view.overwrite = !f.view.overwrite;
      return true;
    default: return false;
  }
}

}  // namespace

// The result speaks of edits only; queued motions do not count. The handlers add to it with |=,
// which still runs its right side, so an edit after the first one in a frame is carried out too.
bool handle_editor_events(EditorFrame& f) {
  bool changed = false;
  f.ui.consume_events([&](const ui::Event& event) {
    if (std::holds_alternative<ui::CopyEvent>(event)) {
      copy(f, false, changed);
      return true;
    }
    if (std::holds_alternative<ui::CutEvent>(event)) {
      copy(f, true, changed);
      return true;
    }
    if (const auto* paste = std::get_if<ui::PasteEvent>(&event)) {
      report(f, RecorderEvent::Kind::Command, "edit.paste");
      f.document.group_closed = true;
      changed |= editor::paste_at_carets(f.document, f.view, paste->text);
      return true;
    }
    if (const auto* text = std::get_if<ui::TextEvent>(&event)) {
      // Taken but not inserted. Enter and Tab do their work in key_press, and a control character
      // that also came as text would go in a second time.
      if (all_control(text->text)) return true;
      changed |= editor::insert_text_at_carets(f.document, f.view, text->text, doc::TransactionKind::Typing);
      report(f, RecorderEvent::Kind::Text, text->text);
      return true;
    }
    if (const auto* ime = std::get_if<ui::ImeEvent>(&event)) {
      // An input-method event without text is still taken, but inserts and records nothing.
      if (!ime->text.empty()) {
        changed |= editor::insert_text_at_carets(f.document, f.view, ime->text, doc::TransactionKind::Typing);
        report(f, RecorderEvent::Kind::Text, ime->text);
      }
      return true;
    }
    // Releases are left for others, so a key acts once, when it goes down.
    if (const auto* key = std::get_if<ui::KeyEvent>(&event)) return key->pressed && key_press(f, *key, changed);
    return false;
  });
  return changed;
}

}  // namespace penwright::view
