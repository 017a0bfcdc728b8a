// The rules of command state over the active tab, document, settings and window flags, and the
// availability, theme and language lookups.
//
// Index
//   [SECTION] Id tables       the rule table, HTML toolbar ids, theme and language endings
//   [SECTION] Availability    the set of implemented ids
//   [SECTION] State           the facts of the active document and the rule evaluation
#include "commands/command_state.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "automation_ui/commands/command_state.hpp"
#include "commands/catalog_parser.hpp"
#include "doc/history.hpp"
#include "lang/language.hpp"

namespace penwright::commands {
namespace {

// Ids compare by length first, then bytes: most ids differ in length, so most comparisons end there.
constexpr bool id_less(std::string_view a, std::string_view b) {
  // The order is not alphabetical: "justify" (7 characters) comes before "align-left" (10). Every
  // sort and binary search over ids in this file has to use this same function, or lookups would
  // miss entries that are there.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// [SECTION] Id tables

enum class Rule : std::uint8_t {
  Editing,            // an editable document is active
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  EditableSelection,  // editable and a text selection
  CopyAppend,         // a text selection
  Comment,
  Revert,
  CopyPath,
  HexEdit,
  HexInsertDelete,
  HexCopy,
  ReadOnly,
  LineEnding,         // arg: the io::LineEnding value
  Project,
  Back,
  Forward,
  Split,              // arg: the editor::PaneSplit value
  LargeIcons,
  SmallIcons,
  ToolbarStyle,       // arg: index into kToolbarStyles
  SpacingSingle,
  SpacingOneHalf,
  SpacingDouble,
  Structure,          // arg: the StructurePanel value
  Setting,            // the named setting
  Window,             // the named window flag
};

// One row ties an exact id to a rule. The last three fields are read only by the rules that need
// them: a Setting row must fill `setting` and a Window row must fill `window`, because apply_rule
// goes through those member pointers without a null check.
struct RuleEntry {
  std::string_view id;
  Rule rule;
  // Its meaning depends on the rule; rules that take no argument leave it 0.
  std::uint8_t arg = 0;
  // A member pointer lets a single Setting case serve all the toggles: a new toggle needs a row
  // here, not another case in apply_rule.
  bool SettingsFacts::*setting = nullptr;
  bool WindowFlags::*window = nullptr;
};

// The position is the `arg` of the ToolbarStyle rows, so reordering these moves the check marks.
// With the default style "icon", index 1 matches and the icon-only item is ticked.
constexpr std::array<std::string_view, 3> kToolbarStyles = {"both", "icon", "text"};

// Turns an enumerator into the byte kept in RuleEntry::arg, so that enums of different types can
// share that field; apply_rule converts the live value the same way before it compares.
constexpr std::uint8_t value(auto e) { return static_cast<std::uint8_t>(e); }

// Rows may stand in whatever order reads best, since lookups use the sorted copy below. A row
// alone does not make an id usable: command_state checks command_is_available first, so a bare
// HTML id must also be in kHtmlToolbarIds.
constexpr RuleEntry kRuleList[] = {
    // Editing commands; every format.* and column.* id but three joins them by prefix below.
    {"file.sort.sort-file", Rule::Editing},
    {"file.sort.advanced-sort-options", Rule::Editing},
    {"edit.insert.date-time", Rule::Editing},
    {"edit.delete.delete", Rule::Editing},
    {"edit.delete.delete-line", Rule::Editing},
    {"edit.delete.delete-to-start-of-line", Rule::Editing},
    {"edit.delete.delete-to-end-of-line", Rule::Editing},
    {"edit.move-line-up", Rule::Editing},
    {"edit.move-line-down", Rule::Editing},
    {"edit.duplicate-line", Rule::Editing},
    {"search.replace", Rule::Editing},
    {"search.delete-all-bookmarked-lines", Rule::Editing},
    {"editor.delete-word-left", Rule::Editing},
    {"editor.delete-word-right", Rule::Editing},
    {"align-left", Rule::Editing},
    {"align-right", Rule::Editing},
    {"justify", Rule::Editing},
    {"anchor", Rule::Editing},
    {"background-color", Rule::Editing},
    {"foreground-color", Rule::Editing},
    {"bold", Rule::Editing},
    {"italic", Rule::Editing},
    {"underline", Rule::Editing},
    {"bullets", Rule::Editing},
    {"numbering", Rule::Editing},
    {"div", Rule::Editing},
    {"button", Rule::Editing},
    {"checkbox", Rule::Editing},
    {"hidden", Rule::Editing},
    {"image-button", Rule::Editing},
    {"password", Rule::Editing},
    {"radio", Rule::Editing},
    {"text-field", Rule::Editing},
    {"text-area", Rule::Editing},
    {"image", Rule::Editing},
    {"encode-decode", Rule::Editing},
    {"text-to-html", Rule::Editing},
    {"increase-indents", Rule::Editing},
    {"protect", Rule::Editing},
    // Clipboard and history.
    {"edit.undo", Rule::Undo},
    {"edit.redo", Rule::Redo},
    {"edit.cut", Rule::Cut},
    {"edit.copy", Rule::Copy},
    {"edit.paste", Rule::Paste},
    {"edit.cut-append", Rule::EditableSelection},
    {"edit.encode-base64", Rule::EditableSelection},
    {"edit.decode-base64", Rule::EditableSelection},
    {"edit.copy-append", Rule::CopyAppend},
    {"edit.comment-add", Rule::Comment},
    {"edit.comment-remove", Rule::Comment},
    {"edit.comment-selection", Rule::Comment},
    {"edit.uncomment-selection", Rule::Comment},
    {"file.revert-to-saved", Rule::Revert},
    {"edit.copy-file-path-name", Rule::CopyPath},
    {"edit.hex-functions.hex-edit", Rule::HexEdit},
    {"edit.hex-functions.hex-insert-delete", Rule::HexInsertDelete},
    {"edit.hex-functions.hex-copy-selected-view", Rule::HexCopy},
    {"edit.read-only", Rule::ReadOnly},
    {"file.convert-to.line-terminator.unix-lf", Rule::LineEnding, value(doc::LineEnding::Lf)},
    {"file.convert-to.line-terminator.windows-crlf", Rule::LineEnding, value(doc::LineEnding::Crlf)},
    {"file.convert-to.line-terminator.classic-mac-cr", Rule::LineEnding, value(doc::LineEnding::Cr)},
    // Project and navigation.
    {"project.close-project-workspace", Rule::Project},
    {"project.project-settings", Rule::Project},
    {"project.add-to-project.files", Rule::Project},
    {"project.add-to-project.new-folder", Rule::Project},
    {"project.backup-project-workspace", Rule::Project},
    {"project.tag-index-options", Rule::Project},
    {"project.build-tag-index", Rule::Project},
    {"search.back-last-position", Rule::Back},
    {"search.forward-next-position", Rule::Forward},
    {"view.split-vertically", Rule::Split, value(editor::PaneSplit::SideBySide)},
    {"view.split-horizontally", Rule::Split, value(editor::PaneSplit::TopBottom)},
    // Appearance choices.
    {"view.toolbars-windows.toolbars.large-icons", Rule::LargeIcons},
    {"view.toolbars-windows.toolbars.small-icons", Rule::SmallIcons},
    {"view.toolbars-windows.toolbars.icon-and-text", Rule::ToolbarStyle, 0},
    {"view.toolbars-windows.toolbars.icon-only", Rule::ToolbarStyle, 1},
    {"view.toolbars-windows.toolbars.text-only", Rule::ToolbarStyle, 2},
    {"view.spacing.single", Rule::SpacingSingle},
    {"view.spacing.1-1-2-spacing", Rule::SpacingOneHalf},
    {"view.spacing.double-spacing", Rule::SpacingDouble},
    {"view.toolbars-windows.xml-manager", Rule::Structure, value(StructurePanel::Xml)},
    {"view.toolbars-windows.json-manager", Rule::Structure, value(StructurePanel::Json)},
    // Settings toggles.
    {"view.toolbars-windows.toolbars.main", Rule::Setting, 0, &SettingsFacts::show_toolbar},
    {"view.toolbars-windows.status-bar", Rule::Setting, 0, &SettingsFacts::show_status_bar},
    {"view.toolbars-windows.toolbars.web", Rule::Setting, 0, &SettingsFacts::show_web_toolbar},
    {"view.display-line-numbers", Rule::Setting, 0, &SettingsFacts::line_numbers},
    {"view.show-spaces-tabs", Rule::Setting, 0, &SettingsFacts::whitespace},
    {"view.show-line-endings", Rule::Setting, 0, &SettingsFacts::line_endings},
    {"view.toggle-word-wrap", Rule::Setting, 0, &SettingsFacts::word_wrap},
    {"view.display-ruler", Rule::Setting, 0, &SettingsFacts::ruler},
    {"view.document-map", Rule::Setting, 0, &SettingsFacts::document_map},
    {"view.line-change-indicator", Rule::Setting, 0, &SettingsFacts::change_marks},
    {"view.show-page-breaks-as-lines", Rule::Setting, 0, &SettingsFacts::page_breaks},
    {"view.column-markers.no-scroll-left-side-of-marker-1", Rule::Setting, 0, &SettingsFacts::pin_columns},
    {"view.column-markers.show-column-markers", Rule::Setting, 0, &SettingsFacts::column_guide},
    {"file.print-setup-configuration.mirror-display-font", Rule::Setting, 0, &SettingsFacts::mirror_display_font},
    // Window and panel toggles.
    {"view.toggle-browser-view", Rule::Window, 0, nullptr, &WindowFlags::preview_panel},
    {"view.live-preview.live-preview", Rule::Window, 0, nullptr, &WindowFlags::preview_panel},
    {"view.toolbars-windows.toolbars.html", Rule::Window, 0, nullptr, &WindowFlags::html_toolbar},
    {"view.toolbars-windows.toolbars.git", Rule::Window, 0, nullptr, &WindowFlags::git_toolbar},
    {"view.toolbars-windows.file-view", Rule::Window, 0, nullptr, &WindowFlags::file_view},
    {"view.toolbars-windows.output-window", Rule::Window, 0, nullptr, &WindowFlags::output_panel},
    {"view.toolbars-windows.terminal", Rule::Window, 0, nullptr, &WindowFlags::terminal_panel},
    {"view.toolbars-windows.bookmark-viewer", Rule::Window, 0, nullptr, &WindowFlags::bookmark_viewer},
    {"view.toolbars-windows.ascii-table", Rule::Window, 0, nullptr, &WindowFlags::ascii_table},
    {"view.toolbars-windows.function-list", Rule::Window, 0, nullptr, &WindowFlags::function_list},
    {"view.toolbars-windows.clipboard-history", Rule::Window, 0, nullptr, &WindowFlags::clipboard_history},
    {"view.toolbars-windows.tag-list", Rule::Window, 0, nullptr, &WindowFlags::tag_list},
    {"view.toolbars-windows.process-list", Rule::Window, 0, nullptr, &WindowFlags::process_list},
    {"view.highlight-all-selected", Rule::Window, 0, nullptr, &WindowFlags::highlight_all_selected},
    {"column.column-mode", Rule::Window, 0, nullptr, &WindowFlags::column_mode},
    {"view.always-on-top", Rule::Window, 0, nullptr, &WindowFlags::always_on_top},
};

// Sorted while compiling, so find_rule can search by halves without any work at start-up and the
// list above can stay grouped by topic.
constexpr auto kRules = [] {
  std::array<RuleEntry, std::size(kRuleList)> rules{};
  std::copy(std::begin(kRuleList), std::end(kRuleList), rules.begin());
  std::sort(rules.begin(), rules.end(), [](const RuleEntry& a, const RuleEntry& b) { return id_less(a.id, b.id); });
  return rules;
}();
// Checking neighbours is enough because the sort has put equal ids side by side. Without this
// check a doubled id would compile, and which of its two rules won would depend on how the sort
// left them.
static_assert(std::adjacent_find(kRules.begin(), kRules.end(), [](const RuleEntry& a, const RuleEntry& b) {
                return a.id == b.id;
              }) == kRules.end(),
              "an id has two rules");

// Returns null when no rule names the id; command_state then goes on to the prefix groups and the
// other lookups. The pointer leads into a constant table and stays valid.
const RuleEntry* find_rule(std::string_view id) {
  const auto it = std::lower_bound(kRules.begin(), kRules.end(), id,
                                   [](const RuleEntry& rule, std::string_view key) { return id_less(rule.id, key); });
  // lower_bound gives the first entry that is not less than the id, which on a miss is a different
  // id or the end, so both have to be ruled out.
  return it != kRules.end() && it->id == id ? &*it : nullptr;
}

// The HTML toolbar dispatches these bare; they are implemented although the catalog lists no entry.
constexpr std::array<std::string_view, 26> kHtmlToolbarIds = {
    "align-left", "align-right", "justify", "anchor", "background-color", "foreground-color", "bold",
    "italic", "underline", "bullets", "numbering", "div", "button", "checkbox", "hidden", "image-button",
    "password", "radio", "text-field", "text-area", "image", "encode-decode", "text-to-html",
    "increase-indents", "protect", "tidy"};

// The position is the theme index: modern-light is 0, midnight 2 and twilight 9. The dispatcher
// casts that index to settings::ThemeChoice and the check mark compares it with the theme setting,
// so the order must stay in step with both.
constexpr std::array<std::string_view, 10> kThemeIds = {
    "view.themes.modern-light", "view.themes.charcoal", "view.themes.midnight", "view.themes.espresso",
    "view.themes.glitch", "view.themes.ore", "view.themes.slate", "view.themes.sterling",
    "view.themes.titanium", "view.themes.twilight"};

// `ending` is what follows kViewAsPrefix in the id, and `language` is compared with the document's
// language id to set the check mark.
struct ViewAsEnding {
  std::string_view ending;
  std::string_view language;
};

// Endings are not language ids: "c" selects csharp, while "c-c" selects c. Where several endings
// share a language, as html, xml and xsl do, all of them show the mark together. Keep the array
// size equal to the number of rows: a spare row would have an empty ending and match an id that is
// just the prefix, which now gives "text".
constexpr std::array<ViewAsEnding, 22> kViewAsEndings = {{
    {"applescript", "applescript"}, {"bash", "shell"}, {"batch", "batch"}, {"c-c", "c"},
    {"objective-c-c", "c"}, {"c", "csharp"}, {"css-1-0-2-1", "css"}, {"html", "xml"}, {"xml", "xml"},
    {"xsl", "xml"}, {"java", "java"}, {"javascript", "javascript"}, {"json", "json"},
    {"markdown", "markdown"}, {"mysql-5-1", "sql"}, {"perl", "perl"}, {"php", "php"},
    {"powershell", "powershell"}, {"python", "python"}, {"ruby", "ruby"}, {"swift", "swift"},
    {"vbscript-asp", "vb"},
}};
// Tested ahead of the table, and gives the same language, "vb", as the "vbscript-asp" row.
constexpr std::string_view kVisualBasic = "visual-basic";

// [SECTION] Availability

// Building one removes it from here and from the README.
constexpr std::array<std::string_view, 0> kNotInThisBuild = {};

// The catalog's ids that are built, with the bare HTML ids and `tools.run-tool`, sorted; made once
// from the compiled-in catalog so that the two can never disagree.
const std::vector<std::string>& available_ids() {
  // The first call parses the catalog and allocates; later calls only return the finished list.
  // Initialisation of a local static also runs just once if several threads arrive together.
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    // Each id is checked against the exclusion list before it is moved out, since a moved-from
    // string could no longer be compared.
    for (CatalogEntry& entry : parse_command_catalog(embedded_catalog_text()))
      if (std::ranges::find(kNotInThisBuild, entry.id) == kNotInThisBuild.end()) out.push_back(std::move(entry.id));
    out.insert(out.end(), kHtmlToolbarIds.begin(), kHtmlToolbarIds.end());
    out.emplace_back("tools.run-tool");
    // command_is_available searches with id_less, so the list must be sorted by it too. Sorting
    // also brings duplicates together for the next step.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return id_less(a, b); });
    // An id may come from both the catalog and the HTML list. unique drops only adjacent repeats,
    // so it has to follow the sort.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }();
  return ids;
}

// [SECTION] State

// The facts of the active tab and document that several rules share.
struct Active {
  // May be set while `entry` and `doc` are null, namely when the context holds no record for this
  // tab's document.
  const editor::Tab* tab = nullptr;
  // Set together with `doc` or not at all; the methods below rely on this when they test `doc` and
  // then read `entry`.
  const DocumentFacts* entry = nullptr;
  const doc::Document* doc = nullptr;

  // Text and hex exclude each other: with a document present exactly one of text_document() and
  // hex() is true, and with none both are false.
  bool text_document() const { return doc && !entry->hex; }
  // False in the hex view too, so rules that should also work on bytes have to ask hex() first.
  bool editable() const { return text_document() && !doc->read_only; }
  bool hex() const { return doc && entry->hex.has_value(); }
  bool large_file_viewer() const { return hex() && entry->hex->large_file_viewer; }
  // An anchor that sits on the caret counts as no selection: anchor 16 with caret 16 is false,
  // anchor 16 with caret 20 is true, and so is the reverse.
  bool hex_selection() const {
    return hex() && entry->hex->selection_anchor && *entry->hex->selection_anchor != entry->hex->caret;
  }
  // Stops at the first selection that is not empty: a pane may hold thousands of carets.
  bool text_selection() const {
    // Looks at the tab alone, not at the document, so rules that need a document combine this with
    // editable() or text_document().
    if (!tab) return false;
    const auto& selections = editor::active_pane(*tab).selections;
    return std::any_of(selections.begin(), selections.end(),
                       [](const doc::Selection& s) { return s.anchor != s.head; });
  }
  bool modified() const {
    return doc && (doc::is_modified(*doc) || (entry->hex && entry->hex->bytes_modified));
  }
};

// Gathers the pointers that the rules share. They lead into the context's tabs and record, so the
// result must not outlive what the context borrows.
Active active_of(const CommandContext& context) {
  Active active;
  // Covers both an empty tab list, where the default index 0 is already out of range, and an index
  // past the end. All pointers stay null and the document rules answer "disabled".
  if (context.active_tab >= context.tabs.size()) return active;
  active.tab = &context.tabs[context.active_tab];
  const DocumentFacts* entry = context.active_document;
  // The record counts only if its document is the one this tab shows. On a mismatch only `tab` is
  // set: document commands are off, while the split marks still work.
  if (entry && entry->document && entry->document->id == active.tab->document_id) {
    active.entry = entry;
    active.doc = entry->document;
  }
  return active;
}

// Gives only the 0 and 1 of CommandState::checked; rules without a check mark write 2 themselves.
constexpr std::uint8_t mark(bool on) { return on ? 1 : 0; }

// One kind of comment is enough: a language with only block comments, or only line comments, still
// enables the comment commands.
bool language_has_comments(std::string_view language_id) {
  const lang::LanguageDef& language = lang::language_by_id(language_id);
  return language.line_comment.has_value() || language.block_open.has_value();
}

// Each case gives {enabled, checked}. Cases that read `a.doc` or `a.entry` first test a condition
// that implies they are not null, so the order of the operands matters.
CommandState apply_rule(const RuleEntry& rule, const CommandContext& context, const Active& a) {
  const SettingsFacts& settings = context.settings;
  switch (rule.rule) {
    case Rule::Editing: return {a.editable(), 2};
    case Rule::Undo:
      // The hex view has its own undo list. This test must come first, because editable() is false
      // while bytes are shown and undo would otherwise be off there.
      if (a.hex()) return {!a.entry->hex->undo_empty, 2};
      return {a.editable() && !a.doc->undo_stack.empty(), 2};
    case Rule::Redo:
      if (a.hex()) return {!a.entry->hex->redo_empty, 2};
      return {a.editable() && !a.doc->redo_stack.empty(), 2};
    case Rule::Cut:
      // Cutting changes the bytes, so the large-file viewer is left out here, although Copy below
      // allows it.
      if (a.hex()) return {a.hex_selection() && !a.large_file_viewer(), 2};
      return {a.editable() && a.text_selection(), 2};
    case Rule::Copy:
      if (a.hex()) return {a.hex_selection(), 2};
      // Asks for a text document rather than an editable one, so that text can be copied from a
      // read-only document.
      return {a.text_document() && a.text_selection(), 2};
    case Rule::Paste:
      // Unlike Cut, pasting needs no selection; only the large-file viewer, whose bytes are not in
      // memory, refuses it.
      if (a.hex()) return {!a.large_file_viewer(), 2};
      return {a.editable(), 2};
    case Rule::EditableSelection: return {a.editable() && a.text_selection(), 2};
    case Rule::CopyAppend: return {a.text_selection(), 2};
    // editable() comes first because it guarantees the document whose language is read next.
    case Rule::Comment: return {a.editable() && language_has_comments(a.doc->language), 2};
    // A document without a path has no file to go back to, and an unmodified one has nothing to
    // undo. Read-only is not tested, so it does not block reverting.
    case Rule::Revert: return {a.text_document() && a.doc->path.has_value() && a.modified(), 2};
    case Rule::CopyPath: return {a.doc && a.doc->path.has_value(), 2};
    // Off only for a binary document shown as bytes. A text file in the hex view gives {true, 1},
    // a binary one {false, 1}, and no document at all {true, 0}.
    case Rule::HexEdit: return {!(a.hex() && a.entry->binary), mark(a.hex())};
    case Rule::HexInsertDelete: return {a.hex() && !a.large_file_viewer(), 2};
    case Rule::HexCopy: return {a.hex_selection(), 2};
    case Rule::ReadOnly: return {true, mark(a.doc && a.doc->read_only)};
    // The two halves are independent: a read-only document with LF endings shows the LF item
    // disabled but still ticked.
    case Rule::LineEnding: return {a.editable(), mark(a.doc && value(a.doc->line_ending) == rule.arg)};
    case Rule::Project: return {context.project_open, 2};
    case Rule::Back: return {!context.back_history_empty, 2};
    case Rule::Forward: return {!context.forward_history_empty, 2};
    // Always enabled; without a tab neither split item is ticked.
    case Rule::Split: return {true, mark(a.tab && value(a.tab->split) == rule.arg)};
    case Rule::LargeIcons: return {true, mark(settings.toolbar_large)};
    case Rule::SmallIcons: return {true, mark(!settings.toolbar_large)};
    // `arg` must be a valid index into kToolbarStyles. A style string that is none of the three
    // leaves all three items unticked.
    case Rule::ToolbarStyle: return {true, mark(settings.toolbar_style == kToolbarStyles[rule.arg])};
    case Rule::SpacingSingle: return {true, mark(settings.line_spacing <= 1.0f)};
    // The three spacing rules meet without gap or overlap, so one is ticked for any ordinary
    // value: 1.0 is single, 1.15 and 1.5 fall here, and 2.0 is double.
    case Rule::SpacingOneHalf: return {true, mark(settings.line_spacing > 1.0f && settings.line_spacing < 2.0f)};
    case Rule::SpacingDouble: return {true, mark(settings.line_spacing >= 2.0f)};
    // Hidden is 0 and the rows carry 1 and 2, so a hidden panel ticks neither item.
    case Rule::Structure: return {true, mark(value(context.structure) == rule.arg)};
    case Rule::Setting: return {true, mark(settings.*rule.setting)};
    // Two ids may name one flag: toggle-browser-view and live-preview both read preview_panel and
    // so are ticked together.
    case Rule::Window: return {true, mark(context.windows.*rule.window)};
  }
  // No present Rule reaches this, as each has its own case. The switch has no default, which lets
  // compilers that check enum switches warn when a new Rule lacks one.
  return {true, 2};
}

// Lets a new format.* or column.* catalog id follow the editing rule without a row of its own. The
// ids excluded here do not depend on an editable document.
bool in_editing_prefix_group(std::string_view id) {
  if (id.starts_with("format.")) return id != "format.paragraph-formatting.paragraph-setup-formatting";
  // column-mode has a Window rule of its own, while sum-columns-selection has no rule and ends up
  // enabled without a mark.
  if (id.starts_with("column.")) return id != "column.column-mode" && id != "column.sum-columns-selection";
  return false;
}

}  // namespace

std::span<const std::string_view> commands_not_in_this_build() { return kNotInThisBuild; }

bool command_is_available(std::string_view id) {
  // Passes even an ending the table does not know, which matches language_for_view_as_command: it
  // answers "text" for such an id.
  if (id.starts_with(kViewAsPrefix)) return true;
  const auto& ids = available_ids();
  const auto it = std::lower_bound(ids.begin(), ids.end(), id,
                                   [](const std::string& a, std::string_view b) { return id_less(a, b); });
  return it != ids.end() && *it == id;
}

std::optional<std::uint8_t> theme_index_for_command(std::string_view id) {
  const auto it = std::find(kThemeIds.begin(), kThemeIds.end(), id);
  if (it == kThemeIds.end()) return std::nullopt;
  // The distance from the start is the index, so "view.themes.charcoal" gives 1.
  return static_cast<std::uint8_t>(it - kThemeIds.begin());
}

std::optional<std::string_view> language_for_view_as_command(std::string_view id) {
  if (!id.starts_with(kViewAsPrefix)) return std::nullopt;
  // For "view.view-as-highlighting-file-type.bash" the ending is "bash", which the table turns
  // into "shell".
  const std::string_view ending = id.substr(kViewAsPrefix.size());
  if (ending == kVisualBasic) return "vb";
  for (const ViewAsEnding& row : kViewAsEndings) {
    if (row.ending == ending) return row.language;
  }
  // The id has the prefix but no row, so it means plain text rather than "not mine"; only ids
  // without the prefix give nullopt.
  return "text";
}

namespace {

// The remote features' commands; none for any other id.
std::optional<CommandState> remote_command_state(const CommandContext& context, std::string_view id) {
  if (id == "file.recent-remote-files" || id == "file.ftp.ftp-browser" || id == "file.ftp.open-from-ftp" ||
      id == "view.toolbars-windows.uploads-downloads")
    return CommandState{true, 2};
  if (id == "view.toolbars-windows.ssh-telnet-console") return CommandState{true, context.windows.ssh_console ? std::uint8_t{1} : std::uint8_t{0}};
  // nullopt tells command_state to carry on with its other lookups, which is different from a
  // state that says "disabled".
  if (id != "file.ftp.save-to-ftp") return std::nullopt;
  // Text, or bytes held in memory: the large-file viewer has none to send.
  const Active a = active_of(context);
  return CommandState{a.text_document() || (a.hex() && !a.large_file_viewer()), 2};
}

}  // namespace

// The first lookup that knows the id decides, so the order is part of the rules: exact rows come
// before prefix groups, and the plain enabled state is the last resort.
CommandState command_state(const CommandContext& context, std::string_view id) {
  // Asked before availability, so these ids get their state even if the catalog does not list
  // them.
  if (const auto remote = remote_command_state(context, id)) return *remote;
  if (!command_is_available(id)) return {false, 2};
  // An `enabled` of 2 means that the id is not an automation command; 1 means enabled, and other
  // values mean disabled.
  if (const auto automation = automation_ui::automation_command_state(context, id); automation.enabled != 2)
    return {automation.enabled == 1, automation.checked};
  const Active active = active_of(context);

  // Must precede the prefix and theme lookups, so that an id with its own row, such as
  // column.column-mode, gets that rule.
  if (const RuleEntry* rule = find_rule(id)) return apply_rule(*rule, context, active);
  if (in_editing_prefix_group(id)) return {active.editable(), 2};
  if (const auto language = language_for_view_as_command(id)) {
    // Stays enabled without a document; then no language is ticked.
    return {true, mark(active.doc && active.doc->language == *language)};
  }
  if (const auto theme = theme_index_for_command(id)) return {true, mark(context.settings.theme == *theme)};
  if (id == "edit.clipboards.system-clipboard") return {true, mark(context.clipboard_slot == 0)};
  if (id.starts_with(kUserClipboardPrefix)) {
    // Only the last character is read, as a digit: an id that ends in "3" is ticked when slot 3 is
    // active. Slots above 9 would not fit this scheme.
    return {true, mark(context.clipboard_slot == static_cast<std::uint8_t>(id.back() - '0'))};
  }
  return {true, 2};
}

}  // namespace penwright::commands
