// The command table: one focusable widget whose keys move the selection and the focused chip, a header,
// and the visible rows of a scroll area, each drawn by hand (labels, chips, the add and restore buttons).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <brisa-keymap/dialog_texts.hpp>
#include <brisa-keymap/template.hpp>
#include <brisa-ui/galley.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "view.hpp"

namespace brisa::keymap::view {
namespace {

// The limit is inclusive: a row with 15 chips still offers the add button, one with 16 does not.
constexpr std::size_t kMostChipsWithAdd = 15;
// Where the table leaves its rows area's and its own identity for the next frame's Tab.
constexpr const char* kRowsWindowKey = "shortcuts.rows-window";
constexpr const char* kTableKey = "shortcuts.table";

// A row stands for an id together with its arguments, since the same command may be listed with
// different arguments.
CommandCall row_call(const CommandRow& row) { return CommandCall{row.id, row.args}; }

bool is_selected(const View& v, const CommandRow& row) {
  // The id alone would also match rows of the same command with other arguments, so the full
  // command text is compared with the row's key too.
  return v.state.selected && v.state.selected->id == row.id && command_text(*v.state.selected) == row.key;
}

std::string filled(const View& v, std::string_view english, const std::string& label) {
  return fill_template(v.text(english), {{"label", label}});
}

// What the rows ask for this frame; the first one in row order wins.
struct RowAction {
  // Select is the default, so an empty RowAction{} means a plain click on the row.
  enum Kind : std::uint8_t { Select, Capture, Restore, Toggle } kind = Select;
  CommandCall command;
  // Left unset when the capture adds a shortcut instead of replacing one.
  std::optional<Binding> replaced;
  // The chip that gets the focus once the capture starts.
  std::size_t chip = 0;
  // Set for Toggle only; the other kinds use `command`.
  std::string title;
};

// The row's edges and what mirroring right to left needs.
struct RowBox {
  // Left and right are screen edges in either direction. The layout is computed as if left to
  // right, and span mirrors it at the end.
  float left, right, top, bottom;
  bool mirrored;
  float cy() const { return (top + bottom) / 2; }
  // An element from x0 to x1, mirrored inside the row right to left.
  ImRect span(float x0, float x1, float y0, float y1) const {
    if (!mirrored) return ImRect(x0, y0, x1, y1);
    // Reflecting swaps the ends, so x1 gives the new minimum. In a row from 0 to 400, an element
    // from 10 to 30 lands at 370 to 390.
    return ImRect(left + right - x1, y0, left + right - x0, y1);
  }
  ui::Rect rect(float x0, float x1, float y0, float y1) const {
    const ImRect r = span(x0, x1, y0, y1);
    return {r.Min.x, r.Min.y, r.Max.x, r.Max.y};
  }
};

// A text that starts at `x` (ends there right to left), fitted into `width`, centred on the row.
bool draw_row_text(const RowBox& box, float x, float width, const std::string& text, std::uint32_t colour,
                   std::span<const ui::ColourRun> runs = {}, bool struck = false) {
  const float size = ImGui::GetFontSize();
  const ElidedText shown = elide_to_width(*ImGui::GetFont(), size, text, colour, width, box.mirrored, runs);
  // Mirrored, the text's end sits where its start would be: in a row from 0 to 400, x = 8 and a
  // text 100 wide start at 292 and end at 392. The width after fitting is used, not the width
  // allowed.
  const float at = box.mirrored ? box.left + box.right - x - shown.galley.width : x;
  const float top = box.cy() - size / 2;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  ui::paint_galley(dl, *ImGui::GetFont(), at, top, shown.galley);
  if (struck) dl.AddLine(ImVec2(at, box.cy()), ImVec2(at + shown.galley.width, box.cy()), colour, 1);
  // Tells callers that the text was shortened, so that they can offer the full one as a tooltip.
  return shown.elided;
}

std::uint32_t normal_text() { return ImGui::GetColorU32(ImGuiCol_Text); }

// A click on the item just added, when it senses clicks. Nothing here overlaps a later item, so no
// overlap mode: that mode refuses the pointer to an item while another one had it in the last frame, and
// a click that came with the pointer in one frame (the search field's hover still recorded) was lost.
bool clicked_item(const ImRect& bb, ImGuiID id, bool senses, bool* hovered) {
  ImGui::ItemAdd(bb, id);
  bool held = false;
  // Without sensing, the item reports its hover but takes no press.
  if (!senses) {
    *hovered = ImGui::ItemHoverable(bb, id);
    return false;
  }
  return ImGui::ButtonBehavior(bb, id, hovered, &held);
}

std::optional<RowAction> draw_header_row(const View& v, const RowBox& box, const HeaderRow& header) {
  // The "group" scope keeps a header's ID apart from that of a command row or a fixed row with the
  // same text.
  ImGui::PushID("group");
  const ImGuiID id = ImGui::GetID(header.title.c_str());
  ImGui::PopID();
  const ImRect bb(box.left, box.top, box.right, box.bottom);
  bool hovered = false;
  // Of a row's parts only a group's header takes the keyboard.
  ImGui::PushItemFlag(ImGuiItemFlags_NoNav, false);
  // draw_command_table pushes NoNav for the whole rows area; the override around this call lifts
  // it for this one item.
  bool clicked = clicked_item(bb, id, true, &hovered);
  ImGui::PopItemFlag();
  // Clicked, the header keeps the keyboard with its highlight hidden, where Dear ImGui presses nothing:
  // Space and Enter toggle it all the same.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Presses with a modifier are left alone, and the false passed to IsKeyPressed turns key repeat
  // off, so a held key toggles the group once.
  if (!clicked && ImGui::IsItemFocused() && g.NavDisableHighlight && !g.IO.KeyCtrl && !g.IO.KeyAlt &&
      !g.IO.KeyShift &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false))) {
    clicked = true;
    // With the highlight back, Dear ImGui handles the following presses itself and this branch
    // stays out of the way.
    g.NavDisableHighlight = false;
  }
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  if (ImGui::IsItemFocused() && !ImGui::GetCurrentContext()->NavDisableHighlight)
    dl.AddRect(bb.Min, bb.Max, v.focus_colour, 2);
  const std::uint32_t strong = normal_text();
  const float cy = box.cy(), l = box.left;
  // Mirrors single points, so the collapsed triangle points toward the title in both directions.
  const auto at = [&](float x, float y) {
    return ImVec2(box.mirrored ? box.left + box.right - x : x, y);
  };
  if (header.collapsed) {
    dl.AddTriangleFilled(at(l + 6, cy - 4), at(l + 14, cy), at(l + 6, cy + 4), strong);
  } else {
    dl.AddTriangleFilled(at(l + 6, cy - 4), at(l + 14, cy - 4), at(l + 10, cy + 4), strong);
  }
  const std::string title = v.host.texts.run_text(header.title);
  // The title is drawn first and the hover tested second, so the text appears whether or not the
  // pointer is there. The tooltip shows only for a shortened title.
  if (draw_row_text(box, l + 20, box.right - box.left - 24, title, strong) && hovered)
    ImGui::SetTooltip("%s", title.c_str());
  ui::AccessNode node(id, "button", title, v.text(header.collapsed ? "collapsed" : "open"), true,
                      ui::Rect{bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y});
  v.ui.describe(std::move(node));
  if (!clicked) return std::nullopt;
  RowAction a;
  a.kind = RowAction::Toggle;
  // The raw title, not the text prepared for display, is the key under which the collapsed state
  // is kept.
  a.title = header.title;
  return a;
}

