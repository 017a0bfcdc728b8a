// The choice lists' tables and the lists built from the encoding registry, the language table and
// the records other windows pass in.
#include "settings/option_lists.hpp"

#include <array>

#include "lang/language.hpp"
#include "penwright-io/registry.hpp"

namespace penwright::settings {
namespace {

// Supplies the values and labels behind the choice lists, and turns stored values back into
// labels. Fixed lists are compile-time tables handed out as spans, while lists that depend on the
// encoding registry, the language table or the caller's records are built as a new vector at each
// call. Encoding rows pass through grouped_encoding_rows, which filters them and places the group
// headings. The label functions fall back to a fixed text or to the stored text when no row
// matches.
template <class V, std::size_t N>
using Table = std::array<Choice<V>, N>;

// Rows are shown in table order. The row count is part of the type: too many rows do not compile,
// but too few do, and leave blank rows at the end, so change the number together with the rows.
constexpr Table<ThemeChoice, 10> themes{{
    {ThemeChoice::Light, "Modern Light"},
    {ThemeChoice::Dark, "Charcoal"},
    {ThemeChoice::HighContrast, "Midnight (high contrast)"},
    {ThemeChoice::Espresso, "Espresso"},
    {ThemeChoice::Glitch, "Glitch"},
    {ThemeChoice::Ore, "Ore"},
    {ThemeChoice::Slate, "Slate"},
    {ThemeChoice::Sterling, "Sterling"},
    {ThemeChoice::Titanium, "Titanium"},
    {ThemeChoice::Twilight, "Twilight"},
}};
constexpr Table<std::string_view, 3> line_endings{{{"lf", "LF (Unix)"}, {"crlf", "CRLF (Windows)"}, {"cr", "CR (Classic Mac)"}}};
// external_change_label picks these rows by position, so "warn" must stay first and "reload"
// second.
constexpr Table<std::string_view, 2> external_changes{{{"warn", "Ask"}, {"reload", "Reload unmodified documents"}}};
// last_tab_closed_label relies on the positions here as well: "empty" first, "new" second.
constexpr Table<std::string_view, 2> last_tabs{{{"empty", "Leave the window empty"}, {"new", "Open a blank document"}}};
// The same four dialects as in the next table, here keyed by text and there by number. Labels and
// order agree, so a change to one table belongs in the other too.
constexpr Table<std::string_view, 4> dialect_texts{
    {{"literal", "Literal"}, {"caret", "Caret regex"}, {"unix", "Unix regex"}, {"perl", "Perl regex"}}};
constexpr Table<int, 4> dialects{{{0, "Literal"}, {1, "Caret regex"}, {2, "Unix regex"}, {3, "Perl regex"}}};
constexpr Table<ToolInput, 3> tool_inputs{{{ToolInput::Nothing, "Nothing"},
                                           {ToolInput::SelectedText, "Selected text"},
                                           {ToolInput::WholeDocument, "Whole document"}}};
constexpr Table<ToolOutput, 5> tool_outputs{{{ToolOutput::OutputPanel, "Output panel"},
                                             {ToolOutput::NewDocument, "New document"},
                                             {ToolOutput::ReplaceSelection, "Replace selection"},
                                             {ToolOutput::InsertAtCaret, "Insert at caret"},
                                             {ToolOutput::Discard, "Discard"}}};
// The value is the base itself, not a row position, so the rows can be reordered freely.
constexpr Table<int, 4> number_bases{{{10, "Decimal"}, {16, "Hexadecimal"}, {8, "Octal"}, {2, "Binary"}}};
constexpr Table<bool, 2> find_failures{{{false, "Stop the macro"}, {true, "Continue"}}};
constexpr Table<ReportKind, 3> report_kinds{{{ReportKind::Matches, "Matches"},
                                             {ReportKind::FilesWithoutMatches, "Files without matches"},
                                             {ReportKind::LinesWithoutMatches, "Lines without matches"}}};
constexpr Table<SortOrder, 6> sort_orders{{{SortOrder::Lexicographic, "Lexicographic"},
                                           {SortOrder::Dictionary, "Dictionary"},
                                           {SortOrder::Numeric, "Numeric"},
                                           {SortOrder::Month, "Month"},
                                           {SortOrder::Version, "Version"},
                                           {SortOrder::Random, "Random"}}};
constexpr Table<DuplicateMode, 3> duplicate_modes{
    {{DuplicateMode::No, "No"}, {DuplicateMode::WholeLine, "Whole line"}, {DuplicateMode::EqualKeys, "Equal keys"}}};
constexpr Table<Paper, 3> papers{{{Paper::A4, "A4"}, {Paper::Letter, "Letter"}, {Paper::Legal, "Legal"}}};
constexpr Table<std::string_view, 4> border_styles{
    {{"solid", "solid"}, {"dashed", "dashed"}, {"dotted", "dotted"}, {"double", "double"}}};
constexpr Table<std::string_view, 5> text_aligns{
    {{"", "unset"}, {"left", "left"}, {"center", "center"}, {"right", "right"}, {"justify", "justify"}}};
// The numbers are what a field holds, and the list matches on them. A new kind needs a number of
// its own, wherever its row is placed.
constexpr Table<int, 7> account_kinds{{{0, "FTP (unencrypted)"},
                                       {1, "FTPS explicit, control channel protected"},
                                       {2, "FTPS explicit, control and data protected"},
                                       {3, "FTPS implicit"},
                                       {4, "SFTP (SSH file transfer and shell)"},
                                       {5, "SSH shell session"},
                                       {6, "Telnet session (unencrypted)"}}};
constexpr Table<int, 4> auths{{{0, "Password"}, {1, "Key file"}, {2, "SSH agent"}, {3, "Keyboard-interactive"}}};
constexpr Table<ListingProfile, 3> listing_profiles{
    {{ListingProfile::Automatic, "Automatic"}, {ListingProfile::Unix, "Unix"}, {ListingProfile::Windows, "Windows/IIS"}}};
constexpr Table<TransferType, 2> transfer_types{{{TransferType::Binary, "Binary"}, {TransferType::Ascii, "ASCII (text)"}}};
constexpr Table<ProxyKind, 2> proxy_kinds{{{ProxyKind::Socks5, "SOCKS5"}, {ProxyKind::HttpConnect, "HTTP CONNECT"}}};

// The first row with an equal value wins. The fallback is returned as a view, so it must outlive
// the call; the callers here pass literals.
template <class V>
std::string_view label_of(std::span<const Choice<V>> list, const V& value, std::string_view otherwise) {
  for (const Choice<V>& c : list)
    if (c.value == value) return c.label;
  return otherwise;
}

std::vector<EncodingRow> registry_rows(bool headings) {
  std::vector<EncodingRow> rows =
      grouped_encoding_rows(io::encodings(), [](const io::EncodingDef& row) { return !io::check_encoding(row); });
  // Headings are removed after the grouping, so the plain and the grouped list hold the same rows
  // in the same order.
  if (!headings)
    for (EncodingRow& row : rows) row.heading.reset();
  return rows;
}

}  // namespace

// The tables have static storage, so the spans returned by this and the following functions stay
// valid after the call.
std::span<const Choice<ThemeChoice>> theme_choices() { return themes; }
std::span<const Choice<std::string_view>> line_ending_choices() { return line_endings; }
std::span<const Choice<std::string_view>> external_change_choices() { return external_changes; }
std::span<const Choice<std::string_view>> last_tab_closed_choices() { return last_tabs; }
std::span<const Choice<std::string_view>> dialect_text_choices() { return dialect_texts; }
std::span<const Choice<int>> dialect_choices() { return dialects; }
std::span<const Choice<ToolInput>> tool_input_choices() { return tool_inputs; }
std::span<const Choice<ToolOutput>> tool_output_choices() { return tool_outputs; }
std::span<const Choice<int>> number_base_choices() { return number_bases; }
std::span<const Choice<bool>> find_failure_choices() { return find_failures; }
std::span<const Choice<ReportKind>> report_kind_choices() { return report_kinds; }
std::span<const Choice<SortOrder>> sort_order_choices() { return sort_orders; }
std::span<const Choice<DuplicateMode>> duplicate_mode_choices() { return duplicate_modes; }
std::span<const Choice<Paper>> paper_choices() { return papers; }
std::span<const Choice<std::string_view>> border_style_choices() { return border_styles; }
std::span<const Choice<std::string_view>> text_align_choices() { return text_aligns; }
std::span<const Choice<int>> account_kind_choices() { return account_kinds; }
std::span<const Choice<int>> auth_choices() { return auths; }
std::span<const Choice<ListingProfile>> listing_profile_choices() { return listing_profiles; }
std::span<const Choice<TransferType>> transfer_type_choices() { return transfer_types; }
std::span<const Choice<ProxyKind>> proxy_kind_choices() { return proxy_kinds; }

// A theme value without a row is labelled "Twilight", which is the last row and not the first.
std::string_view theme_label(ThemeChoice theme) { return label_of(theme_choices(), theme, "Twilight"); }
std::string_view number_base_label(int base) { return label_of(number_base_choices(), base, "Decimal"); }
std::string_view find_failure_label(bool keep_going) { return label_of(find_failure_choices(), keep_going, ""); }
std::string_view external_change_label(std::string_view stored) {
  // Only the exact text "reload" gives the second label; "warn" and any unknown text both give
  // "Ask".
  return stored == "reload" ? external_changes[1].label : external_changes[0].label;
}
std::string_view last_tab_closed_label(std::string_view stored) {
  // Likewise, anything but "new" reads as leaving the window empty.
  return stored == "new" ? last_tabs[1].label : last_tabs[0].label;
}
std::string_view encoding_box_text(std::string_view stored) {
  const io::EncodingDef* row = io::find_encoding(stored);
  // An unknown encoding name is shown as it is stored. The result may then point into the caller's
  // text, which has to outlive it.
  return row != nullptr ? row->description : stored;
}

// Keeps table order and puts a heading on the first kept row of each run of one group. Groups that
// are not adjacent in the table get their heading again: A, B, A gives three headings.
std::vector<EncodingRow> grouped_encoding_rows(std::span<const io::EncodingDef> table, const EncodingUsable& usable) {
  std::vector<EncodingRow> rows;
  const io::EncodingDef* previous = nullptr;
  for (const io::EncodingDef& row : table) {
    if (!usable(row)) continue;
    EncodingRow out{std::nullopt, row.name, row.description};
    // Compares with the last kept row, not with the table row before. If the first of two rows in
    // group A is unusable, the second carries the heading A, and a group with no usable row shows
    // no heading.
    if (previous == nullptr || previous->group != row.group) out.heading = row.group;
    rows.push_back(out);
    // Points into the table, since the loop variable is a reference, so it stays valid in the next
    // round.
    previous = &row;
  }
  return rows;
}

std::vector<EncodingRow> grouped_encoding_choices() { return registry_rows(true); }
std::vector<EncodingRow> encoding_choices() { return registry_rows(false); }

std::vector<Choice<std::string_view>> language_choices() {
  std::vector<Choice<std::string_view>> rows;
  // The id is the value and the name is the label, in the order of the language table.
  for (const lang::LanguageDef& l : lang::LANGUAGES) rows.push_back({l.id, l.name});
  return rows;
}

std::vector<DataChoice<TemplateScope>> template_scope_choices() {
  // The two scopes that name no language come first, so their positions do not depend on the
  // language table.
  std::vector<DataChoice<TemplateScope>> rows{{{TemplateScope::Kind::Global, {}}, "All documents"},
                                              {{TemplateScope::Kind::Project, {}}, "Project only"}};
  for (const lang::LanguageDef& l : lang::LANGUAGES)
    rows.push_back({{TemplateScope::Kind::Language, std::string(l.id)}, std::string(l.name) + " documents"});
  return rows;
}

std::vector<DataChoice<std::optional<std::string>>> optional_script_choices(std::span<const std::string> names) {
  // This row is there even when there are no names, so a script that was set can be cleared again.
  std::vector<DataChoice<std::optional<std::string>>> rows{{std::nullopt, "(none)"}};
  for (const std::string& n : names) rows.push_back({n, n});
  return rows;
}

std::vector<DataChoice<std::string>> macro_play_choices(std::span<const std::string> names) {
  std::vector<DataChoice<std::string>> rows;
  // The name serves as both value and label, and no names give an empty list.
  for (const std::string& n : names) rows.push_back({n, n});
  return rows;
}

std::vector<DataChoice<std::string>> macro_edit_choices(std::span<const std::string> names) {
  std::vector<DataChoice<std::string>> rows = macro_play_choices(names);
  // The extra row goes last, so the named macros keep the positions they have in
  // macro_play_choices.
  rows.push_back({"", "(new macro)"});
  return rows;
}

std::vector<DataChoice<std::string>> account_choices(std::span<const AccountEntry> accounts) {
  std::vector<DataChoice<std::string>> rows;
  // The key is the value and the name only the label, so two accounts with the same name can still
  // be told apart. account_rows compares the field with this key and stores it on a choice.
  for (const AccountEntry& a : accounts) rows.push_back({a.key, a.name});
  return rows;
}

std::vector<DataChoice<std::string>> printer_choices(std::span<const PrinterEntry> printers) {
  std::vector<DataChoice<std::string>> rows;
  // The suffix goes into the label alone. A default printer "Office" is shown as "Office
  // (default)" but its value stays "Office", so the stored name does not depend on which printer
  // is the default.
  for (const PrinterEntry& p : printers) rows.push_back({p.name, p.is_default ? p.name + " (default)" : p.name});
  return rows;
}

std::vector<DataChoice<std::size_t>> compare_source_choices(std::span<const std::string> display_names) {
  std::vector<DataChoice<std::size_t>> rows;
  // The value is the position in the given names, so documents with equal names stay distinct. A
  // chosen position is meaningful only against the same list in the same order.
  for (std::size_t i = 0; i < display_names.size(); ++i) rows.push_back({i, display_names[i]});
  return rows;
}

}  // namespace penwright::settings
