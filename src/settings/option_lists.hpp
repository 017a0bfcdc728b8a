// The choice lists of the editor's combo boxes: each an ordered list of the value stored and the label
// shown, in display order. Fixed lists are tables; the others are built from the data they list.
// No toolkit: the drawing helper lives in settings/choice_rows.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/prefs.hpp"

namespace penwright::io {
struct EncodingDef;
}

namespace penwright::settings {

template <class V>
struct Choice {
  V value;
  std::string_view label;
};

// A row of a list built from data: the label is owned.
template <class V>
struct DataChoice {
  V value;
  std::string label;
};

// The values of the records other subsystems own, as the lists store them.
enum class ToolInput : std::uint8_t { Nothing, SelectedText, WholeDocument };
enum class ToolOutput : std::uint8_t { Discard, OutputPanel, NewDocument, ReplaceSelection, InsertAtCaret };
enum class ReportKind : std::uint8_t { Matches, FilesWithoutMatches, LinesWithoutMatches };
enum class SortOrder : std::uint8_t { Lexicographic, Dictionary, Numeric, Month, Version, Random };
enum class DuplicateMode : std::uint8_t { No, WholeLine, EqualKeys };
enum class ListingProfile : std::uint8_t { Automatic, Unix, Windows };
enum class TransferType : std::uint8_t { Binary, Ascii };
enum class ProxyKind : std::uint8_t { Socks5, HttpConnect };

std::span<const Choice<ThemeChoice>> theme_choices();
std::span<const Choice<std::string_view>> line_ending_choices();
std::span<const Choice<std::string_view>> external_change_choices();
std::span<const Choice<std::string_view>> last_tab_closed_choices();
std::span<const Choice<std::string_view>> dialect_text_choices();
std::span<const Choice<int>> dialect_choices();  // 0 literal, 1 caret, 2 Unix, 3 Perl
std::span<const Choice<ToolInput>> tool_input_choices();
std::span<const Choice<ToolOutput>> tool_output_choices();  // Discard last
std::span<const Choice<int>> number_base_choices();
std::span<const Choice<bool>> find_failure_choices();  // false stops the macro, true continues
std::span<const Choice<ReportKind>> report_kind_choices();
std::span<const Choice<SortOrder>> sort_order_choices();
std::span<const Choice<DuplicateMode>> duplicate_mode_choices();
std::span<const Choice<Paper>> paper_choices();
std::span<const Choice<std::string_view>> border_style_choices();
std::span<const Choice<std::string_view>> text_align_choices();  // "" is "unset"
std::span<const Choice<int>> account_kind_choices();
std::span<const Choice<int>> auth_choices();
std::span<const Choice<ListingProfile>> listing_profile_choices();
std::span<const Choice<TransferType>> transfer_type_choices();
std::span<const Choice<ProxyKind>> proxy_kind_choices();

// The closed boxes' texts.
std::string_view theme_label(ThemeChoice theme);  // "Twilight" past the table
std::string_view number_base_label(int base);     // "Decimal" for any base but 2, 8 and 16
std::string_view find_failure_label(bool keep_going);
// Two-way boxes: the named choice for its exact value, the other choice for any other text.
std::string_view external_change_label(std::string_view stored);
std::string_view last_tab_closed_label(std::string_view stored);
// The description of the encoding the name finds (ASCII case ignored), else the stored text itself.
std::string_view encoding_box_text(std::string_view stored);

// A row of the grouped encoding list: a heading before the first row of each new group.
struct EncodingRow {
  std::optional<std::string_view> heading;
  std::string_view name;         // the value
  std::string_view description;  // the label
};
using EncodingUsable = std::function<bool(const io::EncodingDef&)>;
// The rows in table order, keeping those `usable` accepts; a heading whenever a kept row's group
// differs from the previous kept row's.
std::vector<EncodingRow> grouped_encoding_rows(std::span<const io::EncodingDef> table, const EncodingUsable& usable);
// Over the registry, with check_encoding. `encoding_choices` is the same walk without headings.
std::vector<EncodingRow> grouped_encoding_choices();
std::vector<EncodingRow> encoding_choices();

// The language table: id to name.
std::vector<Choice<std::string_view>> language_choices();

// Where a template applies: everywhere, in the project, or in documents of one language.
struct TemplateScope {
  enum class Kind : std::uint8_t { Global, Project, Language };
  Kind kind = Kind::Global;
  std::string language;  // Language only: the language id
  friend bool operator==(const TemplateScope&, const TemplateScope&) = default;
};
std::vector<DataChoice<TemplateScope>> template_scope_choices();

// "(none)" first, then the names.
std::vector<DataChoice<std::optional<std::string>>> optional_script_choices(std::span<const std::string> names);
// The names, then "(new macro)" whose value is the empty text.
std::vector<DataChoice<std::string>> macro_edit_choices(std::span<const std::string> names);
std::vector<DataChoice<std::string>> macro_play_choices(std::span<const std::string> names);

// An account a window offers: its key (the value) and display name (the label).
struct AccountEntry {
  std::string key;
  std::string name;
};
std::vector<DataChoice<std::string>> account_choices(std::span<const AccountEntry> accounts);
// The line shown instead of rows when there is no account; none for the Save to FTP dialog.
inline constexpr std::string_view no_console_accounts = "No SSH, SFTP or Telnet accounts";
inline constexpr std::string_view no_browser_accounts = "No accounts yet";

struct PrinterEntry {
  std::string name;
  bool is_default = false;
};
// Value the name; " (default)" appended to the default printer's label.
std::vector<DataChoice<std::string>> printer_choices(std::span<const PrinterEntry> printers);

// One row per open document, value its position in the given list; no row is ever selected.
std::vector<DataChoice<std::size_t>> compare_source_choices(std::span<const std::string> display_names);

}  // namespace penwright::settings
