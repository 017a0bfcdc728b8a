// Command texts, scope relations, building the keymap, chord lookup and saved overrides.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "brisa-keymap/keymap.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using nlohmann::json;
using testing::chord;
using testing::bind;
using testing::letter;
using testing::spec;

// Follows a keymap from command texts to the command that a key press runs. Specs and their
// default chords go through build_keymap, which drops repeats and extras; set_overrides then lays
// the saved entries over the defaults, and lookup_chord picks the winner by scope rank, choice
// group and text input rules. check_saved_overrides reports the entries that could not be used.
// Commands are compared by id and canonical arguments, and the tests refer to them by their
// position after building.
const CommandCall& call_of(const Keymap& k, std::uint32_t i) { return k.specs[i].call; }

// Turns a lookup into one string to compare: "none", the command's text, or "choice:" before
// several. The text is read as a binding but its scope is ignored, as the scope comes from the
// context. Double press is passed as its own argument, so it is cleared from the chord first.
std::string looked_up(const Keymap& k, std::string_view text, ScopeContext context = {}) {
  const Binding b = bind(text);
  Chord keys = b.chord;
  keys.double_press = false;
  const ChordLookup r = lookup_chord(k, keys, b.chord.double_press, context);
  if (r.kind == ChordLookup::None) return "none";
  std::string out = r.kind == ChordLookup::Choice ? "choice:" : "";
  for (const CommandCall& c : r.calls) out += command_text(c) + ";";
  return out;
}

TEST(CommandText, CanonicalArgumentsAndParsing) {
  EXPECT_EQ(command_text(make_command_call("file.save")), "file.save");
  // An empty object and null both count as no arguments, so the three spellings give one text and
  // one command.
  EXPECT_EQ(command_text(make_command_call("file.save", json::object())), "file.save");
  EXPECT_EQ(command_text(make_command_call("file.save", nullptr)), "file.save");
  // The canonical text sorts members by name and has no spaces between them, which is why b, given
  // first, comes out second.
  EXPECT_EQ(command_text(make_command_call("tools.run", json{{"b", 1}, {"a", {1, 2.5, "x y"}}})),
            R"(tools.run {"a":[1,2.5,"x y"],"b":1})");
  // Member order does not count; an integer never equals a float; arrays keep their order.
  EXPECT_EQ(make_command_call("x", json::parse(R"({"b":1,"a":2})")), make_command_call("x", json::parse(R"({"a":2,"b":1})")));
  EXPECT_NE(make_command_call("x", json::parse("1")), make_command_call("x", json::parse("1.0")));
  EXPECT_NE(make_command_call("x", json::parse("[1,2]")), make_command_call("x", json::parse("[2,1]")));
  // The JSON library stores a parsed 5 as unsigned and one made from an int as signed; the two
  // still have to give the same command.
  EXPECT_EQ(make_command_call("x", json::parse("5")), make_command_call("x", json(-(-5))));

  // Loose spacing is accepted on reading, and the text written back is the canonical one.
  const auto parsed = parse_command_text(R"(tools.run   { "b" : 1, "a" : 2 }  )");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(command_text(*parsed), R"(tools.run {"a":2,"b":1})");
  EXPECT_EQ(command_args(*parsed)["a"], 2);
  EXPECT_TRUE(command_args(make_command_call("x")).is_null());
  EXPECT_EQ(parse_command_text("file.save")->id, "file.save");
  EXPECT_FALSE(parse_command_text("file.save {} x"));
  // A space after the id promises arguments, so a text that ends there is refused instead of being
  // read as a bare id.
  EXPECT_FALSE(parse_command_text("file.save "));
  // A no-break space does not separate id and arguments and is not allowed inside an id either.
  EXPECT_FALSE(parse_command_text("file\u00A0save"));
  // The 300 digits are a well-formed number, about 1.1e299 and still within a double, yet the text
  // is refused.
  EXPECT_FALSE(parse_command_text("x " + std::string(300, '1')));
}