void draw_fixed_row(const View& v, const RowBox& box, const FixedKeyRow& row, float sw) {
  // A fixed key that a command now uses is drawn weak and struck through, and its holder is named
  // in the tooltip and the accessible name.
  const bool held = row.used_by.has_value();
  const std::uint32_t c = held ? v.weak_colour : normal_text();
  const float w = box.right - box.left;
  const std::string label = v.host.texts.run_text(row.detail);
  // The label ends where the Shortcut column starts: in a row 600 wide with sw = 150 it runs from
  // 8 for 418 to 426, which is 600 - 150 - 24. A very narrow row gives 0 instead of a negative
  // width.
  const bool elided = draw_row_text(box, box.left + 8, std::max(0.0f, w - sw - 32), label, c, {}, held);
  draw_row_text(box, box.right - sw - 24, sw, row.text, c, {}, held);
  // The separator keeps pairs apart that would otherwise join to the same string, such as "ab"
  // with "c" and "a" with "bc".
  const ImGuiID id = ImGui::GetID(("fixed" + row.detail + "\x1f" + row.text).c_str());
  const ImRect bb(box.left, box.top, box.right, box.bottom);
  bool hovered = false;
  clicked_item(bb, id, false, &hovered);
  std::string name = fill_template(v.text("{label}: {chord}"), {{"label", label}, {"chord", row.text}});
  if (held) name = fill_template(v.text("{label}: {chord} (Now used by {holder})"),
                                 {{"label", label}, {"chord", row.text}, {"holder", *row.used_by}});
  v.ui.describe(ui::AccessNode{id, "text", name, {}, true, ui::Rect{bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y}});
  std::string tip = elided ? label : std::string();
  // The line break is added only when the full label already stands in the tip.
  if (held) tip += (tip.empty() ? "" : "\n") + filled(v, "Now used by {label}", *row.used_by);
  if (hovered && !tip.empty()) ImGui::SetTooltip("%s", tip.c_str());
}

// The capture that runs for this row: whether it adds a new shortcut and which chip it replaces.
struct RowCapture {
  bool adding = false;
  std::optional<Binding> replaced;
  bool any = false;
};

