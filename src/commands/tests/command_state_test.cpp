// Command state over a table of situations (no tab, read-only, hex view of a binary file, the
// large-file viewer, ...), the id lookups, and the promise that a state query allocates nothing.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "commands/catalog_parser.hpp"
#include "commands/command_state.hpp"
#include "doc/history.hpp"
#include "alloc_counter.hpp"

namespace penwright::commands {
namespace {

// The first member says whether the command can run, the second is its tick: 0 for a toggle that
// is off, 1 for one that is on, 2 for a command that has no tick to show.
constexpr CommandState on{true, 1};
constexpr CommandState off{true, 0};
constexpr CommandState enabled{true, 2};
constexpr CommandState disabled{false, 2};
// A disabled toggle still reports its tick. A read-only LF document, for example, expects {false,
// 1} for the Unix terminator and {false, 0} for the Windows one.
constexpr CommandState disabled_off{false, 0};
constexpr CommandState disabled_on{false, 1};

// One window: a tab on one document (or none), with the facts command state reads.
struct World {
  // Seventeen characters with LF breaks: offsets run from 0 to 17, and the Unix line terminator is
  // the one ticked unless a situation changes line_ending.
  doc::Document document = doc::Document::from_text("alpha beta\ngamma\n", doc::LineEnding::Lf, "UTF-8");
  std::vector<editor::Tab> tabs;
  // Holds a pointer to document, and context in turn points here, so a World must stay where it
  // was built. A copy would still refer to the members of the original.
  DocumentFacts facts;
  CommandContext context;

