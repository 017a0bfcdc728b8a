// Duplicate-chord reports, the key index, group headings and the two summaries (HTML checked by tidy).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "brisa-keymap/dialog_texts.hpp"
#include "brisa-keymap/edits.hpp"
#include "brisa-keymap/groups.hpp"
#include "brisa-keymap/reports.hpp"
#include "brisa-keymap/summary.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using testing::chord;
using testing::bind;
using testing::letter;
using testing::spec;

// Builds small keymaps from command specs and compares what the reports derive from them: chord
// clashes between commands, the index from chords to their uses, headings and group lists, and the
// text and HTML summaries. Two KeymapTexts subclasses override hooks, so that a result shows which
// hook a text passed through. Both summary tests share one keymap whose labels hold characters
// that must be cleaned or escaped. The HTML test writes its documents to a temporary path and
// pipes the output of tidy back, so it needs that program and popen.
TEST(Duplicates, ScopesChoiceGroupsAndOrder) {
  CommandSpec t1 = spec("tool.1", {"F8"}), t2 = spec("tool.2", {"F8"});
  // Both tools hold F8 and get equal choice groups. The expected list has no F8 line, so a chord
  // shared inside one choice group is not a duplicate.
  t1.choice_group = t2.choice_group = ChoiceGroup{};
  // On the Pc layout Ctrl+K and Cmd+K fold into one chord, so a, b and c clash in three pairs.
  // Command d repeats Ctrl+J only against itself, and the double press of e is another chord than
  // a single Alt+1; neither is reported.
  std::vector<CommandSpec> specs{spec("a", {"Ctrl+K", "Alt+1"}),   spec("b", {"Cmd+K"}),
                                 spec("c", {"Editor: Ctrl+K"}),    spec("d", {"Ctrl+J", "Editor: Ctrl+J"}),
                                 t1,                               t2,
                                 spec("e", {"Alt+1 Alt+1"})};
  Keymap k = build_keymap(std::move(specs), {}, ChordLayout::Pc);
  // KeepBoth leaves Alt+1 with a as well. The new binding of b is not one of its defaults, which
  // is why the Alt+1 line lacks the "defaults" mark while the Cmd+K lines keep it.
  ASSERT_TRUE(add_command_binding(k, make_command_call("b"), bind("Alt+1"), EditMode::KeepBoth));

  const auto dups = find_duplicate_chords(k);
  std::vector<std::string> lines;
  for (const DuplicateChord& d : dups)
    lines.push_back(chord_canonical_text(d.chord) + " " + d.first_call.id + "/" + d.second_call.id +
                    (d.other_scope ? " other" : " same") + (d.both_default ? " defaults" : ""));
  // Alt+1 sorts before Cmd+K (alt is compared after cmd, a clear flag first).
  EXPECT_EQ(lines, (std::vector<std::string>{"Alt+1 a/b same", "Cmd+K a/b same defaults", "Cmd+K a/c other defaults",
                                             "Cmd+K b/c other defaults"}));
  // Entry 2 is the a/c pair, and its second binding still carries the scope that made it "other".
  EXPECT_EQ(dups[2].second.scope, "Editor");
}

TEST(KeyIndex, GroupsFoldedAndDoubleUsesAndCaches) {
  std::vector<CommandSpec> specs{spec("a", {"Ctrl+K"}), spec("b", {"Cmd+K"}), spec("c", {"Ctrl+K Ctrl+K", "Editor: K"})};
  Keymap k = build_keymap(std::move(specs), {}, ChordLayout::Pc);
  std::shared_ptr<const KeyIndex> slot;
  // The slot is the cache: the first call fills it, and a later call with an unchanged keymap must
  // hand back the same index.
  const auto index = commands_by_key(slot, k);
  // The double press of c is listed under the plain chord, after the uses of a and b, so one
  // lookup gives three uses. Its binding still tells that it is a double press.
  const auto& uses = key_uses(*index, k, chord("t", letter('K')));
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ(uses[2].call.id, "c");
  EXPECT_TRUE(uses[2].binding.chord.double_press);
  // Plain K is bound only as "Editor: K", outside the scope that c has by default, which sets
  // in_other_scope.
  EXPECT_EQ(summarize_key_uses(key_uses(*index, k, chord("", letter('K')))).in_other_scope, true);
  EXPECT_EQ(commands_by_key(slot, k), index);
  // An edit makes the cached index stale, so the next call builds another one, in which two of the
  // three K uses remain. Resetting all bindings has the same effect.
  ASSERT_TRUE(clear_command_bindings(k, make_command_call("a")));
  const auto rebuilt = commands_by_key(slot, k);
  EXPECT_NE(rebuilt, index);
  EXPECT_EQ(key_uses(*rebuilt, k, chord("c", letter('K'))).size(), 2u);
  reset_all_bindings(k);
  EXPECT_NE(commands_by_key(slot, k), rebuilt);

  // The comparison is exact: Cmd and Ctrl are not folded here, and a written "Application" scope
  // differs from no scope.
  EXPECT_TRUE(contains_binding(bind("Ctrl+K"), {bind("Alt+K"), bind("Ctrl+K")}));
  EXPECT_FALSE(contains_binding(bind("Cmd+K"), {bind("Ctrl+K")}));
  EXPECT_FALSE(contains_binding(bind("Application: Ctrl+K"), {bind("Ctrl+K")}));
}