RowCapture row_capture(const View& v, const CommandRow& row) {
  // The search-by-key capture is another alternative of the same variant, so get_if gives null for
  // it and no row shows a prompt.
  const auto* add = v.state.capture ? std::get_if<AddOrReplace>(&*v.state.capture) : nullptr;
  if (add == nullptr || add->command.id != row.id || command_text(add->command) != row.key) return {};
  // No replaced binding means that the capture adds one.
  return {!add->replaced, add->replaced, true};
}

// The label runs: "⚠ ", the path segments each with " › ", the label, " (cycles)"; reversed right to left.
struct LabelRuns {
  std::string text;
  std::vector<ui::ColourRun> runs;
  // The characters so far, which is where the next run begins. Runs count characters, not bytes.
  std::uint32_t chars = 0;
  void add(const std::string& part, std::uint32_t colour) {
    std::uint32_t n = 0;
    // Skips UTF-8 continuation bytes, so each character counts once. " › " has 5 bytes but 3
    // characters; after a segment of 4 characters its run is 4 to 7.
    for (const char c : part) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    text += part;
    runs.push_back({chars, chars + n, colour});
    chars += n;
  }
};

LabelRuns label_runs(const View& v, const CommandRow& row, bool selected) {
  struct Part {
    std::string text;
    std::uint32_t colour;
  };
  std::vector<Part> parts;
  const bool rtl = v.host.texts.is_right_to_left();
  if (row.conflict) {
    parts.push_back({"⚠", v.warning_colour});
    parts.push_back({" ", v.weak_colour});
  }
  for (const std::string& segment : row.path) {
    parts.push_back({v.host.texts.run_text(segment), v.weak_colour});
    parts.push_back({rtl ? " ‹ " : " › ", v.weak_colour});
  }
  parts.push_back({v.host.texts.run_text(row.label),
                   row.changed || selected ? ImGui::GetColorU32(ImGuiCol_Text) : normal_text()});
  if (row.cycles) {
    parts.push_back({" ", v.weak_colour});
    parts.push_back({v.host.texts.run_text(v.text("(cycles)")), v.weak_colour});
  }
  // Reversing the parts puts the first one at the right end. It must happen before the runs are
  // built, because add() takes each run's position from what was added before it.
  if (rtl) std::ranges::reverse(parts);
  LabelRuns out;
  for (const Part& p : parts) out.add(p.text, p.colour);
  return out;
}

