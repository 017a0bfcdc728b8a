// The simple-operation table's lookups, JSON equality with number classes, and key names.
#include <unicode/uchar.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <brisa-keymap/keys.hpp>

#include "penwright-automation/simple_ops.hpp"

namespace penwright::automation {
namespace {

using nlohmann::json;

// Turns a lookup result into its row number, or -1 for no match. The subtraction is only defined
// for a pointer into the table itself, so the lookups must return the address of a row and not of
// a copy.
std::ptrdiff_t row(const SimpleOperation* found) { return found ? found - simple_operations().data() : -1; }

// The expected numbers are positions in the table: adding, removing or moving a row means updating
// them here.
TEST(SimpleOperations, LookupsReturnTheFirstMatchingRow) {
  ASSERT_EQ(simple_operations().size(), 55u);
  // Keywords ignore case but must otherwise match in full; an accented letter does not stand in
  // for a plain one.
  const std::pair<std::string_view, std::ptrdiff_t> keywords[] = {
      {"copy", 9}, {"COPY", 9}, {"Copy", 9}, {"Cpy", -1}, {"", -1}, {"hideshowselection", 45}, {"C\xc3\xb3py", -1}};
  for (const auto& [keyword, index] : keywords) EXPECT_EQ(row(simple_operation_by_keyword(keyword)), index) << keyword;
  // Methods are compared exactly, so "Copy" finds nothing although it is a valid keyword.
  const std::pair<std::string_view, std::ptrdiff_t> methods[] = {
      {"deleteText", 22}, {"delete", -1}, {"ASCIIToUnicode", 2}, {"asciiToUnicode", -1}, {"Copy", -1}, {"copy", 9}};
  for (const auto& [method, index] : methods) EXPECT_EQ(row(simple_operation_by_method(method)), index) << method;
  // A command is found by its name and parameters together. Rows 15 and 16 share a name and differ
  // only in "on", so a search by name alone could not choose between them. Null and an empty
  // object are different parameters: "edit.copy" matches only with null.
  const struct {
    std::string_view command;
    json params;
    std::ptrdiff_t index;
  } commands[] = {
      {"column.column-mode", {{"on", true}}, 15},
      {"column.column-mode", {{"on", false}}, 16},
      {"column.column-mode", nullptr, -1},
      {"file.convert-to.encoding", {{"conversion", "to-ebcdic"}}, 5},
      {"file.convert-to.encoding", {{"conversion", "to-utf-7"}}, -1},
      {"edit.copy", nullptr, 9},
      {"edit.copy", json::object(), -1},
      {"Edit.Copy", nullptr, -1},
  };
  for (const auto& [command, params, index] : commands)
    EXPECT_EQ(row(find_simple_operation(command, params)), index) << command << " " << params.dump();
  // Methods are unique; every row's builder gives a fresh value of one of the three shapes.
  for (const auto& op : simple_operations()) {
    // Lookups return the first match, so getting the same address back shows that no earlier row
    // has this method; the next line shows the same for keywords.
    EXPECT_EQ(simple_operation_by_method(op.method), &op);
    EXPECT_EQ(simple_operation_by_keyword(op.keyword), &op);
    const json params = op.params();
    EXPECT_TRUE(params.is_null() || params.contains("on") || params.contains("conversion")) << op.keyword;
  }
}

TEST(SimpleOperations, JsonEqualityKeepsNumberClasses) {
  // The library's own == treats 1 and 1.0 as equal, which is why json_equal is tested as a
  // comparison of its own. The distinction also holds inside containers, as the case with 2 and
  // 2.0 shows.
  const struct {
    json a, b;
    bool equal;
  } cases[] = {
      {json(1), json(1u), true},                       // a non-negative integer either way
      {json(-1), json(-1), true},
      {json(1), json(1.0), false},                     // an integer never equals a float
      {json(-0.0), json(0.0), true},                   // floats by ordinary equality
      {json::object(), json(nullptr), false},
      {json::array(), json::object(), false},
      {json{{"b", 1}, {"a", 2}}, json{{"a", 2}, {"b", 1}}, true},
      {json{{"a", 2}}, json{{"a", 2.0}}, false},
      {json::array({1, "x"}), json::array({1, "x"}), true},
      {json::array({1, "x"}), json::array({"x", 1}), false},
      {json("é"), json("é"), true},
  };
  // Both orders are tried, because a comparison that branches on the type of its left side could
  // easily be lopsided.
  for (const auto& [a, b, equal] : cases) {
    EXPECT_EQ(json_equal(a, b), equal) << a.dump() << " " << b.dump();
    EXPECT_EQ(json_equal(b, a), equal) << b.dump() << " " << a.dump();
  }
}

TEST(KeyNames, SpellingsNormaliseToTheFourteenNames) {
  // Case, white space and underscores do not matter, "Control" means Ctrl, and "arrow" may stand
  // before or after the direction, but not alone. Short forms such as "Del" or "PgUp" are refused,
  // and so is a Ctrl combination that is not among the names, such as "Ctrl+PageUp".
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"Control + Left Arrow", "Ctrl+Left"}, {"ctrl+end", "Ctrl+End"}, {"page_down", "PageDown"},
      {"page up", "PageUp"},                 {"PAGE_UP", "PageUp"},    {"arrowleft", "Left"},
      {"UpArrow", "Up"},                     {"Back Space", "Backspace"}, {"control+home", "Ctrl+Home"},
      {"Ctrl\xe3\x80\x80+\xc2\xa0" "End", "Ctrl+End"},  // U+3000 and U+00A0 are white space
      {"Ctrl\xe2\x80\x8b+End", std::nullopt},           // U+200B is not
      {"arrow", std::nullopt}, {"Ctrl-Right", std::nullopt}, {"", std::nullopt}, {"Del", std::nullopt},
      {"PgUp", std::nullopt}, {"Esc", std::nullopt}, {"Ctrl+PageUp", std::nullopt},
  };
  for (const auto& [name, canonical] : cases) {
    const auto got = canonical_key_name(name);
    EXPECT_EQ(got, canonical) << name;
    // Comparing data pointers proves that the returned view does not depend on the text passed in,
    // so a caller may keep it after that text is gone.
    if (got) {
      // The result is the static text itself, not a copy.
      EXPECT_TRUE(std::any_of(canonical_key_names.begin(), canonical_key_names.end(),
                              [&](std::string_view s) { return s.data() == got->data(); }));
    }
  }
  // A canonical name must map to itself. Without its five characters "Ctrl+" it must also survive
  // the way through the keymap library and back, or the key could not be found there.
  for (std::string_view name : canonical_key_names) {
    EXPECT_EQ(canonical_key_name(name), name);
    const std::string_view bare = name.starts_with("Ctrl+") ? name.substr(5) : name;
    EXPECT_EQ(brisa::keymap::key_name(brisa::keymap::key_from_name(bare)), bare);
  }
}

TEST(KeyNames, WhiteSpaceIsTheUnicodeProperty) {
  // Goes through the whole code space and compares with ICU. ASSERT stops at the first difference,
  // which keeps a broken range from printing thousands of failures.
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(is_unicode_white_space(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c)))) << std::hex << static_cast<std::uint32_t>(c);
}

}  // namespace
}  // namespace penwright::automation
