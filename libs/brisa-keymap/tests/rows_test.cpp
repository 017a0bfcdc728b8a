// Binding rows, scope normal form, item keys and label normalization.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisa-keymap/rows.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using testing::bind;
using testing::spec;

// Checks the helpers that turn a command's bindings into display rows and texts, move a binding's
// scope between written and implied form, and normalize labels for import. The rows built once by
// binding_rows are used again to see that mark_selected_rows flags only the equal binding. The
// provider here brackets each run and reads right to left, so a row text shows the order in which
// its parts are joined.
class RightToLeft : public KeymapTexts {
 public:
  std::string run_text(std::string_view run) const override { return "[" + std::string(run) + "]"; }
  bool is_right_to_left() const override { return true; }
};

TEST(BindingRows, TextsScopesAndDefaults) {
  const CommandSpec s = spec("edit.kill", {"Ctrl+K"});
  const std::vector<Binding> bindings = {bind("Ctrl+K"), bind("Terminal: Ctrl+K"), bind("Application: Alt+K")};
  const auto rows = binding_rows(KeymapTexts{}, ChordLayout::Pc, s, bindings);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].row_text, "Ctrl+K");
  EXPECT_FALSE(rows[0].not_default);
  EXPECT_EQ(rows[1].row_text, "Ctrl+K (Terminal)");
  EXPECT_TRUE(rows[1].not_default);  // another scope is another binding
  // Application is the command's own scope, so the text omits it although the binding still holds
  // it.
  EXPECT_EQ(rows[2].row_text, "Alt+K");
  EXPECT_EQ(rows[2].binding.scope, "Application");
  EXPECT_EQ(binding_rows(RightToLeft{}, ChordLayout::Pc, s, {bind("Terminal: Ctrl+K")})[0].row_text,
            "[ (Terminal)]Ctrl+K[]");

  const auto marked = mark_selected_rows(rows, bind("Terminal: Ctrl+K"));
  EXPECT_EQ((std::vector<bool>{marked[0].selected, marked[1].selected, marked[2].selected}),
            (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(mark_selected_rows(rows, std::nullopt)[1].selected);

  // The two conversions are opposites: one writes the command's scope into a binding that has
  // none, the other removes it when it equals the command's own.
  EXPECT_EQ(bindings_with_command_scope(s, {bind("Ctrl+K")})[0].scope, "Application");
  EXPECT_EQ(bindings_without_own_scope(s, {bind("Application: Ctrl+K")})[0].scope, std::nullopt);
  EXPECT_EQ(binding_texts(s, {bind("Application: Ctrl+K"), bind("Terminal: F2")}, "Application", ChordLayout::Pc),
            (std::vector<std::string>{"Ctrl+K", "Terminal: F2"}));
  const std::vector<CommandSpec> specs = {s, spec("term.x", {}, {}, "Terminal")};
  // The binding is stored relative to the command: term.x lives in Terminal, so the scope drops
  // out.
  EXPECT_EQ(conflict_entry(specs, 1, bind("Terminal: F2")), (ConflictEntry{specs[1].call, bind("F2")}));
  EXPECT_EQ(calls_at_positions(specs, {1, 0}), (std::vector<CommandCall>{specs[1].call, specs[0].call}));
}

TEST(RowHelpers, LabelsKeysAndSafeTexts) {
  // Dots go in threes wherever they stand, without leaving a space: "To...Line" becomes "toline",
  // and of four dots one remains.
  const std::pair<std::string_view, std::string_view> labels[] = {
      {"Save &As\u2026", "save as"}, {"Find: Next", "find next"}, {"Go  To...Line", "go toline"},
      {"Open...", "open"},           {"Open\u2026", "open"},       {"Cut & Paste", "cut paste"},
      {" \u00c9DIT\u3000 ", "\u00e9dit"}, {"....", "."}};
  for (const auto& [text, want] : labels) EXPECT_EQ(normalize_label(text), want) << text;
  // The unit separator keeps the levels apart; without a menu name the key starts directly with
  // the first label.
  EXPECT_EQ(import_item_key(std::string("File"), {"Save &As\u2026", "X"}), "file\x1fsave as\x1fx");
  EXPECT_EQ(import_item_key(std::nullopt, {"A"}), "a");
  EXPECT_EQ(import_item_path_text(std::string("File"), {"Save &As\u2026"}), "File > Save &As\u2026");
  EXPECT_EQ(import_item_path_text(std::nullopt, {"A", "B"}), "A > B");
  // A prefix is removed only when some text is left after it.
  const std::pair<std::string_view, std::string_view> toggles[] = {
      {"show/hide tabs", "tabs"}, {"show tabs", "tabs"}, {"show", "show"}, {"show/hide", "show/hide"},
      {"hide x", "x"}, {"show/hide ", "show/hide "}};
  for (const auto& [text, want] : toggles) EXPECT_EQ(strip_show_hide(text), want) << text;

  std::string out;
  push_sanitized(out, "a\tb\nc\u0085d\u00e9");
  EXPECT_EQ(out, "a b c d\u00e9");
  // Both helpers append to the string, so it must be emptied between the checks.
  out.clear();
  kbd_elements(out, {"Ctrl+<", "F1"});
  EXPECT_EQ(out, "<kbd dir=\"ltr\">Ctrl+&lt;</kbd><kbd dir=\"ltr\">F1</kbd>");
  EXPECT_EQ(provider_texts(KeymapTexts{}, {"Tools"}), std::vector<std::string>{"Tools"});
}

}  // namespace
}  // namespace brisa::keymap
