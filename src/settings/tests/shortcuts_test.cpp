// The shortcuts value: written form, both read forms, and every limit.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "settings/shortcuts.hpp"
#include "test_support.hpp"

namespace penwright::settings {
namespace {

namespace km = brisa::keymap;
using K = km::KeymapProblemKind;
using toml_edit::Array;
using toml_edit::TableValue;
using toml_edit::Value;

// Covers the way shortcut overrides travel between the record and TOML, with `read` parsing a text
// and passing on its `shortcuts` value, which must be present. The reader accepts an array of
// items or a table keyed by command, keeps what it can use and lists the rest as problems. The two
// forms treat blank key texts differently, and limits apply to the number of commands, keys and
// problems and to the length of ids and key texts.
km::KeymapOverrides read(std::string_view toml) {
  toml_edit::Document doc = testing::parse(toml);
  return read_keymap_overrides(*doc.root().value("shortcuts"));
}

// The two middle fields stay empty, and `reason` and `count` default to 0 for the kinds that carry
// neither, so a whole problem can be compared with ==.
km::KeymapProblem problem(K kind, std::string key, std::uint8_t reason = 0, std::uint64_t count = 0) {
  return {kind, std::move(key), {}, {}, reason, count};
}

using Map = std::map<std::string, std::vector<std::string>>;

TEST(Shortcuts, WrittenInByteOrderOfTheIds) {
  km::KeymapOverrides o;
  // 'B' (0x42) sorts before 'a' (0x61), so "B.y" is written first and "b.x" last. The problem
  // added below produces no item, which is why three are expected.
  o.overrides = {{"b.x", {"Ctrl+B"}}, {"B.y", {}}, {"a.z", {"Alt+Z", "F2"}}};
  o.problems.push_back(problem(K::ListedTwice, "q"));
  Value written = shortcuts_to_toml(o);
  const Array& items = *written.get<Array>();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], Value(serialize_keymap_item("B.y", {})));
  EXPECT_EQ(items[1], Value(TableValue{{"command", "a.z"}, {"keys", Array{"Alt+Z", "F2"}}}));
  // Reading back keeps "B.y" with its empty list: a command without keys is an override of its
  // own, not a missing one.
  EXPECT_EQ(read_keymap_overrides(written).overrides, o.overrides);
  EXPECT_EQ(shortcuts_to_toml({}), Value(Array{}));
}

TEST(Shortcuts, ArrayForm) {
  EXPECT_EQ(read("shortcuts = []"), km::KeymapOverrides{});
  // The first listing of a command wins, so "file.open" keeps no keys and the later "Ctrl+O" is
  // reported. A single text counts as a list of one. A bad entry, such as the 5 or the text of 129
  // characters, is dropped alone and its neighbour stays, but `keys = true` drops the whole item.
  // An empty text is kept in this form.
  km::KeymapOverrides r = read(
      "shortcuts = [\n"
      "  { command = \"file.open\", keys = [] },\n"
      "  { command = \"file.save\", keys = \"Ctrl+S\" },\n"
      "  { command = \"file.open\", keys = [\"Ctrl+O\"] },\n"
      "  { command = \"edit.a\", keys = [\"Ctrl+A\", 5] },\n"
      "  { command = \"edit.b\", keys = [\"" + std::string(129, 'x') + "\", \"Ctrl+B\"] },\n"
      "  { command = \"edit.c\", keys = [\"\", \"Ctrl+C\"] },\n"
      "  { command = \"edit.d\", keys = true },\n"
      "  \"just text\",\n"
      "  { keys = [] },\n"
      "  { command = \"edit.e\" },\n"
      "]");
  EXPECT_EQ(r.overrides, (Map{{"file.open", {}}, {"file.save", {"Ctrl+S"}}, {"edit.a", {"Ctrl+A"}},
                              {"edit.b", {"Ctrl+B"}}, {"edit.c", {"", "Ctrl+C"}}}));
  // Problems follow the order of the items; those without a command to name, the bare text and the
  // item with only `keys`, have an empty key.
  EXPECT_EQ(r.problems, (std::vector<km::KeymapProblem>{
                            problem(K::ListedTwice, "file.open"), problem(K::PartDropped, "edit.a", 2),
                            problem(K::PartDropped, "edit.b", 3), problem(K::PartDropped, "edit.d", 1),
                            problem(K::PartDropped, "", 1), problem(K::PartDropped, "", 1),
                            problem(K::PartDropped, "edit.e", 1)}));
}