// A provider with a key text and a right-to-left language, to see that the hooks are used.
class Translated : public KeymapTexts {
 public:
  // Only Escape has a text here; nullopt says that the provider has none for the key.
  std::optional<std::string> key_text(KeyCode code, ChordLayout) const override {
    return code == key::Escape ? std::optional<std::string>("Esc") : std::nullopt;
  }
  bool is_right_to_left() const override { return true; }
};

TEST(GroupTexts, HeadingsAndLabels) {
  const KeymapTexts texts;
  const CommandGroup all{GroupKind::All, {}, {}};
  CommandSpec save = spec("file.save", {}, {"File", "Save"});
  CommandSpec nested = spec("file.recent", {}, {"File", "Recent", "Clear"});
  CommandSpec tool = spec("tools.run", {});
  tool.choice_group = ChoiceGroup{"Global Tools"};
  CommandSpec panel = spec("files.refresh", {}, {}, "application");
  CommandSpec other = spec("view", {});
  // In the All group the second number places the sections: menus 0, tools 1, panels 2 and the
  // rest 3. The tool's own group title is not used as a heading here, only in the Tools group
  // below.
  EXPECT_EQ(group_label(all, save, false, texts), (GroupLabel{"File", 0, 1}));
  EXPECT_EQ(group_label(all, tool, false, texts), (GroupLabel{"Tools", 1, 0}));
  EXPECT_EQ(group_label(all, panel, false, texts), (GroupLabel{"application Panel", 2, 0}));
  EXPECT_EQ(group_label(all, other, false, texts), (GroupLabel{"Other", 3, 0}));
  const CommandGroup menu{GroupKind::Menu, "File", "File Menu"};
  // The last number matches the count of leading path entries that the group and the heading
  // cover: File and Recent give 2, while Save sits directly in File, has no heading and gives 1.
  EXPECT_EQ(group_label(menu, nested, true, texts), (GroupLabel{"Recent", 0, 2}));
  EXPECT_EQ(group_label(menu, save, true, texts), (GroupLabel{std::nullopt, 0, 1}));
  EXPECT_EQ(group_label({GroupKind::Tools, {}, {}}, tool, false, texts), (GroupLabel{"Global Tools", 0, -1}));
  const CommandGroup rest{GroupKind::Other, {}, {}};
  // In the Other group the heading is the id up to its first dot with the first letter in upper
  // case, even for a command with a menu path. An id that starts with a dot gives an empty
  // heading.
  EXPECT_EQ(group_label(rest, other, false, texts).heading, "View");
  EXPECT_EQ(group_label(rest, save, false, texts).heading, "File");
  EXPECT_EQ(group_label(rest, spec(".x", {}), false, texts).heading, "");
  // One letter can become two: the upper case of ß is SS, so the heading is longer than the
  // prefix.
  EXPECT_EQ(group_label(rest, spec("\u00DFig.x", {}), false, texts).heading, "SSig");
  EXPECT_EQ(panel_group_title(texts, "Terminal"), "Terminal Panel");

  const Translated translated;
  // The provider's Escape text replaces the name of the key, and a double press repeats the whole
  // label, modifiers included.
  EXPECT_EQ(chord_label(translated, chord("t", key::Escape), ChordLayout::Pc), "Ctrl+Esc");
  EXPECT_EQ(chord_label(translated, chord("t", key::Escape, true), ChordLayout::Pc), "Ctrl+Esc Ctrl+Esc");
  EXPECT_EQ(chord_label(texts, chord("t", key::PageUp, true), ChordLayout::Pc), "Ctrl+Page Up Ctrl+Page Up");
}

// Names and runs marked, so that tests see which hook each part went through.
class Marked : public KeymapTexts {
 public:
  explicit Marked(bool rtl) : rtl_(rtl) {}
  // Angle brackets mark menu, panel and custom group names. Fixed titles such as "Tools" stay bare
  // in the expected lists.
  std::string name_text(std::string_view name) const override { return "<" + std::string(name) + ">"; }
  std::string run_text(std::string_view run) const override { return "[" + std::string(run) + "]"; }
  bool is_right_to_left() const override { return rtl_; }

 private:
  bool rtl_;
};