  explicit World(bool with_tab = true) {
    if (with_tab) tabs.push_back(editor::new_tab(document.id));
    facts.document = &document;
    refresh();
  }
  // Call again after changing tabs: the active document is null exactly when tabs is empty.
  // Settings, window flags and the other context members are left alone, so a situation can write
  // them directly.
  void refresh() {
    context.tabs = tabs;
    context.active_document = tabs.empty() ? nullptr : &facts;
  }
  // Needs a tab, since tabs[0] is indexed without a check; the NoTab situation must not call it.
  void select(std::uint64_t anchor, std::uint64_t head) { editor::set_selection(tabs[0].panes[0], anchor, head); }
  // The hex caret is fixed at 4, so the anchor alone decides the selection: 9 selects from 4 to 9,
  // 0 selects from 0 to 4, 4 selects nothing, and leaving it out means there is no selection.
  void hex(bool binary, bool large_file_viewer, std::optional<std::uint64_t> anchor = {}) {
    facts.hex = HexFacts{.caret = 4, .selection_anchor = anchor, .large_file_viewer = large_file_viewer};
    facts.binary = binary;
  }
};

struct Situation {
  // Also the suffix of the generated test name, so it must be unique and made of letters, digits
  // or underscores, as GoogleTest demands.
  const char* name;
  std::function<void(World&)> setup;
  std::vector<std::pair<std::string_view, CommandState>> expected;
};

class States : public testing::TestWithParam<Situation> {};

TEST_P(States, AnswerAsTheRulesSay) {
  const Situation& s = GetParam();
  // The row named NoTab is the one that starts without a tab, so renaming it would quietly give it
  // one. The string_view makes the comparison one of text, not of pointers.
  World world(std::string_view(s.name) != "NoTab");
  s.setup(world);
  world.refresh();
  for (const auto& [id, state] : s.expected) {
    EXPECT_EQ(command_state(world.context, id), state) << id;
  }
}

// Several rows differ in one fact, so that a state can be traced to its cause: a path without
// changes and changes without a path both leave revert disabled, while the two together enable it.
// The last row adds near misses such as "File.Save" and "file.save " with a trailing space; they
// answer disabled with no tick, so ids must match exactly.
INSTANTIATE_TEST_SUITE_P(
    CommandState, States,
    testing::Values(
        Situation{"NoTab",
                  [](World& w) { w.context.settings.word_wrap = true; },
                  {{"file.save", enabled}, {"file.new-file", enabled}, {"edit.undo", disabled},
                   {"edit.cut", disabled}, {"edit.copy", disabled}, {"edit.paste", disabled},
                   {"format.to-upper-case", disabled}, {"file.convert-to.line-terminator.unix-lf", disabled_off},
                   {"edit.read-only", off}, {"view.toggle-word-wrap", on}, {"edit.copy-append", disabled},
                   {"edit.hex-functions.hex-edit", off}, {"view.split-vertically", off},
                   {"view.view-as-highlighting-file-type.no-highlighting", off}, {"bold", disabled},
                   {"tidy", enabled}, {"file.revert-to-saved", disabled}, {"edit.copy-file-path-name", disabled},
                   {"file.ftp.save-to-ftp", disabled}, {"file.ftp.open-from-ftp", enabled},
                   {"view.toolbars-windows.uploads-downloads", enabled}}},
        Situation{"ReadOnlyText",
                  [](World& w) {
                    w.document.read_only = true;
                    // Selects "alpha". With a selection present, the disabled cut comes from the
                    // read-only flag and not from having nothing to cut.
                    w.select(0, 5);
                  },
                  {{"edit.paste", disabled}, {"format.capitalize", disabled}, {"edit.copy", enabled},
                   {"edit.cut", disabled}, {"edit.copy-append", enabled}, {"edit.cut-append", disabled},
                   {"edit.read-only", on}, {"file.convert-to.line-terminator.unix-lf", disabled_on},
                   {"file.convert-to.line-terminator.windows-crlf", disabled_off}, {"edit.comment-add", disabled},
                   {"column.insert-number", disabled}, {"column.sum-columns-selection", enabled},
                   {"format.paragraph-formatting.paragraph-setup-formatting", enabled}}},
        Situation{"EditableTextWithCaretsOnly",
                  [](World& w) { editor::set_selections(w.tabs[0].panes[0], {{1, 1}, {3, 3}, {8, 8}}); },
                  {{"edit.paste", enabled}, {"edit.copy", disabled}, {"edit.cut", disabled},
                   {"edit.encode-base64", disabled}, {"edit.undo", disabled}, {"edit.redo", disabled},
                   {"format.to-upper-case", enabled}, {"column.delete-columns", enabled},
                   {"editor.delete-word-left", enabled}, {"align-left", enabled}, {"search.replace", enabled},
                   {"file.convert-to.line-terminator.unix-lf", on}, {"edit.read-only", off},
                   {"edit.hex-functions.hex-edit", off}, {"edit.hex-functions.hex-insert-delete", disabled}}},
        Situation{"EditedTextWithPath",
                  [](World& w) {
                    w.document.path = "/tmp/notes.txt";
                    doc::set_text(w.document, "changed", {});
                    // Set after the text is replaced, since the offsets belong to the new text: 2
                    // to 6 in "changed" covers "ange".
                    w.select(2, 6);
                  },
                  {{"file.revert-to-saved", enabled}, {"edit.copy-file-path-name", enabled}, {"edit.undo", enabled},
                   {"edit.redo", disabled}, {"edit.cut", enabled}, {"edit.decode-base64", enabled}}},
        Situation{"SavedTextWithPath",
                  [](World& w) { w.document.path = "/tmp/notes.txt"; },
                  {{"file.revert-to-saved", disabled}, {"edit.copy-file-path-name", enabled}}},
        Situation{"UntitledModifiedText",
                  [](World& w) { w.document.forced_modified = true; },
                  {{"file.revert-to-saved", disabled}, {"edit.copy-file-path-name", disabled},
                   {"file.ftp.save-to-ftp", enabled}}},
        Situation{"BinaryFileInHexView",
                  [](World& w) { w.hex(true, false, 9); },
                  {{"edit.hex-functions.hex-edit", disabled_on}, {"edit.copy", enabled}, {"edit.cut", enabled},
                   {"edit.paste", enabled}, {"edit.hex-functions.hex-insert-delete", enabled},
                   {"edit.hex-functions.hex-copy-selected-view", enabled}, {"format.capitalize", disabled},
                   {"edit.undo", disabled}, {"file.convert-to.line-terminator.unix-lf", disabled_on},
                   {"file.ftp.save-to-ftp", enabled}}},
        Situation{"TextFileInHexViewWithByteEdits",
                  [](World& w) {
                    // With both a path and the modified flag set, the disabled revert in this row
                    // is due to the hex view, not to a missing path or an unchanged document.
                    w.document.path = "/tmp/a.txt";
                    w.document.forced_modified = true;
                    w.hex(false, false);
                    // Must follow the hex call, which assigns a fresh HexFacts and would wipe the
                    // flag. No text edit was made here, so an enabled undo shows that the hex
                    // history is the one consulted.
                    w.facts.hex->undo_empty = false;
                  },
                  {{"edit.hex-functions.hex-edit", on}, {"edit.copy", disabled}, {"edit.undo", enabled},
                   {"edit.redo", disabled}, {"file.revert-to-saved", disabled},
                   {"edit.hex-functions.hex-copy-selected-view", disabled}}},
        Situation{"LargeFileViewer",
                  [](World& w) { w.hex(true, true, 0); },
                  {{"edit.paste", disabled}, {"edit.cut", disabled}, {"edit.hex-functions.hex-insert-delete", disabled},
                   {"edit.copy", enabled}, {"edit.hex-functions.hex-copy-selected-view", enabled},
                   {"file.ftp.save-to-ftp", disabled}}},
        Situation{"HexSelectionCollapsedOnTheCaret",
                  [](World& w) { w.hex(false, false, 4); },
                  {{"edit.copy", disabled}, {"edit.hex-functions.hex-copy-selected-view", disabled}}},
        Situation{"TabWhoseDocumentIsMissing",
                  [](World& w) { w.tabs[0].document_id = w.document.id + 1000; },
                  {{"edit.paste", disabled}, {"edit.read-only", off}, {"edit.copy-append", disabled},
                   {"file.ftp.save-to-ftp", disabled}}},
        Situation{"JsonHasNoComments",
                  [](World& w) { w.document.language = "json"; },
                  {{"edit.comment-add", disabled}, {"edit.uncomment-selection", disabled},
                   {"view.view-as-highlighting-file-type.json", on}, {"view.view-as-highlighting-file-type.c", off}}},
        Situation{"CHasComments",
                  [](World& w) { w.document.language = "c"; },
                  {{"edit.comment-add", enabled}, {"edit.comment-selection", enabled},
                   {"view.view-as-highlighting-file-type.c-c", on}, {"view.view-as-highlighting-file-type.objective-c-c", on}}},
        Situation{"XmlHasComments",
                  [](World& w) { w.document.language = "xml"; },
                  {{"edit.comment-remove", enabled}, {"view.view-as-highlighting-file-type.html", on},
                   {"view.view-as-highlighting-file-type.xsl", on}}},
        Situation{"PlainTextHighlightingChoices",
                  [](World& w) { w.document.language = "text"; },
                  {{"edit.comment-add", disabled}, {"view.view-as-highlighting-file-type.no-highlighting", on},
                   {"view.view-as-highlighting-file-type.wordfile-definitions", on},
                   {"view.view-as-highlighting-file-type.unheard-of", on}, {"view.view-as-highlighting-file-type.", on},
                   {"view.view-as-highlighting-file-type.python", off}}},
        Situation{"CrLfSplitSideBySide",
                  [](World& w) {
                    // Just the recorded ending changes; the text still contains LF breaks. The
                    // tick therefore follows this member, not what the text holds.
                    w.document.line_ending = doc::LineEnding::Crlf;
                    editor::toggle_split(w.tabs[0], editor::PaneSplit::SideBySide);
                  },
                  {{"file.convert-to.line-terminator.windows-crlf", on}, {"file.convert-to.line-terminator.unix-lf", off},
                   {"view.split-vertically", on}, {"view.split-horizontally", off}}},
        Situation{"SettingsAndFlags",
                  [](World& w) {
                    auto& s = w.context.settings;
                    // Index 4 ticks glitch and leaves modern-light, index 0, unticked;
                    // manage-themes shares the prefix but carries no tick.
                    s.theme = 4;
                    s.line_spacing = 1.5f;
                    // Matches none of the three style items, so icon-only, icon-and-text and
                    // text-only are unticked together. With the default style, in the last row,
                    // icon-only is ticked.
                    s.toolbar_style = "icons";
                    s.toolbar_large = true;
                    s.column_guide = true;
                    s.mirror_display_font = true;
                    s.show_status_bar = false;
                    // Two commands show this one flag, toggle-browser-view and live-preview, so
                    // both must be ticked.
                    w.context.windows.preview_panel = true;
                    w.context.windows.column_mode = true;
                    w.context.structure = StructurePanel::Json;
                    w.context.clipboard_slot = 3;
                    w.context.project_open = true;
                    // The forward history keeps its default, so back is enabled while forward
                    // stays disabled.
                    w.context.back_history_empty = false;
                  },
                  {{"view.themes.glitch", on}, {"view.themes.modern-light", off}, {"view.themes.manage-themes", enabled},
                   {"view.spacing.single", off}, {"view.spacing.1-1-2-spacing", on}, {"view.spacing.double-spacing", off},
                   {"view.toolbars-windows.toolbars.icon-only", off}, {"view.toolbars-windows.toolbars.icon-and-text", off},
                   {"view.toolbars-windows.toolbars.text-only", off}, {"view.toolbars-windows.toolbars.large-icons", on},
                   {"view.toolbars-windows.toolbars.small-icons", off}, {"view.column-markers.show-column-markers", on},
                   {"file.print-setup-configuration.mirror-display-font", on}, {"view.toolbars-windows.status-bar", off},
                   {"view.toggle-browser-view", on}, {"view.live-preview.live-preview", on}, {"column.column-mode", on},
                   {"view.always-on-top", off}, {"view.toolbars-windows.json-manager", on},
                   {"view.toolbars-windows.xml-manager", off}, {"edit.clipboards.user-clipboard-3", on},
                   {"edit.clipboards.system-clipboard", off}, {"edit.clipboards.user-clipboard-1", off},
                   {"project.build-tag-index", enabled}, {"project.new-project-workspace", enabled},
                   {"search.back-last-position", enabled}, {"search.forward-next-position", disabled}}},
        Situation{"DefaultsAndEdges",
                  [](World& w) { w.context.settings.line_spacing = 0.5f; },
                  {{"view.spacing.single", on}, {"view.toolbars-windows.toolbars.icon-only", on},
                   {"edit.clipboards.system-clipboard", on}, {"project.close-project-workspace", disabled},
                   {"search.back-last-position", disabled}, {"view.toolbars-windows.xml-manager", off},
                   {"tools.macro.record", enabled}, {"tools.run-tool", enabled}, {"html.bold", disabled},
                   {"view.themes.", disabled}, {"File.Save", disabled}, {"", disabled}, {"file.save ", disabled}}}),
    [](const testing::TestParamInfo<Situation>& info) { return std::string(info.param.name); });

TEST(CommandStateLookups, DoubleSpacingChecksOnlyDouble) {
  World world;
  // Complements the rows for 0.5 and 1.5, where single and the middle item are ticked. If the
  // middle item were ticked for anything from 1.5 up, two items would be ticked here.
  world.context.settings.line_spacing = 2.0f;
  EXPECT_EQ(command_state(world.context, "view.spacing.double-spacing"), on);
  EXPECT_EQ(command_state(world.context, "view.spacing.1-1-2-spacing"), off);
  EXPECT_EQ(command_state(world.context, "view.spacing.single"), off);
}

TEST(CommandStateLookups, Availability) {
  // Serves as the expected answer: a catalogue command is available exactly when its id is absent
  // from this list.
  const auto not_built = commands_not_in_this_build();
  for (const CatalogEntry& entry : parse_command_catalog(embedded_catalog_text())) {
    EXPECT_EQ(command_is_available(entry.id), std::ranges::find(not_built, entry.id) == not_built.end()) << entry.id;
  }
  for (std::string_view id : {"bold", "tidy", "protect", "tools.run-tool", "view.view-as-highlighting-file-type.",
                              "view.view-as-highlighting-file-type.cobol"}) {
    EXPECT_TRUE(command_is_available(id)) << id;
  }
  // Near misses: wrong case, a missing or extra final dot, one letter too many, and html.bold,
  // although plain bold is known. The bare theme prefix fails too, while the bare view-as prefix
  // above is accepted.
  for (std::string_view id : {"html.bold", "view.themes.", "", "Bold", "view.view-as-highlighting-file-type",
                              "file.new-file.", "tools.run-tools"}) {
    EXPECT_FALSE(command_is_available(id)) << id;
  }
}

TEST(CommandStateLookups, ThemesAndLanguages) {
  EXPECT_EQ(theme_index_for_command("view.themes.modern-light"), 0);
  EXPECT_EQ(theme_index_for_command("view.themes.midnight"), 2);
  EXPECT_EQ(theme_index_for_command("view.themes.twilight"), 9);
  // Shares the prefix of the theme commands but names no theme. The answer has to be an empty
  // optional, since 0 is already the index of modern-light.
  EXPECT_EQ(theme_index_for_command("view.themes.manage-themes"), std::nullopt);
  EXPECT_EQ(theme_index_for_command("view.themes."), std::nullopt);

  // Left is the ending after the view-as prefix, right the language it selects. Endings are not
  // language names: "c" gives csharp and "c-c" gives c. An ending that is not known, such as "C",
  // falls back to text, which is why the plain text situation ticks "unheard-of".
  const std::pair<std::string_view, std::optional<std::string_view>> languages[] = {
      {"bash", "shell"}, {"c", "csharp"}, {"c-c", "c"}, {"css-1-0-2-1", "css"}, {"mysql-5-1", "sql"},
      {"visual-basic", "vb"}, {"vbscript-asp", "vb"}, {"html", "xml"}, {"markdown", "markdown"},
      {"no-highlighting", "text"}, {"", "text"}, {"C", "text"}};
  for (const auto& [ending, language] : languages) {
    EXPECT_EQ(language_for_view_as_command(std::string(kViewAsPrefix) + std::string(ending)), language) << ending;
  }
  // Outside the prefix there is no language at all, which keeps "not a view-as command" apart from
  // the text fallback.
  EXPECT_EQ(language_for_view_as_command("view.themes.ore"), std::nullopt);
}

TEST(CommandStateLookups, ASweepOverEveryIdAllocatesNothing) {
  World world;
  std::vector<doc::Selection> carets;
  // The remainder keeps offsets between 0 and 16, inside the 17-character text; i = 17 starts
  // again at 0. A query that copied the selections would show up in the allocation count.
  for (std::uint64_t i = 0; i < 2000; ++i) carets.push_back({i % 17, i % 17});
  editor::set_selections(world.tabs[0].panes[0], carets);
  world.refresh();
  const auto entries = parse_command_catalog(embedded_catalog_text());
  for (const CatalogEntry& entry : entries) command_state(world.context, entry.id);  // first use builds the id set

  // Between this reading and the second, only the queries and plain arithmetic may run; a string
  // or container built there would be counted against them. The catalogue is parsed earlier for
  // the same reason.
  const std::size_t before = testing_support::allocation_count();
  std::size_t checked = 0;
  // Summing the ticks uses each result, and the final check that the sum is above zero confirms
  // that the loop really got answers.
  for (const CatalogEntry& entry : entries) checked += command_state(world.context, entry.id).checked;
  checked += command_state(world.context, "bold").checked + command_state(world.context, "no.such-id").checked;
  EXPECT_EQ(testing_support::allocation_count(), before);
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace penwright::commands