TEST(Scopes, RankAndRelation) {
  ScopeConfig config;
  config.overlay_scopes = {"Find", "Popup"};
  config.linked_scopes = {{"Editor", "Terminal"}};
  config.panels = {"Files"};
  // The context holds the open overlays, the focused scope and whether a text field has the input.
  ScopeContext focused{{}, "Editor", false};
  // A lower rank wins: 0 for an open overlay, 1 for the focused scope, 2 for one linked to it, 3
  // for Application and 4 for the others.
  EXPECT_EQ(binding_scope_rank(config, "Application", {}), (ScopeRank{true, 3}));
  EXPECT_EQ(binding_scope_rank(config, "Editor", focused), (ScopeRank{true, 1}));
  EXPECT_EQ(binding_scope_rank(config, "Terminal", focused), (ScopeRank{true, 2}));
  // An overlay scope applies only while it is open; it does not fall back to rank 4 like Elsewhere
  // below.
  EXPECT_FALSE(binding_scope_rank(config, "Find", focused).applies);
  EXPECT_EQ(binding_scope_rank(config, "Find", {{"Find"}, "Editor", false}), (ScopeRank{true, 0}));
  EXPECT_EQ(binding_scope_rank(config, "Elsewhere", focused), (ScopeRank{true, 4}));
  config.others_active = false;
  EXPECT_FALSE(binding_scope_rank(config, "Elsewhere", focused).applies);

  EXPECT_EQ(scope_relation(config, "Application", "Application"), ScopeRelation::Overlap);
  // Never does not mean that the two cannot apply together: with Editor focused both do, and rank
  // 1 beats rank 3, so there is no clash to report.
  EXPECT_EQ(scope_relation(config, "Application", "Editor"), ScopeRelation::Never);
  EXPECT_EQ(scope_relation(config, "Editor", "Terminal"), ScopeRelation::Overlap);
  EXPECT_EQ(scope_relation(config, "Editor", "Files"), ScopeRelation::Unrelated);
  EXPECT_EQ(scope_relation(config, "Find", "Popup"), ScopeRelation::Overlap);
  EXPECT_EQ(scope_relation(config, "Find", "Editor"), ScopeRelation::Never);
  // The numbers are pinned so that a reordering of the enumerators does not go unnoticed.
  EXPECT_EQ(static_cast<int>(ScopeRelation::Never), 0);
  EXPECT_EQ(static_cast<int>(ScopeRelation::Unrelated), 2);

  EXPECT_TRUE(scope_in_config(config, "Application"));
  EXPECT_TRUE(scope_in_config(config, "Terminal"));
  EXPECT_TRUE(scope_in_config(config, "Popup"));
  // Scope names are compared with regard to case.
  EXPECT_FALSE(scope_in_config(config, "application"));
  EXPECT_TRUE(scopes_overlap(config, "Terminal", "Editor"));
}