std::optional<RowAction> draw_command_row(View& v, const RowBox& box, const CommandRow& row, float sw,
                                          bool table_focused) {
  const bool selected = is_selected(v, row);
  const bool editing = v.host.settings().allow_key_capture;
  const CommandCall call = row_call(row);
  std::optional<RowAction> action;
  // Fills in this row's command for whichever part was clicked, so the callers below set only what
  // differs.
  const auto give = [&](RowAction a) {
    a.command = call;
    action = std::move(a);
  };
  // Says in words what the row shows by its "(cycles)" text and its coloured stripe.
  std::string name = row.label;
  if (row.cycles) name = filled(v, "{label} (cycles)", name);
  if (row.changed) name = filled(v, "{label} (Changed)", name);

  // The row itself: under every other element of it.
  ImGui::PushID("row");
  // draw_command_table rebuilds this ID from "row" and the key to name the selected row to screen
  // readers, so both places must use the same scope and string.
  const ImGuiID row_id = ImGui::GetID(row.key.c_str());
  ImGui::PopID();
  const ImRect bb(box.left, box.top, box.right, box.bottom);
  // The row senses the pointer after its chips and buttons (at the end), so that they, drawn over it,
  // take it first; its highlight follows the last frame's pointer.
  ImGui::ItemAdd(bb, row_id);
  bool hovered = ImGui::GetCurrentContext()->HoveredIdPreviousFrame == row_id;
  v.report("shortcuts.row." + row.key, row.label, ui::Rect{bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y});
  ui::AccessNode node(row_id, "selectable", name, {}, true, ui::Rect{bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y});
  if (selected) node.tags.push_back("selected");
  v.ui.describe(std::move(node));
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  if (selected) {
    ImVec4 fill = ImGui::GetStyleColorVec4(ImGuiCol_Header);
    // The selection fades to half its opacity while the keyboard is elsewhere.
    if (!table_focused) fill.w *= 0.5f;
    dl.AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(fill));
  } else if (hovered) {
    dl.AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_HeaderHovered));
  }
  if (row.changed) {
    // A stripe 3 wide at the row's leading edge marks a changed command, on the right when
    // mirrored.
    const ImRect m = box.span(box.left + 1, box.left + 4, box.top + 3, box.bottom - 3);
    dl.AddRectFilled(m.Min, m.Max, v.changed_colour, 1);
  }
  const float w = box.right - box.left;
  const LabelRuns label = label_runs(v, row, selected);
  draw_row_text(box, box.left + 8, std::max(0.0f, w - sw - 32), label.text, normal_text(), label.runs);

  // The chips, cut off at the Shortcut cell's edge.
  const float c0 = box.right - sw - 24, c1 = box.right - 24;
  const ImRect cell = box.span(c0, c1, box.top, box.bottom);
  const RowCapture capture = row_capture(v, row);
  const std::string prompt = capture_prompt_text(
      v.host.texts, v.host.keymap.layout, v.state.held_press ? std::optional(v.state.held_press->chord) : std::nullopt);
  ImGui::PushClipRect(cell.Min, cell.Max, true);
  ImGui::PushID("cell");
  ImGui::PushID(row.key.c_str());
  float x = c0;
  // An adding capture shows one more chip after the existing ones: two bindings give three chips,
  // the last a placeholder with the prompt.
  const std::size_t shown = row.bindings.size() + (capture.adding ? 1 : 0);
  for (std::size_t i = 0; i < shown; ++i) {
    // Null only for that extra placeholder chip.
    const RowBinding* b = i < row.bindings.size() ? &row.bindings[i] : nullptr;
    const bool placeholder =
        b == nullptr || (capture.replaced && capture.replaced->chord == b->chord && capture.replaced->scope == b->scope);
    const std::string& text = placeholder ? prompt : b->text;
    const float tw = ImGui::CalcTextSize(text.c_str()).x;
    const ImRect chip = box.span(x, x + tw + 10, box.top + 2, box.bottom - 2);
    // Padding of 10 and a gap of 4 for each chip; shortcut_column_width adds the same numbers and
    // must change with them.
    x += tw + 10 + 4;
    ImRect hit = chip;
    // The clip rectangle cuts only the drawing. Cutting the hit area too keeps the hidden part of
    // a long chip from taking clicks meant for the buttons beside the cell.
    hit.ClipWithFull(cell);
    bool chip_hovered = false;
    const bool clicked = clicked_item(hit, ImGui::GetCurrentWindow()->GetID(static_cast<int>(i)), editing, &chip_hovered);
    const float stroke = placeholder ? 1.5f : 1.0f;
    std::uint32_t outline = placeholder        ? v.capture_colour
                            : b->added         ? v.changed_colour
                                               : ImGui::GetColorU32(ImGuiCol_Border);
    // Wins over the capture and changed colours, so the focused chip can be told apart while the
    // table has the keyboard.
    if (selected && table_focused && i == v.state.shortcut_focus) outline = v.focus_colour;
    dl.AddRectFilled(chip.Min, chip.Max, ImGui::GetColorU32(chip_hovered && editing ? ImGuiCol_FrameBgHovered
                                                                                     : ImGuiCol_FrameBg), 3);
    dl.AddRect(chip.Min, chip.Max, outline, 3, 0, selected && table_focused && i == v.state.shortcut_focus ? 2 : stroke);
    ui::paint_galley(dl, *ImGui::GetFont(), chip.Min.x + 5, box.cy() - ImGui::GetFontSize() / 2,
                     ui::layout_galley(*ImGui::GetFont(), ImGui::GetFontSize(), text, normal_text()));
    // Until a key is held, the placeholder shows a prompt and not a chord, so the accessible name
    // says "press keys" instead.
    const std::string chord = placeholder && !v.state.held_press ? std::string() : text;
    const std::string access = chord.empty() ? filled(v, "{label}: press keys", row.label)
                                             : fill_template(v.text("{label}: {chord}"),
                                                             {{"label", row.label}, {"chord", chord}});
    v.ui.describe(ui::AccessNode{ImGui::GetItemID(), "button", access, {}, editing,
                                 ui::Rect{hit.Min.x, hit.Min.y, hit.Max.x, hit.Max.y}});
    v.report("shortcuts.cell." + row.key + "." + std::to_string(i), access,
             ui::Rect{hit.Min.x, hit.Min.y, hit.Max.x, hit.Max.y});
    if (clicked) {
      RowAction a;
      a.kind = RowAction::Capture;
      a.chip = i;
      // The extra placeholder has no binding, so a click on it asks for an adding capture again.
      if (b != nullptr) a.replaced = Binding{b->scope, b->chord};
      give(std::move(a));
    }
  }
  if (shown == 0) {
    // Stops 48 before the row's end, clear of both buttons at that end. The ID 0 cannot clash with
    // the first chip's, since this runs only without chips.
    const ImRect empty = box.span(c0, box.right - 48, box.top, box.bottom);
    bool empty_hovered = false;
    if (clicked_item(empty, ImGui::GetCurrentWindow()->GetID(0), editing, &empty_hovered)) {
      RowAction a;
      a.kind = RowAction::Capture;
      give(std::move(a));
    }
    const std::string access =
        fill_template(v.text("{label}: {chord}"), {{"label", row.label}, {"chord", v.text("None")}});
    v.ui.describe(ui::AccessNode{ImGui::GetItemID(), "button", access, {}, editing,
                                 ui::Rect{empty.Min.x, empty.Min.y, empty.Max.x, empty.Max.y}});
    v.report("shortcuts.cell." + row.key + ".0", access, ui::Rect{empty.Min.x, empty.Min.y, empty.Max.x, empty.Max.y});
  }
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopClipRect();

  if (editing) {
    const float cy = box.cy();
    // While a shortcut is being added, the placeholder chip stands in for the button.
    if (row.bindings.size() <= kMostChipsWithAdd && !capture.adding) {
      // Follows the last chip, but never starts later than 44 before the row's end, so a long run
      // of chips cannot push it under the restore button. Without chips it starts at the cell's
      // edge, where a press asks for the same capture as the empty cell: chip 0, nothing replaced.
      const float ax = std::min(row.bindings.empty() ? c0 : x, box.right - 44);
      const ui::Rect r = box.rect(ax, ax + 20, cy - 10, cy + 10);
      const std::string label = filled(v, "Add a shortcut to {label}", row.label);
      ImGui::PushID("add");
      if (draw_icon_button(v, r, row.key, label, true, paint_plus_icon)) {
        RowAction a;
        a.kind = RowAction::Capture;
        a.chip = row.bindings.size();
        give(std::move(a));
      }
      ImGui::PopID();
      v.report("shortcuts.add." + row.key, label, r);
    }
    const ui::Rect r = box.rect(box.right - 22, box.right - 2, cy - 10, cy + 10);
    const std::string label = filled(v, "Restore the default for {label}", row.label);
    // Both buttons take the row's key as their name; the "add" and "reset" scopes keep their IDs
    // apart.
    ImGui::PushID("reset");
    // Shown on every editable row but enabled only when the command differs from its default.
    if (draw_icon_button(v, r, row.key, label, row.changed, paint_restore_icon)) {
      RowAction a;
      a.kind = RowAction::Restore;
      give(std::move(a));
    }
    ImGui::PopID();
    v.report("shortcuts.reset." + row.key, label, r);
  }

  bool held = false;
  // Also replaces the guess from the last frame with this frame's hover, which the tooltip below
  // relies on.
  const bool row_clicked = ImGui::ButtonBehavior(bb, row_id, &hovered, &held);
  // The row's tooltip, when nothing on it has one of its own.
  if (hovered) {
    std::string tip = v.host.texts.run_text(row.label);
    // A command that is not in the keymap still gets its label as a tooltip, without menu path or
    // hint.
    if (const auto index = find_command(v.host.keymap, call)) {
      const CommandSpec& spec = v.host.keymap.specs[*index];
      if (!spec.menu_paths.empty() && !spec.menu_paths.front().empty())
        tip += "\n" + menu_path_text(v.host.texts, spec.menu_paths.front());
      if (const std::optional<std::string> hint = v.host.texts.command_hint(spec))
        tip += "\n" + v.host.texts.run_text(*hint);
    }
    ImGui::SetTooltip("%s", tip.c_str());
  }
  // The row selects only when none of its chips or buttons was clicked.
  if (!action && row_clicked) give(RowAction{});
  return action;
}

