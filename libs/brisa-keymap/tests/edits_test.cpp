// Binding edits: the clash rule, the three conflict modes, limits, and the stored texts they leave.
#include <gtest/gtest.h>

#include "brisa-keymap/edits.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using testing::chord;
using testing::bind;
using testing::letter;
using testing::spec;

CommandCall call(std::string_view id) { return make_command_call(std::string(id)); }

class Edits : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<CommandSpec> specs{spec("file.save", {"Ctrl+S"}), spec("file.save-all", {"Ctrl+S"}),
                                   spec("edit.find", {"Ctrl+F", "Editor: F3"}), spec("edit.replace", {"Ctrl+H"}),
                                   spec("view.zoom", {})};
    keymap = build_keymap(std::move(specs), {}, ChordLayout::Pc);
  }
  std::vector<std::string> stored(std::string_view key) {
    const auto it = keymap.saved.overrides.find(std::string(key));
    return it == keymap.saved.overrides.end() ? std::vector<std::string>{"<none>"} : it->second;
  }
  std::vector<Binding> current(std::string_view id) { return effective_bindings(keymap, call(id)); }
  Keymap keymap;
};

TEST_F(Edits, ConflictModes) {
  // Refuse: nothing changes and the holder's binding is named.
  const Keymap before = keymap;
  auto refused = add_command_binding(keymap, call("view.zoom"), bind("Ctrl+H"), EditMode::Refuse);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, EditError::Conflicts);
  EXPECT_EQ(refused.error().conflicts, (std::vector<Conflict>{{call("edit.replace"), bind("Ctrl+H")}}));
  EXPECT_EQ(keymap.current, before.current);
  EXPECT_EQ(keymap.saved, before.saved);

  // KeepBoth: both hold it, the other is reported as shared.
  auto kept = add_command_binding(keymap, call("view.zoom"), bind("Ctrl+H"), EditMode::KeepBoth);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->shared.size(), 1u);
  EXPECT_EQ(current("edit.replace").size(), 1u);
  EXPECT_EQ(stored("view.zoom"), std::vector<std::string>{"Ctrl+H"});

  // Take: removed from the other command, whose entry is stored as empty.
  ASSERT_TRUE(set_command_bindings(keymap, call("view.zoom"), {}, EditMode::Take));
  auto taken = set_command_bindings(keymap, call("view.zoom"), {bind("Cmd+H"), bind("Alt+Page Up")}, EditMode::Take);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->taken, (std::vector<Conflict>{{call("edit.replace"), bind("Ctrl+H")}}));
  EXPECT_TRUE(current("edit.replace").empty());
  EXPECT_EQ(stored("edit.replace"), std::vector<std::string>{});
  // Stored in the PC style, which parses back.
  EXPECT_EQ(stored("view.zoom"), (std::vector<std::string>{"Ctrl+H", "Alt+Page Up"}));
}

TEST_F(Edits, ClashRule) {
  // Both commands have Ctrl+S among their defaults: no conflict.
  EXPECT_TRUE(binding_conflicts(keymap, call("file.save"), {bind("Ctrl+S")}).empty());
  // Another scope than "Application" does not clash with it.
  EXPECT_TRUE(binding_conflicts(keymap, call("view.zoom"), {bind("Editor: Ctrl+H")}).empty());
  EXPECT_FALSE(bindings_conflict(keymap, call("view.zoom"), bind("Editor: Ctrl+H"), call("edit.replace"), bind("Ctrl+H")));
  EXPECT_TRUE(bindings_conflict(keymap, call("view.zoom"), bind("Cmd+H"), call("edit.replace"), bind("Ctrl+H")));
  EXPECT_FALSE(bindings_conflict(keymap, call("edit.replace"), bind("Ctrl+H"), call("edit.replace"), bind("Ctrl+H")));
  // The same scope clashes even outside "Application".
  EXPECT_EQ(binding_conflicts(keymap, call("view.zoom"), {bind("Editor: F3")}).size(), 1u);
  EXPECT_TRUE(shared_default(keymap, 0, 1, chord("c", letter('S'))));
  EXPECT_FALSE(shared_default(keymap, 0, 3, chord("c", letter('S'))));
}