TEST(BuildKeymap, DropsRepeatsAndExtras) {
  std::vector<CommandSpec> specs;
  specs.push_back(spec("file.save", {"Ctrl+S"}));
  CommandSpec again = spec("file.save", {"Ctrl+Q"});
  // Empty argument text equals no arguments, so this is file.save again. The first spec wins and
  // Ctrl+Q is lost with the second.
  again.call.args = "";
  specs.push_back(again);
  CommandSpec tool1 = spec("tools.run");
  tool1.call = make_command_call("tools.run", json{{"slot", 1}});
  CommandSpec tool2 = tool1;
  tool2.call = make_command_call("tools.run", json{{"slot", 2}});
  specs.push_back(tool1);
  specs.push_back(tool2);
  CommandSpec many = spec("many");
  for (int f = 0; f < 17; ++f) many.defaults.push_back({std::nullopt, chord("", static_cast<KeyCode>(key::F1 + f))});
  // F1 now stands three times: plain, plain again, and with the scope Application that a plain
  // binding resolves to anyway. With F2 to F17 that makes 19 entries but 17 different ones.
  many.defaults.insert(many.defaults.begin() + 1, many.defaults[0]);
  many.defaults.insert(many.defaults.begin() + 2, Binding{"Application", many.defaults[0].chord});
  specs.push_back(many);
  specs.push_back(spec(std::string(257, 'x')));
  specs.push_back(spec("panel.cmd", {"Editor: Alt+K"}, {}, "Files"));

  const Keymap k = build_keymap(std::move(specs), {}, ChordLayout::Pc);
  // Left are file.save, the two slots of tools.run, many and panel.cmd, at positions 0 to 4; the
  // repeat and the id of 257 characters are gone.
  ASSERT_EQ(k.specs.size(), 5u);
  EXPECT_EQ(k.current[0], (std::vector<ResolvedBinding>{{chord("t", letter('S')), "Application"}}));
  EXPECT_EQ(k.texts[1], R"(tools.run {"slot":1})");
  EXPECT_EQ(k.texts[2], R"(tools.run {"slot":2})");
  // Repeats are dropped before the limit of 16 is applied. Otherwise the three F1 would use up
  // places and the last one kept would be F14, not F16.
  ASSERT_EQ(k.defaults[3].size(), 16u);
  EXPECT_EQ(k.defaults[3][1].chord.key, key::F1 + 1);
  EXPECT_EQ(k.defaults[3][15].chord.key, key::F1 + 15);
  EXPECT_EQ(find_command(k, make_command_call("tools.run", json{{"slot", 2}})), 2u);
  // Arguments are part of a command's identity, so the id alone does not find either slot.
  EXPECT_FALSE(find_command(k, make_command_call("tools.run")));
  // Both names come from panel.cmd: Editor from its binding, Files from the command itself.
  EXPECT_TRUE(is_known_scope_name(k, "Editor"));
  EXPECT_TRUE(is_known_scope_name(k, "Files"));
  EXPECT_FALSE(is_known_scope_name(k, "Nowhere"));
  // The binding in the command's own scope is shown without it; another scope is shown.
  EXPECT_EQ(effective_bindings(k, call_of(k, 4)), (std::vector<Binding>{{"Editor", chord("a", letter('K'))}}));
  EXPECT_TRUE(effective_bindings(k, make_command_call("nothing")).empty());
}

TEST(BuildKeymap, KeepsAtMost4096Commands) {
  std::vector<CommandSpec> specs;
  for (int i = 0; i < 4100; ++i) specs.push_back(spec("cmd." + std::to_string(i)));
  const Keymap k = build_keymap(std::move(specs), {}, ChordLayout::Pc);
  // The first 4096 are kept in their order, cmd.0 to cmd.4095, so cmd.4096 is the first to go.
  EXPECT_EQ(k.specs.size(), 4096u);
  EXPECT_FALSE(find_command(k, make_command_call("cmd.4096")));
}