// The visible rows from `first` up to `end`, at `origin`, each `row_height` high.
std::optional<RowAction> draw_table_rows(View& v, const RowSet& rows, std::size_t first, std::size_t end, float sw,
                                         bool table_focused, ImVec2 origin, float width) {
  std::optional<RowAction> action;
  const bool mirrored = v.host.texts.is_right_to_left();
  for (std::size_t i = first; i < end && i < rows.rows.size(); ++i) {
    // The origin is the top of the whole list, not of the visible part, so the index counts from
    // the first row: with rows 24 high, row 100 lies 2400 below it.
    const float top = origin.y + static_cast<float>(i) * v.row_height;
    const RowBox box{origin.x, origin.x + width, top, top + v.row_height, mirrored};
    std::optional<RowAction> got;
    if (const auto* header = std::get_if<HeaderRow>(&rows.rows[i])) {
      got = draw_header_row(v, box, *header);
    } else if (const auto* fixed = std::get_if<FixedKeyRow>(&rows.rows[i])) {
      draw_fixed_row(v, box, *fixed, sw);
    } else {
      got = draw_command_row(v, box, std::get<CommandRow>(rows.rows[i]), sw, table_focused);
    }
    // Keeps the first action but goes on drawing, so the rows after a clicked one do not vanish
    // for a frame.
    if (got && !action) action = std::move(got);
  }
  return action;
}

// The command rows in order, for the keys.
std::vector<const CommandRow*> navigation_list(const RowSet& rows) {
  // The pointers lead into the given row set and hold only as long as it stays unchanged.
  std::vector<const CommandRow*> out;
  for (const ShortcutRow& r : rows.rows)
    if (const auto* c = std::get_if<CommandRow>(&r)) out.push_back(c);
  return out;
}

