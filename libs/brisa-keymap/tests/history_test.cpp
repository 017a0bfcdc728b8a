// The dialog's undo history: recording only real changes, limits by count and cost, undo and redo.
#include <gtest/gtest.h>

#include <string>

#include "brisa-keymap/history.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using testing::spec;
using testing::table;

Keymap small_keymap() {
  return build_keymap({spec("file.save", {"Ctrl+S"}), spec("edit.undo", {"Ctrl+Z"})}, {}, ChordLayout::Pc);
}

TEST(EditHistory, RecordsOnlyChangesAndUndoesAndRedoesThem) {
  Keymap k = small_keymap();
  EditHistory h;
  EXPECT_FALSE(record_keymap_edit(h, k));  // nothing to reset: no step
  ASSERT_TRUE(replace_overrides_with_undo(h, k, table("file.save", {"F2"})));
  KeymapOverrides with_problem = table("file.save", {"F3"});
  with_problem.problems.emplace_back().key = "bad";
  ASSERT_TRUE(replace_overrides_with_undo(h, k, with_problem));
  EXPECT_EQ(h.undo.size(), 2u);
  EXPECT_EQ(h.undo_cost, snapshot_cost(table("file.save", {"F2"})));
  EXPECT_EQ(snapshot_cost(table("file.save", {"F2"})), 88u + 9 + 40 + 2);

  // Same map, other problems: not a change, and the redo list survives it.
  ASSERT_TRUE(undo_step(h, k));
  EXPECT_EQ(k.saved.overrides, table("file.save", {"F2"}).overrides);
  KeymapOverrides same = k.saved;
  same.problems.emplace_back().key = "other";
  EXPECT_FALSE(replace_overrides_with_undo(h, k, same));
  EXPECT_EQ(h.redo.size(), 1u);
  ASSERT_TRUE(redo_step(h, k));
  EXPECT_EQ(k.saved, with_problem);  // problems come back with the table
  EXPECT_EQ(k.current[0].size(), 1u);
  EXPECT_EQ(h.undo.size(), 2u);

  ASSERT_TRUE(record_keymap_edit(h, k));
  EXPECT_TRUE(k.saved.overrides.empty());
  EXPECT_TRUE(k.saved.problems.empty());
  EXPECT_EQ(effective_bindings(k, k.specs[0].call), default_bindings(k, k.specs[0].call));
  ASSERT_TRUE(undo_step(h, k));
  EXPECT_EQ(k.saved, with_problem);
  ASSERT_TRUE(replace_overrides_with_undo(h, k, table("edit.undo", {})));
  EXPECT_TRUE(h.redo.empty());  // a new change ends redo
  EXPECT_FALSE(redo_step(h, k));
  while (undo_step(h, k)) {
  }
  EXPECT_TRUE(k.saved.overrides.empty());
  EXPECT_EQ(h.undo_cost, 0u);
}

TEST(EditHistory, LimitsKeepTheNewestButNeverLessThanOne) {
  Keymap k = small_keymap();
  EditHistory h;
  for (int i = 0; i <= 500; ++i) ASSERT_TRUE(replace_overrides_with_undo(h, k, table("file.save", {std::to_string(i)})));
  EXPECT_EQ(h.undo.size(), 500u);
  EXPECT_EQ(h.undo.front(), table("file.save", {"0"}));  // the empty start is gone
  std::size_t sum = 0;
  for (const KeymapSnapshot& s : h.undo) sum += snapshot_cost(s);
  EXPECT_EQ(h.undo_cost, sum);

  EditHistory big;
  const KeymapSnapshot huge = table("c", {std::string(20u << 20, 'x')});
  for (int i = 0; i < 4; ++i) push_undo_snapshot(big, huge);
  EXPECT_EQ(big.undo.size(), 3u);  // a fourth would pass 64 MiB
  EXPECT_EQ(big.undo_cost, 3 * snapshot_cost(huge));
  KeymapSnapshot monster = table("m", {std::string(kMaxUndoCost, 'y')});
  const std::size_t monster_cost = snapshot_cost(monster);
  push_undo_snapshot(big, std::move(monster));
  EXPECT_EQ(big.undo.size(), 1u);
  EXPECT_EQ(big.undo_cost, monster_cost);
}

}  // namespace
}  // namespace brisa::keymap