TEST(LookupChord, FoldingScopesAndChoices) {
  std::vector<CommandSpec> specs;
  specs.push_back(spec("file.save", {"Ctrl+S"}));
  specs.push_back(spec("app.k", {"Alt+K"}));
  specs.push_back(spec("editor.k", {"Editor: Alt+K"}));
  specs.push_back(spec("other.k", {"Other: Alt+K"}));
  specs.push_back(spec("first", {"F7"}));
  specs.push_back(spec("second", {"F7"}));
  CommandSpec t1 = spec("tool.1", {"F8"}), t2 = spec("tool.2", {"F8"}), t3 = spec("tool.3", {"F9"}),
              t4 = spec("tool.4", {"F9"});
  t1.choice_group = t2.choice_group = ChoiceGroup{"Global Tools"};
  // A group without a title is not the same as Project Tools, so F9 offers no choice and goes to
  // the first command.
  t3.choice_group = ChoiceGroup{};
  t4.choice_group = ChoiceGroup{"Project Tools"};
  specs.insert(specs.end(), {t1, t2, t3, t4});
  specs.push_back(spec("double", {"Ctrl+K Ctrl+K"}));
  specs.push_back(spec("single", {"Ctrl+K"}));
  const Keymap k = build_keymap(std::move(specs), {}, ChordLayout::Pc);

  EXPECT_EQ(looked_up(k, "Ctrl+S"), "file.save;");
  // Under the PC layout Cmd and Ctrl are folded into one modifier, and pressing both is the same
  // as pressing one.
  EXPECT_EQ(looked_up(k, "Cmd+S"), "file.save;");
  EXPECT_EQ(looked_up(k, "Cmd+Ctrl+S"), "file.save;");
  // Other: Alt+K applies too, at rank 4, and loses to the Application binding at rank 3. With
  // Editor focused, editor.k wins at rank 1.
  EXPECT_EQ(looked_up(k, "Alt+K"), "app.k;");
  EXPECT_EQ(looked_up(k, "Alt+K", {{}, "Editor", false}), "editor.k;");
  // Two commands outside any choice group do not make a choice: the one that comes first in the
  // specs runs.
  EXPECT_EQ(looked_up(k, "F7"), "first;");
  EXPECT_EQ(looked_up(k, "F8"), "choice:tool.1;tool.2;");
  EXPECT_EQ(looked_up(k, "F9"), "tool.3;");
  // Single and double press of one chord are separate bindings, and neither answers for the other.
  EXPECT_EQ(looked_up(k, "Ctrl+K"), "single;");
  EXPECT_EQ(looked_up(k, "Ctrl+K Ctrl+K"), "double;");
  EXPECT_EQ(looked_up(k, "Ctrl+J"), "none");

  // Under the Mac convention nothing is folded.
  std::vector<CommandSpec> mac_specs{spec("file.save", {"Ctrl+S"})};
  const Keymap mac = build_keymap(std::move(mac_specs), {}, ChordLayout::Mac);
  EXPECT_EQ(looked_up(mac, "Cmd+S"), "none");
  EXPECT_EQ(looked_up(mac, "Ctrl+S"), "file.save;");
}

TEST(LookupChord, TextInputPolicy) {
  ScopeConfig config;
  config.overlay_scopes = {"Find"};
  std::vector<CommandSpec> specs{spec("undo", {"Ctrl+Z"}), spec("alt", {"Alt+K"}), spec("plain", {"K"}),
                                 spec("f5", {"F5"}), spec("overlay", {"Find: K"}), spec("ctrl.j", {"Ctrl+J"}),
                                 spec("ctrl.left", {"Ctrl+Left"}), spec("all", {"Ctrl+A"}),
                                 spec("redo", {"Ctrl+Shift+Z", "Ctrl+Y"})};
  Keymap k = build_keymap(std::move(specs), config, ChordLayout::Pc);
  // Here the text field is inside the open Find overlay, which is what lets the overlay's plain K
  // through below.
  const ScopeContext typing{{"Find"}, std::nullopt, true};
  // Ctrl+Z stays with the text field, which has an undo of its own, although Find being open would
  // not hide an Application binding.
  EXPECT_EQ(looked_up(k, "Ctrl+Z", typing), "none");
  EXPECT_EQ(looked_up(k, "Ctrl+Z", {}), "undo;");
  EXPECT_EQ(looked_up(k, "Alt+K", typing), "alt;");
  EXPECT_EQ(looked_up(k, "F5", typing), "f5;");
  // K alone is kept for typing, but an active overlay's binding still fires.
  EXPECT_EQ(looked_up(k, "K", {{}, std::nullopt, true}), "none");
  EXPECT_EQ(looked_up(k, "K", typing), "overlay;");
  // A field without a history of its own leaves undo, redo and select all to the keymap, and still
  // keeps its caret motion.
  ScopeContext byte_view{{}, std::nullopt, true};
  byte_view.text_input_keeps_history = false;
  const std::pair<const char*, const char*> history[] = {
      {"Ctrl+Z", "undo;"}, {"Ctrl+Shift+Z", "redo;"}, {"Ctrl+Y", "redo;"}, {"Ctrl+A", "all;"}};
  for (const auto& [chord, command] : history) {
    EXPECT_EQ(looked_up(k, chord, byte_view), command) << chord;
    EXPECT_EQ(looked_up(k, chord, typing), "none") << chord;
  }
  EXPECT_EQ(looked_up(k, "Ctrl+Left", byte_view), "none");
  EXPECT_EQ(looked_up(k, "Ctrl+Left", {}), "ctrl.left;");
  // The policy is read at each lookup, so changing it needs no rebuild. Level 1 also keeps Alt
  // chords for typing, and level 2 keeps Ctrl+J as well.
  k.text_input_policy = 1;
  EXPECT_EQ(looked_up(k, "Alt+K", typing), "none");
  EXPECT_EQ(looked_up(k, "Ctrl+J", typing), "ctrl.j;");
  k.text_input_policy = 2;
  EXPECT_EQ(looked_up(k, "Ctrl+J", typing), "none");
}

