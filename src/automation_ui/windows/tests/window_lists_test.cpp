// The list buttons of the tool, script and template windows and the texts of their rows.
#include <gtest/gtest.h>

#include "automation_ui/windows/window_lists.hpp"
#include "window_test_support.hpp"

namespace penwright::automation_ui {
namespace {

using automation::Template;
using automation::TemplateScope;
using automation::TemplateScopeKind;

// The tools differ in name only, which is enough to follow how an edit reorders them.
std::vector<automation::ToolSpec> tools_named(std::initializer_list<const char*> names) {
  std::vector<automation::ToolSpec> out;
  for (const char* n : names) out.push_back(testing::tool_named(n));
  return out;
}

std::string names(const std::vector<automation::ToolSpec>& tools) {
  std::string out;
  for (const auto& t : tools) out += (out.empty() ? "" : ",") + t.name;
  return out;
}

// Insert and Duplicate put the new tool right after the selected one and select it. Remove keeps
// the index, which then points at the next tool, or steps back by one at the end: removing index 1
// of "a,b" selects 0. The moves take the selection along.
TEST(ToolListEdits, EachButtonOnItsListAndSelection) {
  using S = std::optional<std::size_t>;
  const struct {
    std::vector<automation::ToolSpec> tools;
    S selected;
    ListEdit edit;
    std::string after;
    S selected_after;
  } cases[] = {
      {{}, {}, ListEdit::Insert, "New Tool", 0},
      {tools_named({"a", "b", "c"}), 2, ListEdit::Insert, "a,b,c,New Tool", 3},
      {tools_named({"a", "b", "c"}), 0, ListEdit::Insert, "a,New Tool,b,c", 1},
      {tools_named({"a", "b"}), 9, ListEdit::Insert, "a,b,New Tool", 2},  // a selection past the list appends
      {tools_named({"a", "b"}), 0, ListEdit::Duplicate, "a,a copy,b", 1},
      {tools_named({"a", "b"}), 1, ListEdit::Remove, "a", 0},
      {tools_named({"a", "b", "c"}), 1, ListEdit::Remove, "a,c", 1},
      {tools_named({"a"}), 0, ListEdit::Remove, "", S{}},
      {tools_named({"a", "b"}), 1, ListEdit::MoveUp, "b,a", 0},
      {tools_named({"a", "b"}), 0, ListEdit::MoveDown, "b,a", 1},
      // Disabled: nothing changes.
      {tools_named({"a", "b"}), 0, ListEdit::MoveUp, "a,b", 0},
      {tools_named({"a", "b"}), 1, ListEdit::MoveDown, "a,b", 1},
      {tools_named({"a"}), S{}, ListEdit::Duplicate, "a", S{}},
      {tools_named({"a"}), 4, ListEdit::Remove, "a", 4},
  };
  for (const auto& c : cases) {
    // A fresh dialog for each case, so no list or selection carries over from the one before.
    ToolConfigurationDialog d;
    d.tools = c.tools;
    d.selected = c.selected;
    apply_tool_edit(d, c.edit);
    // The edit is printed as its number, because a scoped enum has no stream output of its own.
    EXPECT_EQ(names(d.tools), c.after) << names(c.tools) << " " << static_cast<int>(c.edit);
    EXPECT_EQ(d.selected, c.selected_after) << names(c.tools) << " " << static_cast<int>(c.edit);
  }
  // Insert into an empty list once more, this time for the settings a new tool starts with.
  ToolConfigurationDialog d;
  apply_tool_edit(d, ListEdit::Insert);
  const automation::ToolSpec fresh = d.tools.front();
  EXPECT_EQ(fresh.output, automation::ToolOutput::output_window);
  EXPECT_EQ(fresh.mode, automation::ToolMode::executable);
  EXPECT_EQ(fresh.input, automation::ToolInput::none);
}

// The same rule that leaves the disabled edits above without effect, asked directly with a list
// size and a selection.
TEST(ToolListEdits, EnabledButtonsOnEmptyFirstAndLast) {
  EXPECT_TRUE(list_edit_enabled(ListEdit::Insert, 0, std::nullopt));
  // Apart from Insert, the edits need a selected entry to work on.
  for (const ListEdit e : {ListEdit::Duplicate, ListEdit::Remove, ListEdit::MoveUp, ListEdit::MoveDown})
    EXPECT_FALSE(list_edit_enabled(e, 0, std::nullopt));
  EXPECT_FALSE(list_edit_enabled(ListEdit::MoveUp, 3, 0));
  EXPECT_TRUE(list_edit_enabled(ListEdit::MoveDown, 3, 0));
  EXPECT_TRUE(list_edit_enabled(ListEdit::MoveUp, 3, 2));
  EXPECT_FALSE(list_edit_enabled(ListEdit::MoveDown, 3, 2));
}

// Unlike the tool edit, this one reports whether the list changed. The steps build on each other,
// down to the empty list.
TEST(ScriptListEdits, RemoveAndMoveKeepTheSelectionOnTheEntry) {
  using S = std::optional<std::size_t>;
  std::vector<automation::ScriptEntry> scripts{{"/a.js", "A", {}}, {"/b.js", "", {}}, {"/c.js", "C", {}}};
  S selected = 2;
  // The selected entry is already the last one, so there is nothing to move past and the result is
  // false.
  EXPECT_FALSE(apply_script_edit(scripts, selected, ListEdit::MoveDown));
  // C changes places with /b.js, giving A, C, /b.js, and the selection goes with it from 2 to 1.
  EXPECT_TRUE(apply_script_edit(scripts, selected, ListEdit::MoveUp));
  EXPECT_EQ(selected, 1u);
  EXPECT_EQ(scripts[1].label, "C");
  EXPECT_TRUE(apply_script_edit(scripts, selected, ListEdit::Remove));
  // The index stays at 1 and now means /b.js, which moved up into the gap.
  EXPECT_EQ(selected, 1u);
  EXPECT_EQ(script_row_text(scripts[1]), "/b.js");  // no label: the path
  EXPECT_TRUE(apply_script_edit(scripts, selected, ListEdit::Remove));
  EXPECT_EQ(selected, 0u);  // the removed entry was the last: the new last one
  EXPECT_TRUE(apply_script_edit(scripts, selected, ListEdit::Remove));
  EXPECT_EQ(selected, S{});
  // With no selection left, a further Remove is refused and does not touch the empty list.
  EXPECT_FALSE(apply_script_edit(scripts, selected, ListEdit::Remove));
}

TEST(WindowRowTexts, ToolsScriptsShortcutsAndSlots) {
  // Rows count from 1 and pad the number to two places. Index 24 is the last with a keymap slot;
  // from index 25 blanks stand in for the number, so the names still line up.
  EXPECT_EQ(tool_row_text(0, "Make"), " 1  Make");
  EXPECT_EQ(tool_row_text(24, "Make"), "25  Make");
  EXPECT_EQ(tool_row_text(25, "Make"), "    Make");
  EXPECT_EQ(tool_row_text(3, ""), " 4  (unnamed)");
  EXPECT_EQ(keymap_slot_hint(2), "Keymap slot 3 of 25.");
  EXPECT_EQ(keymap_slot_hint(24), "Keymap slot 25 of 25.");
  // Index 25 would be the 26th tool, past the 25 slots, so there is no hint.
  EXPECT_EQ(keymap_slot_hint(25), std::nullopt);
  EXPECT_EQ(shortcut_from_field("   "), std::nullopt);
  EXPECT_EQ(shortcut_from_field(" Ctrl+K "), "Ctrl+K");

  // One slot more than have shortcuts: 0 to 9 take Alt and the digit, 10 to 19 take Alt+Shift and
  // the last digit, and 20 has none. Slots count from 0, unlike the tools.
  automation::TemplateSlots slots(21);
  slots[0] = Template{"Date", {}, "[DATE_DMY]"};
  slots[10] = Template{"Head", {}, ""};
  slots[19] = Template{"Tail", {}, ""};
  EXPECT_EQ(template_slot_row_text(slots, 0), " 0  Date  Alt+0");
  EXPECT_EQ(template_slot_row_text(slots, 10), "10  Head  Alt+Shift+0");
  EXPECT_EQ(template_slot_row_text(slots, 19), "19  Tail  Alt+Shift+9");
  EXPECT_EQ(template_slot_row_text(slots, 20), "20  (empty)");
  // An empty slot still shows its shortcut, since that belongs to the position and not to the
  // template.
  EXPECT_EQ(template_slot_row_text(slots, 3), " 3  (empty)  Alt+3");
}

TEST(TemplateSlotList, FilterIgnoresCaseAndHidesEmptySlots) {
  automation::TemplateSlots slots(4);
  slots[1] = Template{"header", {}, ""};
  slots[2] = Template{"ÄRGER Footer", {}, ""};
  // An empty filter lists each slot, including the empty ones, so that they can be picked and
  // filled.
  EXPECT_EQ(listed_template_slots(slots, ""), (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(listed_template_slots(slots, "HEAD"), (std::vector<std::size_t>{1}));
  EXPECT_EQ(listed_template_slots(slots, "är"), (std::vector<std::size_t>{2}));  // not only ASCII
  EXPECT_EQ(listed_template_slots(slots, "e"), (std::vector<std::size_t>{1, 2}));
  // The filter looks at template names, not at the row text, so the "(empty)" shown for an empty
  // slot does not match.
  EXPECT_EQ(listed_template_slots(slots, "empty"), (std::vector<std::size_t>{}));
}

TEST(TemplateSlotEdits, CreateEditClearAndAddSlot) {
  TemplatesDialog d;
  d.slots.resize(8);
  d.selected = 7;
  // An empty slot has nothing to edit, so there is no working copy until a template is created.
  EXPECT_EQ(template_working_copy(d), std::nullopt);
  Template created = created_template(7);
  EXPECT_EQ(created.name, "Template 7");
  EXPECT_EQ(created.scope, TemplateScope{});
  // The last argument stands for Clear Slot; with false the template goes into the selected slot,
  // here 7.
  store_template_edit(d, created, false);
  EXPECT_EQ(d.slots[7], created);
  Template edited = created;
  edited.scope = TemplateScope{TemplateScopeKind::language, "python"};
  store_template_edit(d, edited, false);
  EXPECT_EQ(d.slots[7], edited);
  store_template_edit(d, edited, true);  // Clear Slot wins over the edit
  EXPECT_EQ(d.slots[7], std::nullopt);

  d.slots.resize(50);
  // The new slot goes to the end and is selected: 50 slots become 51 and the selection is index
  // 50.
  add_template_slot(d);
  EXPECT_EQ(d.slots.size(), 51u);
  EXPECT_EQ(d.selected, 50u);
  EXPECT_EQ(template_working_copy(d), std::nullopt);
  d.selected = 80;  // beyond the list: no copy, and Clear Slot does nothing
  store_template_edit(d, std::nullopt, true);
  // The selection is checked against the list before the write, so a stale index neither changes a
  // slot nor makes the list grow.
  EXPECT_EQ(d.slots.size(), 51u);
}

}  // namespace
}  // namespace penwright::automation_ui