TEST(Shortcuts, TableForm) {
  // Here blank texts are removed: "file.open" keeps one key of three, and "file.new" stays with an
  // empty list instead of disappearing.
  km::KeymapOverrides r = read(
      "[shortcuts]\n\"file.open\" = [\"\", \"Ctrl+O\", \" \\t\"]\n\"file.new\" = \"  \"\n\"file.save\" = \"Ctrl+S\"\n"
      "\"edit.x\" = 3\n");
  EXPECT_EQ(r.overrides, (Map{{"file.open", {"Ctrl+O"}}, {"file.new", {}}, {"file.save", {"Ctrl+S"}}}));
  EXPECT_EQ(r.problems, std::vector<km::KeymapProblem>{problem(K::PartDropped, "edit.x", 1)});
  // The ideographic space U+3000 counts as blank too, while " b " is kept with its outer spaces,
  // since entries are filtered and not trimmed.
  EXPECT_EQ(retain_keymap_entries({"a", "", "\xE3\x80\x80", " b "}), (std::vector<std::string>{"a", " b "}));
}

TEST(Shortcuts, LengthLimits) {
  std::string keys;
  // Builds F1 to F17, one more than is kept: the first 16 stay in order and the surplus is
  // reported.
  for (int i = 0; i < 17; ++i) keys += fmt::format("{}\"F{}\"", i ? ", " : "", i + 1);
  km::KeymapOverrides r = read("shortcuts = [{ command = \"many\", keys = [" + keys + "] }]");
  ASSERT_EQ(r.overrides.at("many").size(), 16u);
  EXPECT_EQ(r.overrides.at("many").back(), "F16");
  EXPECT_EQ(r.problems, std::vector<km::KeymapProblem>{problem(K::PartDropped, "many", 4)});

  // 255 ASCII bytes, then a two-byte character straddling byte 256, then more.
  std::string id = std::string(255, 'c') + "\xC3\xA9" + std::string(43, 'd');
  // The id has 300 bytes, and its two-byte character covers bytes 256 and 257. A cut at 256 would
  // split it, so the reported key ends after 255 bytes. The command itself is dropped, not stored
  // under the short name.
  r = read("shortcuts = [{ command = \"" + id + "\", keys = [] }]");
  EXPECT_TRUE(r.overrides.empty());
  EXPECT_EQ(r.problems, std::vector<km::KeymapProblem>{problem(K::PartDropped, std::string(255, 'c'), 0)});
}

TEST(Shortcuts, CountLimits) {
  for (int extra : {1, 2}) {
    Array items;
    for (int i = 0; i < 4096 + extra; ++i)
      items.emplace_back(TableValue{{"command", fmt::format("c.{:05}", i)}, {"keys", Array{}}});
    // A repeat of the first id after the limit is reached is still reported as listed twice and
    // not counted as surplus. With `extra` at 2, 4098 different ids give 4096 overrides and one
    // closing problem with count 2.
    items.emplace_back(TableValue{{"command", "c.00000"}, {"keys", Array{}}});
    km::KeymapOverrides r = read_keymap_overrides(Value(items));
    EXPECT_EQ(r.overrides.size(), 4096u);
    EXPECT_FALSE(r.overrides.contains(fmt::format("c.{:05}", 4096)));
    EXPECT_EQ(r.problems, (std::vector<km::KeymapProblem>{problem(K::ListedTwice, "c.00000"),
                                                          problem(K::TooManyCommands, "", 0, extra)}));
  }
  // Seventy items that are not tables would give 70 problems, but the list stops at 64, so a
  // damaged file cannot grow it without end.
  Array bad(70, Value(1));
  EXPECT_EQ(read_keymap_overrides(Value(bad)).problems.size(), 64u);
  km::KeymapOverrides scalar = read_keymap_overrides(Value(true));
  EXPECT_EQ(scalar.problems, std::vector<km::KeymapProblem>{problem(K::PartDropped, "", 1)});
}

}  // namespace
}  // namespace penwright::settings