TEST_F(Edits, FoldingLimitsAndErrors) {
  // Adding Ctrl+F to a command holding it (as Cmd+F after folding) changes nothing.
  auto same = add_command_binding(keymap, call("edit.find"), bind("Cmd+F"), EditMode::Refuse);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->taken.empty() && same->shared.empty());
  EXPECT_TRUE(keymap.saved.overrides.empty());

  std::vector<Binding> sixteen;
  for (int f = 0; f < 16; ++f) sixteen.push_back({std::nullopt, chord("", static_cast<KeyCode>(key::F1 + 10 + f))});
  std::vector<Binding> seventeen = sixteen;
  seventeen.push_back(bind("Alt+1"));
  EXPECT_EQ(set_command_bindings(keymap, call("view.zoom"), seventeen, EditMode::Take).error().kind, EditError::TooMany);
  ASSERT_TRUE(set_command_bindings(keymap, call("view.zoom"), sixteen, EditMode::Take));
  EXPECT_EQ(add_command_binding(keymap, call("view.zoom"), bind("Alt+1"), EditMode::Take).error().kind,
            EditError::TooMany);

  EXPECT_EQ(add_command_binding(keymap, call("no.such"), bind("Alt+1"), EditMode::Take).error().kind,
            EditError::UnknownCommand);
  const auto scope = add_command_binding(keymap, call("edit.find"), bind("Nowhere: Alt+1"), EditMode::Take);
  EXPECT_EQ(scope.error().kind, EditError::UnknownScope);
  EXPECT_EQ(scope.error().scope, "Nowhere");
  keymap.reserved_chords.push_back(chord("a", static_cast<KeyCode>(key::F1 + 3)));
  const auto reserved = add_command_binding(keymap, call("edit.find"), bind("Alt+F4"), EditMode::Take);
  EXPECT_EQ(reserved.error().kind, EditError::Reserved);
  EXPECT_EQ(reserved.error().chord, chord("a", static_cast<KeyCode>(key::F1 + 3)));

  // Removing Ctrl+F removes the binding even when asked as Cmd+F.
  EXPECT_TRUE(remove_command_binding(keymap, call("edit.find"), bind("Cmd+F")));
  EXPECT_EQ(current("edit.find"), (std::vector<Binding>{bind("Editor: F3")}));
  EXPECT_EQ(stored("edit.find"), std::vector<std::string>{"Editor: F3"});
  EXPECT_FALSE(remove_command_binding(keymap, call("edit.find"), bind("Cmd+F")));
}

TEST_F(Edits, DefaultsDropTheEntryAndUnusableTextsSurvive) {
  ASSERT_TRUE(set_command_bindings(keymap, call("edit.replace"), {bind("Alt+H")}, EditMode::Refuse));
  EXPECT_EQ(stored("edit.replace"), std::vector<std::string>{"Alt+H"});
  ASSERT_TRUE(set_command_bindings(keymap, call("edit.replace"), {bind("Cmd+H")}, EditMode::Refuse));
  EXPECT_EQ(stored("edit.replace"), std::vector<std::string>{"<none>"});

  KeymapOverrides saved;
  saved.overrides["edit.replace"] = {"Alt+H", "Bogus+K"};
  set_overrides(keymap, saved);
  ASSERT_TRUE(add_command_binding(keymap, call("edit.replace"), bind("Alt+J"), EditMode::Refuse));
  EXPECT_EQ(stored("edit.replace"), (std::vector<std::string>{"Alt+H", "Alt+J", "Bogus+K"}));
  // Back to the defaults, the unusable text keeps the entry alive.
  ASSERT_TRUE(set_command_bindings(keymap, call("edit.replace"), {bind("Ctrl+H")}, EditMode::Refuse));
  EXPECT_EQ(stored("edit.replace"), (std::vector<std::string>{"Ctrl+H", "Bogus+K"}));
  ASSERT_TRUE(clear_command_bindings(keymap, call("edit.replace")));
  EXPECT_EQ(stored("edit.replace"), std::vector<std::string>{});
  EXPECT_TRUE(current("edit.replace").empty());

  // A stored entry read back gives the same bindings.
  Keymap reread = keymap;
  ASSERT_TRUE(set_command_bindings(keymap, call("view.zoom"), {bind("Ctrl+Page Up Ctrl+Page Up"), bind("Editor: Alt+Page Down")},
                                   EditMode::Refuse));
  set_overrides(reread, keymap.saved);
  EXPECT_EQ(reread.current, keymap.current);
  EXPECT_TRUE(check_saved_overrides(reread).empty());

  // Restoring also drops other entries naming the same command.
  KeymapOverrides two;
  two.overrides["file.save"] = {"Alt+S"};
  two.overrides["file.save {}"] = {"Alt+Q"};
  set_overrides(keymap, two);
  ASSERT_TRUE(restore_default_bindings(keymap, call("file.save")));
  EXPECT_TRUE(keymap.saved.overrides.empty());
  EXPECT_EQ(current("file.save"), (std::vector<Binding>{bind("Ctrl+S")}));
  EXPECT_FALSE(restore_default_bindings(keymap, call("no.such")));
}

TEST_F(Edits, EntryLimit) {
  KeymapOverrides full;
  for (int i = 0; i < 4095; ++i) full.overrides["gone." + std::to_string(i)] = {};
  full.overrides["edit.find"] = {"Alt+F"};
  set_overrides(keymap, full);
  const auto refused = add_command_binding(keymap, call("view.zoom"), bind("Alt+Z"), EditMode::Take);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, EditError::TooManyOverrides);
  EXPECT_TRUE(current("view.zoom").empty());
  // Clearing a command without defaults needs no entry, so the limit does not refuse it.
  EXPECT_TRUE(clear_command_bindings(keymap, call("view.zoom")));
  EXPECT_TRUE(add_command_binding(keymap, call("edit.find"), bind("Alt+G"), EditMode::Take));
  EXPECT_EQ(stored("edit.find"), (std::vector<std::string>{"Alt+F", "Alt+G"}));
}

}  // namespace
}  // namespace brisa::keymap