struct TableKeys {
  bool up = false, down = false, home = false, end = false, left = false, right = false, enter = false, del = false;
  bool any() const { return up || down || home || end || left || right || enter || del; }
};

// This frame's navigation presses without Ctrl or Command, taken out of the input.
TableKeys take_table_keys(ui::Ui& ui) {
  TableKeys keys;
  // Returning true takes the event out of the input and false leaves it for others. Shift and Alt
  // are not looked at, so Shift+Down counts as Down.
  ui.consume_events([&](const ui::Event& e) {
    const auto* k = std::get_if<ui::KeyEvent>(&e);
    if (k == nullptr || !k->pressed || k->modifiers.ctrl || k->modifiers.command) return false;
    switch (k->key) {
      case ui::ToolkitKey::ArrowUp: keys.up = true; return true;
      case ui::ToolkitKey::ArrowDown: keys.down = true; return true;
      case ui::ToolkitKey::Home: keys.home = true; return true;
      case ui::ToolkitKey::End: keys.end = true; return true;
      case ui::ToolkitKey::ArrowLeft: keys.left = true; return true;
      case ui::ToolkitKey::ArrowRight: keys.right = true; return true;
      case ui::ToolkitKey::Enter: keys.enter = true; return true;
      case ui::ToolkitKey::Delete: keys.del = true; return true;
      default: return false;
    }
  });
  return keys;
}

void handle_table_keys(View& v, const TableKeys& keys) {
  ShortcutsDialogState& state = v.state;
  // Headers and fixed rows are left out, so the arrows step from command to command across groups.
  const std::vector<const CommandRow*> list = navigation_list(dialog_rows(state, v.host));
  const std::size_t n = list.size();
  std::optional<std::size_t> i;
  for (std::size_t k = 0; k < n; ++k)
    if (is_selected(v, *list[k])) i = k;
  std::optional<std::size_t> target;
  // When several keys arrive in one frame, the first in this chain wins. Without a selection, Up
  // and Down both go to the first command; at either end the selection stays where it is.
  if (keys.up) target = !i || *i == 0 ? 0 : *i - 1;
  else if (keys.down) target = !i ? 0 : std::min(*i + 1, n - 1);
  else if (keys.home) target = 0;
  else if (keys.end) target = n - 1;
  if (target) {
    // In an empty list n - 1 has wrapped round to a huge number; this test keeps such a target
    // from being used.
    if (n > 0) {
      select_command(state, row_call(*list[*target]));
      state.scroll_to_selection = true;
    }
    return;
  }
  if (!i) return;
  const CommandRow& row = *list[*i];
  const std::size_t k = row.bindings.size();
  // The row may have fewer chips than the stored focus assumes: focus 3 in a row of two chips
  // becomes 1.
  const std::size_t c = k == 0 ? 0 : std::min(state.shortcut_focus, k - 1);
  const bool editing = v.host.settings().allow_key_capture;
  if (keys.left) {
    state.shortcut_focus = c == 0 ? 0 : c - 1;
  } else if (keys.right) {
    state.shortcut_focus = k == 0 ? 0 : std::min(c + 1, k - 1);
  } else if (keys.enter && editing) {
    std::optional<Binding> replaced;
    // Enter replaces the focused chip, or adds a shortcut when the row has none.
    if (k > 0) replaced = Binding{row.bindings[c].scope, row.bindings[c].chord};
    start_capture(state, v.host, AddOrReplace{row_call(row), replaced});
    state.shortcut_focus = c;
  } else if (keys.del && editing && c < k) {
    // Both arguments are built as copies, and afterwards only c is read, because `row` points into
    // the row set that this edit may outdate.
    remove_binding(state, v.host, row_call(row), Binding{row.bindings[c].scope, row.bindings[c].chord});
    // The focus moves to the chip before the removed one, or stays on the first.
    state.shortcut_focus = c == 0 ? 0 : c - 1;
  }
}

// The Shortcut column: as wide as the widest run of chips, at least 110, at most 40 % of the table.
float shortcut_column_width(const RowSet& rows, float table_width) {
  // Looks at all rows and not just the visible ones, so the column keeps its width while
  // scrolling.
  float widest = 0;
  for (const ShortcutRow& r : rows.rows) {
    const auto* c = std::get_if<CommandRow>(&r);
    if (c == nullptr) continue;
    float sum = 0;
    for (const RowBinding& b : c->bindings) sum += ImGui::CalcTextSize(b.text.c_str()).x + 10 + 4;
    widest = std::max(widest, sum);
  }
  // The extra 24 makes room for the add button. Chip texts of 40 and 50 give 54 + 64 + 24 = 142,
  // which a table 300 wide cuts to 120. The cap comes last, so in a narrow table it beats the
  // minimum of 110.
  float sw = std::max(widest + 20 + 4, 110.0f);
  const float cap = 0.4f * table_width;
  if (!std::isnan(cap)) sw = std::min(sw, cap);
  return sw;
}