class SavedOverrides : public ::testing::Test {
 protected:
  // Every test starts from a newly built keymap, so overrides and reserved chords of one do not
  // reach the next.
  void SetUp() override {
    std::vector<CommandSpec> specs{spec("file.save", {"Ctrl+S"}), spec("file.open", {"Ctrl+O"}),
                                   spec("edit.find", {"Ctrl+F", "Editor: F3"})};
    keymap = build_keymap(std::move(specs), {}, ChordLayout::Pc);
  }
  std::vector<Binding> current(std::string_view id) { return effective_bindings(keymap, make_command_call(std::string(id))); }
  Keymap keymap;
};

TEST_F(SavedOverrides, RebuildAndCheck) {
  KeymapOverrides saved;
  // Both this key and the next mean file.save. The canonical one is used, and this one is reported
  // as listed twice.
  saved.overrides["file.save {}"] = {"Ctrl+Q"};
  saved.overrides["file.save"] = {"Ctrl+K", "Bogus+K", "Ctrl+K"};
  saved.overrides["no.such"] = {"Ctrl+J"};
  // An empty list is a valid entry that takes all shortcuts away, unlike the list below, in which
  // nothing can be used.
  saved.overrides["file.open"] = {};
  saved.overrides["edit.find"] = {"Nowhere: Ctrl+K", "Bogus+K"};
  // A problem already noted with the saved data must come through to the later check, where it is
  // listed first.
  saved.problems.push_back({KeymapProblemKind::PartDropped, "x", {}, {}, part_dropped::kTooManyTexts, 0});
  set_overrides(keymap, saved);

  EXPECT_EQ(current("file.save"), (std::vector<Binding>{{std::nullopt, chord("t", letter('K'))}}));
  EXPECT_TRUE(current("file.open").empty());
  EXPECT_EQ(current("edit.find").size(), 2u);  // nothing usable: the defaults stay
  EXPECT_TRUE(keymap.noncanonical_keys);
  // entry_keys tells which saved key serves each command, by command position.
  EXPECT_EQ(keymap.entry_keys[0], "file.save");
  // The saved data is kept as it was, unusable entries included, so rebuilding does not lose what
  // the user had stored.
  EXPECT_EQ(keymap.saved, saved);

  const std::vector<KeymapProblem> problems = check_saved_overrides(keymap);
  // The problems are flattened to text of kind, key, text and error key. After the carried one
  // they follow the order of the saved keys, and the repeated Ctrl+K of file.save is not among
  // them.
  std::vector<std::string> lines;
  for (const KeymapProblem& p : problems)
    lines.push_back(std::to_string(static_cast<int>(p.kind)) + " " + p.key + " | " + p.text + " | " + p.error.key);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "5 x |  | ",
                       "3 edit.find | Nowhere: Ctrl+K | ",  // UnknownScope
                       "1 edit.find | Bogus+K | Bogus",     // BadChord
                       "1 file.save | Bogus+K | Bogus",
                       "4 file.save {} |  | ",              // ListedTwice
                       "0 no.such |  | ",                   // UnknownCommand
                   }));
  // Lookup follows the rebuilt index.
  EXPECT_EQ(looked_up(keymap, "Ctrl+K"), "file.save;");
  // The default chords are replaced, not added to: Ctrl+S gave way to Ctrl+K, and the empty entry
  // freed Ctrl+O.
  EXPECT_EQ(looked_up(keymap, "Ctrl+S"), "none");
  EXPECT_EQ(looked_up(keymap, "Ctrl+O"), "none");

  // The reset drops the saved entries together with their problems, so the check is empty and no
  // saved key serves file.save any more.
  reset_all_bindings(keymap);
  EXPECT_TRUE(check_saved_overrides(keymap).empty());
  EXPECT_EQ(looked_up(keymap, "Ctrl+S"), "file.save;");
  EXPECT_FALSE(keymap.entry_keys[0]);
}

