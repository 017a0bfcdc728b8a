// The dialog's set actions as scripted sequences, with and without a store, the callbacks recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisa-keymap/set_actions.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using testing::spec;
using testing::table;

// A keymap, a store with two built-in sets, and the dialog's record with counted callbacks.
struct Fixture {
  // The context works on this keymap itself, so edits made through the fixture are seen by a
  // context created earlier.
  Keymap keymap = build_keymap({spec("file.save", {"Ctrl+S"}), spec("edit.undo", {"Ctrl+Z"})}, {}, ChordLayout::Pc);
  KeymapTexts texts;
  SetStore store;
  std::vector<BuiltinSet> builtins = {{"Default", {}}, {"Classic", table("file.save", {"F2"})}};
  SetDialogState state;
  int dropped = 0;
  int commits = 0;

  // The callbacks capture this and the store is lent by pointer, so the fixture must stay in place
  // and outlive the context. Without a store the built-in sets are left out too.
  ShortcutsContext context(bool with_store = true) {
    ShortcutsContext c{keymap, texts};
    if (with_store) {
      c.store = &store;
      c.builtins = builtins;
    }
    c.drop_editing_state = [this] { ++dropped; };
    c.commit_pending_edit = [this] { ++commits; };
    return c;
  }
  // Changes the working overrides alone, behind the back of the store and the dialog state. That
  // is how the tests make unsaved changes.
  void edit(KeymapOverrides t) { set_overrides(keymap, std::move(t)); }
  const std::string& message() const {
    static const std::string none = "<none>";
    return state.message ? state.message->text : none;
  }
};