void draw_table_header(View& v, ImVec2 at, float width, float sw) {
  const float left = at.x, right = at.x + width, h = v.row_height;
  const RowBox box{left, right, at.y, at.y + h, v.host.texts.is_right_to_left()};
  draw_row_text(box, left + 6, (right - sw - 24) - left - 12, v.text("Command"), v.weak_colour);
  draw_row_text(box, right - sw - 24, sw, v.text("Shortcut"), v.weak_colour);
  ImGui::GetWindowDrawList()->AddLine(ImVec2(left, at.y + h), ImVec2(right, at.y + h),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  // Drawing into the draw list does not move the cursor; this reserves the header's place so that
  // the rows start below it.
  ImGui::Dummy(ImVec2(width, h));
}

void apply_row_action(View& v, const RowAction& a) {
  ShortcutsDialogState& state = v.state;
  switch (a.kind) {
    case RowAction::Select: select_command(state, a.command); break;
    case RowAction::Capture:
      start_capture(state, v.host, AddOrReplace{a.command, a.replaced});
      // Set after the capture has started, so this chip is the one left focused.
      state.shortcut_focus = a.chip;
      break;
    case RowAction::Restore:
      // Selects the row as well, since a click on its button does not go through Select.
      select_command(state, a.command);
      use_default_bindings(state, v.host, a.command);
      break;
    case RowAction::Toggle:
      // Erases the title of a collapsed group, otherwise collapses it; the cast only gives both
      // branches the type void.
      state.collapsed.contains(a.title) ? (void)state.collapsed.erase(a.title) : collapse_group(state, a.title);
      break;
  }
}

}  // namespace

void hand_tab_to_table() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Reads the IDs that draw_command_table left in the root window's storage. They come from an
  // earlier frame, and 0 means that the table has not been drawn yet.
  const ImGuiStorage& shared = ImGui::GetCurrentWindow()->RootWindow->StateStorage;
  const auto rows = static_cast<ImGuiID>(shared.GetInt(ImHashStr(kRowsWindowKey)));
  const bool tab_move = g.NavMoveSubmitted && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0;
  // A group's header can hold the focus inside the rows' child window. Moving it to the table in
  // the parent lets this Tab go on from the table instead of staying among the rows.
  if (tab_move && rows != 0 && g.NavWindow != nullptr && g.NavWindow->ID == rows && g.NavWindow->ParentWindow != nullptr)
    ImGui::SetFocusID(static_cast<ImGuiID>(shared.GetInt(ImHashStr(kTableKey))), g.NavWindow->ParentWindow);
}