std::vector<std::pair<GroupKind, std::string>> kinds_and_titles(const std::vector<CommandGroup>& groups) {
  std::vector<std::pair<GroupKind, std::string>> out;
  for (const CommandGroup& g : groups) out.emplace_back(g.kind, g.title);
  return out;
}

TEST(GroupTexts, CommandGroupList) {
  using P = std::pair<GroupKind, std::string>;
  const Marked texts(false);
  // Without commands just the All group remains.
  EXPECT_EQ(kinds_and_titles(build_command_groups(build_keymap({}, {}, ChordLayout::Pc), {}, texts)),
            (std::vector<P>{{GroupKind::All, "All Commands"}}));

  CommandSpec tool = spec("tools.run", {});
  tool.choice_group = ChoiceGroup{std::nullopt};
  CommandSpec empty_path = spec("x.empty", {});
  // A menu path without entries must not make a menu group. This command falls into Other and is
  // the only reason that group appears below.
  empty_path.menu_paths.push_back({});
  ScopeConfig config;
  // "Unused" has no commands, so it gets no group although it is configured.
  config.panels = {"Unused", "Terminal"};
  const Keymap k = build_keymap({spec("edit.undo", {}, {"Edit", "Undo"}), tool, spec("term.x", {}, {}, "Terminal"),
                                 spec("file.save", {}, {"File", "Save"}), spec("edit.redo", {}, {"Edit", "Redo"}),
                                 spec("files.y", {}, {}, "application"), empty_path},
                                config, ChordLayout::Pc);
  EXPECT_EQ(kinds_and_titles(build_command_groups(k, {}, texts)),
            (std::vector<P>{{GroupKind::All, "All Commands"},
                            {GroupKind::Menu, "<Edit> Menu"},
                            {GroupKind::Menu, "<File> Menu"},
                            {GroupKind::Tools, "Tools"},
                            {GroupKind::Panel, "<Terminal> Panel"},
                            {GroupKind::Panel, "<application> Panel"},
                            {GroupKind::Other, "Other"}}));
  // The payload keeps the raw name while the title went through the hook. Keys are made from the
  // payload, so they do not change with the texts.
  EXPECT_EQ(build_command_groups(k, {}, texts)[1].payload, "Edit");
  std::vector<std::string> keys;
  for (const CommandGroup& g : build_command_groups(k, {}, texts)) keys.push_back(group_key(g));
  EXPECT_EQ(keys, (std::vector<std::string>{"all", "menu.Edit", "menu.File", "tools", "panel.Terminal",
                                            "panel.application", "other"}));

  GroupConfig narrow;
  // The filter leaves file.save and tools.run, so the Edit, panel and Other groups vanish with
  // their commands.
  narrow.filter = [](const CommandSpec& s) { return s.call.id.starts_with("file.") || s.call.id == "tools.run"; };
  // Custom groups see only filtered commands: nothing matches "git", and "undo" matches just
  // edit.undo, which the filter rejects. Only "saving" is left.
  narrow.extra_groups = {{"git", "Git", [](const CommandSpec& s) { return s.call.id == "git.x"; }},
                         {"saving", "Saving", [](const CommandSpec& s) { return s.call.id == "file.save"; }},
                         {"undo", "Undo", [](const CommandSpec& s) { return s.call.id == "edit.undo"; }}};
  // A fixed key belongs to no command, so the filter does not touch it; it adds a group at the
  // end.
  narrow.fixed_keys.push_back({"Editor", "Tab", "indents", std::nullopt});
  const auto groups = build_command_groups(k, narrow, texts);
  EXPECT_EQ(kinds_and_titles(groups), (std::vector<P>{{GroupKind::All, "All Commands"},
                                                      {GroupKind::Menu, "<File> Menu"},
                                                      {GroupKind::Tools, "Tools"},
                                                      {GroupKind::Custom, "<Saving>"},
                                                      {GroupKind::FixedKeys, "Fixed Keys"}}));
  EXPECT_EQ(groups[3].payload, "saving");
  EXPECT_EQ(group_key(groups[3]), "saving");
  EXPECT_EQ(group_key(groups[4]), "fixed");
}

TEST(GroupTexts, SearchMatchMarking) {
  const Marked ltr(false), rtl(true);
  // The text before and after the match are separate runs, and the match itself stays unmarked. A
  // match at the start still gives an empty first run.
  EXPECT_EQ(mark_search_match(ltr, "Save As", "Sa"), "[]Sa[ve As]");
  // For a right-to-left language the parts are joined in reverse order.
  EXPECT_EQ(mark_search_match(rtl, "Save As", "Sa"), "[ve As]Sa[]");
  // Case counts here. Without a match, or with an empty query, the whole text is a single run.
  EXPECT_EQ(mark_search_match(ltr, "Save As", "sa"), "[Save As]");
  EXPECT_EQ(mark_search_match(ltr, "Save As", ""), "[Save As]");
  // Only the first occurrence is split out.
  EXPECT_EQ(mark_search_match(ltr, "a-a-a", "a"), "[]a[-a-a]");
}