TEST_F(SavedOverrides, NoncanonicalKeyServesWhenAlone) {
  KeymapOverrides saved;
  // The spacing makes this key noncanonical, but there is no canonical entry to compete with, so
  // it is used without a complaint.
  saved.overrides[R"(file.save   {  })"] = {"Ctrl+Q"};
  set_overrides(keymap, saved);
  EXPECT_EQ(looked_up(keymap, "Ctrl+Q"), "file.save;");
  EXPECT_TRUE(check_saved_overrides(keymap).empty());
}

TEST_F(SavedOverrides, KeepsAtMostSixteenReservedChordsSkipped) {
  KeymapOverrides saved;
  for (int f = 0; f < 20; ++f) saved.overrides["file.save"].push_back("F" + std::to_string(f + 1));
  saved.overrides["file.open"] = {"Alt+F4", "Ctrl+O Ctrl+O"};
  // This is Alt+F4, three keys after F1. It has to be in the list before set_overrides resolves
  // the entries; the plain F4 of file.save is not affected.
  keymap.reserved_chords.push_back(chord("a", key::F1 + 3));
  set_overrides(keymap, saved);
  EXPECT_EQ(current("file.save").size(), 16u);
  // The reserved chord is skipped by itself, and the double press after it still becomes the
  // binding.
  EXPECT_EQ(current("file.open"), (std::vector<Binding>{{std::nullopt, chord("t", letter('O'), true)}}));
  const auto problems = check_saved_overrides(keymap);
  // The one problem is the reserved chord. The four texts past the limit of 16 are left out
  // without a report.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].kind, KeymapProblemKind::Reserved);
  EXPECT_EQ(problems[0].text, "Alt+F4");
}

TEST(StoreEntry, Limits) {
  KeymapOverrides saved;
  // The limits are 16 texts per entry, 128 characters per text and 256 per key. The texts are
  // counted as given, so 17 equal ones are too many, and a refused entry leaves the map untouched.
  EXPECT_FALSE(store_entry(saved, "a", std::vector<std::string>(17, "K")));
  EXPECT_FALSE(store_entry(saved, "a", {std::string(129, 'K')}));
  EXPECT_FALSE(store_entry(saved, std::string(257, 'a'), {"K"}));
  EXPECT_TRUE(saved.overrides.empty());
  for (int i = 0; i < 4096; ++i) ASSERT_TRUE(store_entry(saved, "cmd." + std::to_string(i), {}));
  EXPECT_FALSE(store_entry(saved, "one.more", {"K"}));
  // A full map still lets an existing entry be replaced, since that does not add to the 4096.
  EXPECT_TRUE(store_entry(saved, "cmd.7", {"Ctrl+K"}));
  EXPECT_EQ(saved.overrides["cmd.7"], std::vector<std::string>{"Ctrl+K"});
  EXPECT_EQ(saved.overrides.size(), 4096u);
}

}  // namespace
}  // namespace brisa::keymap