TEST(SetActions, SwitchingAsksAboutUnsavedChanges) {
  Fixture f;
  f.store.custom.emplace("Work", table("edit.undo", {"F9"}));
  const ShortcutsContext c = f.context();
  switch_to_set(f.state, c, "Work");  // nothing unsaved: at once
  EXPECT_EQ(f.keymap.saved, table("edit.undo", {"F9"}));
  EXPECT_EQ(f.store.active, "Work");
  EXPECT_TRUE(f.state.changed);
  EXPECT_EQ(f.dropped, 1);
  ASSERT_TRUE(f.state.history);

  // The keymap now has F8 while the stored set still has F9, and this difference is what counts as
  // unsaved.
  f.edit(table("edit.undo", {"F8"}));
  EXPECT_TRUE(has_unsaved_set_changes(c));
  switch_to_set(f.state, c, "Classic");
  ASSERT_TRUE(f.state.prompt);
  EXPECT_EQ(set_prompt_text(*f.state.prompt, f.texts), "Save changes to “Work”?");
  // apply_set_action takes an index into this list: 0 saves, 1 discards and 2 cancels.
  EXPECT_EQ(set_prompt_buttons(*f.state.prompt, f.texts), (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
  apply_set_action(f.state, c, 2);  // Cancel: nothing happens
  EXPECT_FALSE(f.state.prompt);
  EXPECT_EQ(f.store.active, "Work");

  switch_to_set(f.state, c, "Classic");
  // The order matters: F8 is written to "Work" first, and only then does loading "Classic" replace
  // the working overrides.
  apply_set_action(f.state, c, 0);  // Save, then switch
  EXPECT_EQ(f.store.custom.at("Work"), table("edit.undo", {"F8"}));
  EXPECT_EQ(f.store.active, "Classic");
  EXPECT_EQ(f.keymap.saved, table("file.save", {"F2"}));

  // Don't Save discards the changes even when the switch then fails.
  f.edit(table("file.save", {"F4"}));
  // The name is looked up after the question is answered, so a missing set still asks first.
  // Discarding brings back the stored F2 of "Classic", and the failed switch leaves it there.
  switch_to_set(f.state, c, "Gone");
  apply_set_action(f.state, c, 1);
  EXPECT_EQ(f.keymap.saved.overrides, table("file.save", {"F2"}).overrides);
  EXPECT_EQ(f.message(), "The set was not found");
  EXPECT_FALSE(f.state.prompt);
  apply_set_action(f.state, c, 0);  // no prompt: nothing
  EXPECT_EQ(f.message(), "The set was not found");
}

TEST(SetActions, CreatingRenamingDeletingAndSaving) {
  Fixture f;
  const ShortcutsContext c = f.context();
  f.edit(table("file.save", {"F5"}));
  // Names are compared without regard to case, and built-in names count as taken.
  create_set_from_form(f.state, c, "classic", std::nullopt);
  EXPECT_EQ(f.message(), "A set with this name exists");
  // The spaces around the name are trimmed. The working overrides move into the new set, so
  // nothing can be lost and no question is needed.
  create_set_from_form(f.state, c, " Mine ", std::nullopt);  // from the working shortcuts, never asks
  EXPECT_FALSE(f.state.prompt);
  EXPECT_EQ(f.store.active, "Mine");
  EXPECT_EQ(f.store.custom.at("Mine"), table("file.save", {"F5"}));
  EXPECT_EQ(f.message(), "<none>");

  f.edit(table("file.save", {"F6"}));
  // With "Classic" as the base the working F6 would be replaced. Saving therefore puts F6 into
  // "Mine" before "Copy" starts with F2.
  create_set_from_form(f.state, c, "Copy", std::string("Classic"));  // a base set asks first
  ASSERT_TRUE(f.state.prompt);
  apply_set_action(f.state, c, 0);
  EXPECT_EQ(f.store.custom.at("Mine"), table("file.save", {"F6"}));
  EXPECT_EQ(f.store.active, "Copy");
  EXPECT_EQ(f.keymap.saved, table("file.save", {"F2"}));

  rename_active_set(f.state, c, "default");
  EXPECT_EQ(f.message(), "A set with this name exists");
  rename_active_set(f.state, c, "Copied");
  EXPECT_EQ(f.store.active, "Copied");
  EXPECT_EQ(f.message(), "<none>");

  // Deleting a set that is not active leaves the working overrides; the active one loads the fallback.
  f.state.changed = false;
  // Made active by hand, with the keymap brought in line, so that "Copied" is a set that is not
  // active.
  f.store.active = "Mine";
  f.edit(f.store.custom.at("Mine"));
  // begin_delete_set takes no name and asks about the active set, so the prompt for another one is
  // set directly.
  f.state.prompt = SetPrompt{SetPrompt::DeleteSet, "Copied", std::nullopt};
  apply_set_action(f.state, c, 0);
  EXPECT_FALSE(f.store.custom.contains("Copied"));
  EXPECT_EQ(f.keymap.saved, table("file.save", {"F6"}));
  EXPECT_TRUE(f.state.changed);
  begin_delete_set(f.state, c);
  ASSERT_TRUE(f.state.prompt);
  EXPECT_EQ(set_prompt_text(*f.state.prompt, f.texts), "Delete the set “Mine”?");
  apply_set_action(f.state, c, 0);
  // With the active set gone the first built-in set takes over, and it has no overrides.
  EXPECT_EQ(f.store.active, "Default");
  EXPECT_TRUE(f.keymap.saved.overrides.empty());
  begin_delete_set(f.state, c);  // a built-in set cannot be deleted
  EXPECT_FALSE(f.state.prompt);

  // Saving a changed built-in set makes "Custom" (numbered when taken) and selects it.
  f.store.custom.emplace("Custom", KeymapOverrides{});
  f.edit(table("edit.undo", {"F7"}));
  // A built-in set is not written to, so the changes need a custom set of their own; "Custom" is
  // taken, hence the number.
  EXPECT_TRUE(save_active_set(f.state, c));
  EXPECT_EQ(f.store.active, "Custom 2");
  EXPECT_FALSE(has_unsaved_set_changes(c));
  const SetStore before = f.store;
  EXPECT_TRUE(save_active_set(f.state, c));  // nothing differs: nothing happens
  EXPECT_EQ(f.store.custom, before.custom);
}

TEST(SetActions, ResetAllAndRevertAreUndoableSteps) {
  Fixture f;
  f.store.custom.emplace("Work", table("edit.undo", {"F9"}));
  f.store.active = "Work";
  const ShortcutsContext c = f.context();
  f.edit(table("edit.undo", {"F1"}));
  // The revert first commits the pending edit, then records one undo step, so it can be taken back
  // like an ordinary edit.
  revert_active_set(f.state, c);
  EXPECT_EQ(f.keymap.saved, table("edit.undo", {"F9"}));
  ASSERT_TRUE(f.state.history);
  EXPECT_EQ(f.state.history->undo.size(), 1u);
  EXPECT_EQ(f.commits, 1);
  revert_active_set(f.state, c);  // already equal: no step, no commit
  EXPECT_EQ(f.state.history->undo.size(), 1u);
  EXPECT_EQ(f.commits, 1);

  f.state.prompt = SetPrompt{SetPrompt::ResetAll, {}, std::nullopt};
  EXPECT_EQ(set_prompt_buttons(*f.state.prompt, f.texts), (std::vector<std::string>{"Reset All", "Cancel"}));
  apply_set_action(f.state, c, 1);
  EXPECT_EQ(f.keymap.saved, table("edit.undo", {"F9"}));
  // Cancel cleared the prompt, so it has to be set again before the action can be confirmed.
  f.state.prompt = SetPrompt{SetPrompt::ResetAll, {}, std::nullopt};
  // An earlier message must not survive a successful action.
  f.state.message = DialogMessage::warning("old");
  apply_set_action(f.state, c, 0);
  EXPECT_TRUE(f.keymap.saved.overrides.empty());
  EXPECT_EQ(f.state.history->undo.size(), 2u);
  EXPECT_EQ(f.commits, 2);
  EXPECT_EQ(f.message(), "<none>");
  // Undoing the reset brings back F9, the state just before it, and not the F1 from before the
  // revert.
  ASSERT_TRUE(undo_step(*f.state.history, f.keymap));
  EXPECT_EQ(f.keymap.saved, table("edit.undo", {"F9"}));

  load_active_set(f.state, c);  // the history starts afresh
  EXPECT_TRUE(f.state.history->undo.empty());
  EXPECT_TRUE(f.state.history->redo.empty());
}

TEST(SetActions, WithoutAStore) {
  Fixture f;
  SetDialogOptions options;
  options.import_formats = {{"vsc", "VS"}, {"other", "O"}};
  ShortcutsContext c = f.context(false);
  c.options = options;
  f.edit(table("edit.undo", {"F1"}));
  EXPECT_FALSE(has_unsaved_set_changes(c));
  for (const auto& act : std::vector<std::function<void()>>{
           [&] { switch_to_set(f.state, c, "Work"); }, [&] { create_set_from_form(f.state, c, "New", std::nullopt); },
           [&] { rename_active_set(f.state, c, "x"); }}) {
    // Cleared each time, so that the check sees the message of this action and not that of the one
    // before.
    f.state.message.reset();
    act();
    EXPECT_EQ(f.message(), "The set was not found");
  }
  // Unlike the three actions above, these do nothing without a store and give no message. Saving
  // still returns true, since nothing is left unsaved.
  begin_delete_set(f.state, c);
  revert_active_set(f.state, c);
  EXPECT_TRUE(save_active_set(f.state, c));
  EXPECT_FALSE(f.state.prompt);
  EXPECT_FALSE(f.state.history);
  EXPECT_EQ(f.keymap.saved, table("edit.undo", {"F1"}));
  // begin_delete_set sets no prompt here, so one is made by hand to reach the answer path, which
  // does report.
  f.state.prompt = SetPrompt{SetPrompt::DeleteSet, "x", std::nullopt};
  f.state.message.reset();
  apply_set_action(f.state, c, 0);
  EXPECT_EQ(f.message(), "The set was not found");

  begin_set_import(f.state, c);
  ASSERT_TRUE(f.state.request);
  // The keymap's own format comes first, then the host's formats in their given order.
  EXPECT_EQ(std::get<OpenSetFile>(*f.state.request).formats, (std::vector<std::string>{"brisa-keymap", "vsc", "other"}));
  EXPECT_EQ(f.message(), "<none>");
}

}  // namespace
}  // namespace brisa::keymap