void draw_command_table(View& v) {
  ShortcutsDialogState& state = v.state;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::BeginDisabled(v.blocked());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The table claims all the remaining space. ItemAdd does not move the cursor, so the header and
  // rows are laid out over the same area.
  const ImRect region(at, ImVec2(at.x + avail.x, at.y + avail.y));
  // 1. The table: one widget that Tab reaches; its rows take no keyboard focus of their own.
  const ImGuiID table_id = ImGui::GetID("table");
  ImGui::ItemAdd(region, table_id);
  const bool focused = ImGui::IsItemFocused() && !v.blocked();
  // Prepared here but described only after the rows, when the selected row's ID is known.
  ui::AccessNode table_node{table_id, "list", v.text("Commands"), {}, !v.blocked(),
                            ui::Rect{region.Min.x, region.Min.y, region.Max.x, region.Max.y}};
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID had_focus = ImGui::GetID("table_focused");
  // True only in the one frame in which the focus goes away.
  const bool lost = storage.GetBool(had_focus) && !focused;
  storage.SetBool(had_focus, focused);
  // 2. The keys, while no capture runs.
  if (focused && !state.capture) {
    TableKeys keys = take_table_keys(v.ui);
    // The window's navigation turns Enter (or Space) on the focused control into an activation.
    if (g.NavActivatePressedId == table_id) keys.enter = true;
    // The arrows stay with the table rather than moving Dear ImGui's focus; Tab still leaves it.
    if ((keys.up || keys.down || keys.left || keys.right) && g.NavMoveSubmitted) ImGui::NavMoveRequestCancel();
    if (keys.any()) handle_table_keys(v, keys);
  }
  // 3. Leaving the table ends a capture that began in it.
  if (lost && state.capture && std::holds_alternative<AddOrReplace>(*state.capture)) cancel_capture(state);

  // Fetched after the keys are handled, since they can change bindings and selection.
  const RowSet& rows = dialog_rows(state, v.host);
  const float width = region.GetWidth();
  const float sw = shortcut_column_width(rows, width);
  ImGui::SetCursorScreenPos(at);
  draw_table_header(v, at, width, sw);
  if (rows.total == 0) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::PushStyleColor(ImGuiCol_Text, v.weak_colour);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 6);
    const std::string none = v.text("No matching commands");
    ImGui::TextUnformatted(none.c_str());
    ImGui::PopStyleColor();
    v.ui.describe(ui::AccessNode{ImGui::GetItemID(), "text", none, {}, true,
                                 ui::Rect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                          ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}});
  }
  // An index among all rows, headers included, because it is used for scroll positions;
  // handle_table_keys counts commands only.
  std::optional<std::size_t> m;
  for (std::size_t i = 0; i < rows.rows.size(); ++i)
    if (const auto* c = std::get_if<CommandRow>(&rows.rows[i]); c != nullptr && is_selected(v, *c)) m = i;

  const float top = ImGui::GetCursorScreenPos().y;
  // At least 1, because BeginChild reads a height of 0 as all the remaining space.
  const float height = std::max(1.0f, region.Max.y - top);
  const float rh = v.row_height;
  // The request is consumed even if the selected command is not among the rows, so it cannot cause
  // a jump later.
  const bool scroll = std::exchange(state.scroll_to_selection, false);
  // Scrolls only when the row was at or beyond the edge of what the last frame showed: with rows
  // 10 to 30 recorded, 11 to 28 stay put. Otherwise the row is centred: row 50 at height 20 in an
  // area of 300 gives 1000 - 140 = 860. The -1 leaves the horizontal scroll alone.
  if (scroll && m && (*m <= state.visible_rows[0] || *m + 1 >= state.visible_rows[1]))
    ImGui::SetNextWindowScroll(ImVec2(-1, std::max(0.0f, static_cast<float>(*m) * rh - (height - rh) / 2)));
  ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
  ImGui::BeginChild("rows", ImVec2(width, height), false);
  // The root window's storage is used because hand_tab_to_table looks there, whichever of its
  // child windows is current.
  ImGuiStorage& shared = window->RootWindow->StateStorage;
  shared.SetInt(ImHashStr(kRowsWindowKey), static_cast<int>(ImGui::GetCurrentWindow()->ID));
  shared.SetInt(ImHashStr(kTableKey), static_cast<int>(table_id));
  const float y0 = ImGui::GetScrollY(), y1 = y0 + ImGui::GetWindowHeight();
  const std::size_t count = rows.rows.size();
  std::size_t first = static_cast<std::size_t>(std::max(0.0f, std::floor(y0 / rh)));
  // One row more than needed. Scrolled to 45 with a height of 100 and rows of 20, the range is 2
  // to 9.
  std::size_t end = static_cast<std::size_t>(std::max(0.0f, std::ceil(y1 / rh))) + 1;
  if (end > count) {
    // Past the end, the range moves up and keeps its length: 2 to 9 with only 8 rows becomes 1 to
    // 8. A list shorter than the range starts at 0.
    first = count >= end - first ? count - (end - first) : 0;
    end = count;
  }
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float row_width = ImGui::GetContentRegionAvail().x;
  const std::optional<RowAction> action = draw_table_rows(v, rows, first, end, sw, focused, origin, row_width);
  ImGui::SetCursorScreenPos(origin);
  // Only part of the rows was drawn, so the full height is reserved here to give the scroll bar
  // its range.
  ImGui::Dummy(ImVec2(row_width, static_cast<float>(count) * rh));
  // 10. Screen readers hear of the selected row through the table, which keeps the keyboard.
  if (m && *m >= first && *m < end) {
    // Must run before EndChild, because the rows' IDs are built on the child window's ID stack. A
    // selected row outside the drawn range is not named, as it was not described in this frame.
    ImGui::PushID("row");
    table_node.active_descendant = ImGui::GetID(std::get<CommandRow>(rows.rows[*m]).key.c_str());
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::PopItemFlag();
  v.ui.describe(std::move(table_node));
  // Kept for the next frame's decision whether a selection needs scrolling.
  state.visible_rows = {first, end};
  // 11. The keyboard's outline around the whole table.
  if (focused)
    window->DrawList->AddRect(region.Min, region.Max, v.focus_colour, 2);
  // 12. A row's action; all but a group's toggle give the table the keyboard.
  if (action && !v.blocked()) {
    // Applied after all rows are drawn, because the action may change the very rows the loop was
    // reading.
    apply_row_action(v, *action);
    if (action->kind != RowAction::Toggle) ImGui::SetFocusID(table_id, window);
  }
  // A selection brought into view by a prompt's answer or a jump gets the keyboard, as after a Tab.
  if (scroll && m && !v.blocked() && !action) {
    ImGui::SetFocusID(table_id, window);
    g.NavDisableHighlight = false;
  }
  ImGui::SetCursorScreenPos(region.Max);
  ImGui::EndDisabled();
}

}  // namespace brisa::keymap::view