// misc comes first but belongs to the last section, and file.none has no bindings, so both
// summaries must leave it out.
Keymap summary_keymap() {
  CommandSpec tool = spec("tools.run", {"F9"});
  // The plain text puts a tab between label and keys, so a tab inside a label has to become a
  // space.
  tool.label = "Run\ttool";
  tool.choice_group = ChoiceGroup{"Global Tools"};
  CommandSpec lt = spec("edit.cmp", {"Ctrl+'", "Ctrl+Shift+,"}, {"Edit", "Compare < & >"});
  lt.label = "Compare < & \"quoted\" 'x'";
  std::vector<CommandSpec> specs{spec("misc", {"Alt+M"}),
                                 spec("file.save", {"Ctrl+S", "Editor: Ctrl+Alt+S"}, {"File", "Save"}),
                                 tool,
                                 spec("panel.x", {"Shift+F2", "Application: F2"}, {}, "Files"),
                                 lt,
                                 spec("file.none", {}, {"File", "None"}),
                                 spec("edit.undo", {"Ctrl+Z"}, {"Edit", "Undo"})};
  return build_keymap(std::move(specs), {}, ChordLayout::Pc);
}

TEST(Summary, PlainText) {
  const Keymap k = summary_keymap();
  const KeymapTexts texts;
  // The control character in the heading also becomes a space. File comes before Edit because
  // file.save precedes the Edit commands in the keymap, and a command without a label shows its
  // id.
  EXPECT_EQ(summary_plain_text(k, texts, "Keyboard\x01Shortcuts"),
            "Keyboard Shortcuts\n"
            "\nFile\n"
            "  file.save\tCtrl+S, Ctrl+Alt+S (Editor)\n"
            "\nEdit\n"
            "  Compare < & \"quoted\" 'x'\tCtrl+', Ctrl+Shift+,\n"
            "  edit.undo\tCtrl+Z\n"
            "\nTools\n"
            "  Run tool\tF9\n"
            "\nFiles Panel\n"
            "  panel.x\tShift+F2, F2 (Application)\n"
            "\nOther\n"
            "  misc\tAlt+M\n");
  // Commands without bindings add no section, so the heading stands alone.
  const Keymap empty = build_keymap({spec("a", {})}, {}, ChordLayout::Pc);
  EXPECT_EQ(summary_plain_text(empty, texts, "T"), "T\n");
}

TEST(Summary, HtmlDocumentPassesTidy) {
  const Keymap k = summary_keymap();
  const std::string html = summary_html(k, KeymapTexts{}, "Shortcuts <mine> & yours");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html dir=\"ltr\">\n<head>\n<meta charset=\"utf-8\">\n"
                               "<title>Shortcuts &lt;mine&gt; &amp; yours</title>\n<style>body{"));
  // The table closes right after file.save, which shows that file.none got no row. The scope
  // stands inside the same kbd element as its chord.
  EXPECT_NE(html.find("<h2>File</h2>\n<table>\n<tr><th scope=\"row\">file.save</th><td><kbd dir=\"ltr\">Ctrl+S</kbd>"
                      "<kbd dir=\"ltr\">Ctrl+Alt+S (Editor)</kbd></td></tr>\n</table>\n"),
            std::string::npos);
  EXPECT_NE(html.find("<th scope=\"row\">Compare &lt; &amp; &quot;quoted&quot; &#39;x&#39;</th>"
                      "<td><kbd dir=\"ltr\">Ctrl+&#39;</kbd>"),
            std::string::npos);
  EXPECT_TRUE(html.ends_with("</table>\n</body>\n</html>\n"));
  EXPECT_NE(summary_html(k, Translated{}, "T").find("<html dir=\"rtl\">"), std::string::npos);
  const std::string empty = summary_html(build_keymap({}, {}, ChordLayout::Pc), KeymapTexts{}, "T");
  EXPECT_TRUE(empty.ends_with("<h1>T</h1>\n</body>\n</html>\n"));

  // The process id keeps parallel test runs from sharing the file.
  const auto path = std::filesystem::temp_directory_path() / ("keymap-summary-" + std::to_string(::getpid()) + ".html");
  for (const std::string* doc : {&html, &empty}) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before tidy opens it.
    std::ofstream(path, std::ios::binary) << *doc;
    // popen reads standard output only and tidy reports on standard error, hence the redirection.
    const std::string command = "tidy -q -e " + path.string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    // tidy exits with 1 for warnings and 2 for errors, so zero demands a document without either.
    EXPECT_EQ(::pclose(pipe), 0) << output;
    EXPECT_EQ(output, "");
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace brisa::keymap
