// The choice lists, each against its table of values and labels, and the lists built from data.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "lang/language.hpp"
#include "penwright-io/registry.hpp"
#include "settings/option_lists.hpp"

namespace penwright::settings {
namespace {

// The bool branch has to come before the arithmetic one, because bool is an arithmetic type and
// would print as 1 or 0. Enums are shown by their number, so the expected tables also pin the
// enumerators' values.
template <class V>
std::string value_text(const V& v) {
  if constexpr (std::is_enum_v<V>)
    return std::to_string(static_cast<int>(v));
  else if constexpr (std::is_same_v<V, bool>)
    return v ? "true" : "false";
  else if constexpr (std::is_arithmetic_v<V>)
    return std::to_string(v);
  else
    return std::string(v);
}

// "value=label" rows joined by "|".
template <class List>
std::string rows(const List& list) {
  // An empty value leaves nothing before the equals sign, as in the =unset row of the text
  // alignments.
  std::string out;
  for (const auto& c : list) out += (out.empty() ? "" : "|") + value_text(c.value) + "=" + std::string(c.label);
  return out;
}

TEST(OptionLists, FixedListsInDisplayOrder) {
  // Each pair compares a whole list as one string, so a changed value, label or position fails.
  // Display order need not follow the enum: the tool outputs start at 1 and put 0, Discard, last.
  const std::pair<std::string, std::string> cases[] = {
      {rows(theme_choices()),
       "0=Modern Light|1=Charcoal|2=Midnight (high contrast)|3=Espresso|4=Glitch|5=Ore|6=Slate|7=Sterling|"
       "8=Titanium|9=Twilight"},
      {rows(line_ending_choices()), "lf=LF (Unix)|crlf=CRLF (Windows)|cr=CR (Classic Mac)"},
      {rows(external_change_choices()), "warn=Ask|reload=Reload unmodified documents"},
      {rows(last_tab_closed_choices()), "empty=Leave the window empty|new=Open a blank document"},
      {rows(dialect_text_choices()), "literal=Literal|caret=Caret regex|unix=Unix regex|perl=Perl regex"},
      {rows(dialect_choices()), "0=Literal|1=Caret regex|2=Unix regex|3=Perl regex"},
      {rows(tool_input_choices()), "0=Nothing|1=Selected text|2=Whole document"},
      {rows(tool_output_choices()), "1=Output panel|2=New document|3=Replace selection|4=Insert at caret|0=Discard"},
      {rows(number_base_choices()), "10=Decimal|16=Hexadecimal|8=Octal|2=Binary"},
      {rows(find_failure_choices()), "false=Stop the macro|true=Continue"},
      {rows(report_kind_choices()), "0=Matches|1=Files without matches|2=Lines without matches"},
      {rows(sort_order_choices()), "0=Lexicographic|1=Dictionary|2=Numeric|3=Month|4=Version|5=Random"},
      {rows(duplicate_mode_choices()), "0=No|1=Whole line|2=Equal keys"},
      {rows(paper_choices()), "0=A4|1=Letter|2=Legal"},
      {rows(border_style_choices()), "solid=solid|dashed=dashed|dotted=dotted|double=double"},
      {rows(text_align_choices()), "=unset|left=left|center=center|right=right|justify=justify"},
      {rows(account_kind_choices()),
       "0=FTP (unencrypted)|1=FTPS explicit, control channel protected|2=FTPS explicit, control and data protected|"
       "3=FTPS implicit|4=SFTP (SSH file transfer and shell)|5=SSH shell session|6=Telnet session (unencrypted)"},
      {rows(auth_choices()), "0=Password|1=Key file|2=SSH agent|3=Keyboard-interactive"},
      {rows(listing_profile_choices()), "0=Automatic|1=Unix|2=Windows/IIS"},
      {rows(transfer_type_choices()), "0=Binary|1=ASCII (text)"},
      {rows(proxy_kind_choices()), "0=SOCKS5|1=HTTP CONNECT"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(OptionLists, ClosedBoxTexts) {
  EXPECT_EQ(theme_label(ThemeChoice::Dark), "Charcoal");
  // The theme values run from 0 to 9, so 12 names none of them. The label falls back to the last
  // entry, Twilight.
  EXPECT_EQ(theme_label(static_cast<ThemeChoice>(12)), "Twilight");
  EXPECT_EQ(number_base_label(16), "Hexadecimal");
  // A base that is not in the list shows the first entry, Decimal.
  EXPECT_EQ(number_base_label(7), "Decimal");
  EXPECT_EQ(find_failure_label(true), "Continue");
  EXPECT_EQ(find_failure_label(false), "Stop the macro");
  // Two-way boxes: only the exact text names the second choice.
  EXPECT_EQ(external_change_label("reload"), "Reload unmodified documents");
  EXPECT_EQ(external_change_label("Reload"), "Ask");
  EXPECT_EQ(last_tab_closed_label("new"), "Open a blank document");
  EXPECT_EQ(last_tab_closed_label("bogus"), "Leave the window empty");
  // The lookup ignores case, so utf-8 finds the UTF-8 row and shows its description. A name the
  // registry does not know is shown as it is, so the box still tells the user what is stored.
  EXPECT_EQ(encoding_box_text("utf-8"), io::find_encoding("UTF-8")->description);
  EXPECT_EQ(encoding_box_text("no-such-encoding"), "no-such-encoding");
}

TEST(OptionLists, GroupedEncodingsFollowTheRegistry) {
  const std::vector<EncodingRow> grouped = grouped_encoding_choices();
  std::vector<const io::EncodingDef*> usable;
  // check_encoding gives something back when a row cannot be used, so the rows with an empty
  // answer are the usable ones, kept in registry order.
  for (const io::EncodingDef& row : io::encodings())
    if (!io::check_encoding(row)) usable.push_back(&row);
  ASSERT_EQ(io::encodings().size(), 163u);
  // The sizes are asserted, not just expected, because the loop below uses one index for both
  // lists.
  ASSERT_EQ(grouped.size(), usable.size());
  ASSERT_FALSE(grouped.empty());
  std::size_t headings = 0;
  for (std::size_t i = 0; i < grouped.size(); ++i) {
    EXPECT_EQ(grouped[i].name, usable[i]->name);
    EXPECT_EQ(grouped[i].description, usable[i]->description);
    // A heading belongs to the first row of a run with the same group. The comparison is with the
    // previous usable row, not the previous registry row, so rows left out do not start a group.
    const bool new_group = i == 0 || usable[i - 1]->group != usable[i]->group;
    EXPECT_EQ(grouped[i].heading.has_value(), new_group) << grouped[i].name;
    if (new_group) {
      EXPECT_EQ(*grouped[i].heading, usable[i]->group);
    }
    headings += new_group;
  }
  // With a single group the heading checks would say little, so the registry has to give at least
  // two.
  EXPECT_GT(headings, 1u);
  const std::vector<EncodingRow> plain = encoding_choices();
  ASSERT_EQ(plain.size(), grouped.size());
  for (const EncodingRow& row : plain) EXPECT_FALSE(row.heading);
}

TEST(OptionLists, AnUnusableRowLeavesNoEmptyHeading) {
  // The only East row between the West rows is unavailable. It is dropped before headings are
  // decided, so c still follows b within West and gets no second West heading, and East appears
  // first at d.
  const io::EncodingDef table[] = {
      {io::EncodingKind::Utf8, "a", "A", "West"},        {io::EncodingKind::Utf8, "b", "B", "West"},
      {io::EncodingKind::Unavailable, "x", "X", "East"}, {io::EncodingKind::Utf8, "c", "C", "West"},
      {io::EncodingKind::Utf8, "d", "D", "East"},
  };
  const auto rows = grouped_encoding_rows(table, [](const io::EncodingDef& r) { return r.kind != io::EncodingKind::Unavailable; });
  // The local rows hides the template of the same name, so the text is put together here, with
  // each heading in brackets before its row.
  std::string shown;
  for (const EncodingRow& r : rows) shown += (r.heading ? "[" + std::string(*r.heading) + "]" : "") + std::string(r.name);
  EXPECT_EQ(shown, "[West]abc[East]d");
}

TEST(OptionLists, ListsBuiltFromData) {
  EXPECT_EQ(rows(language_choices()),
            "text=Plain Text|rust=Rust|c=C/C++|python=Python|javascript=JavaScript/TypeScript|json=JSON|xml=XML/HTML|"
            "css=CSS|markdown=Markdown|shell=Shell|lua=Lua|pascal=Pascal|sql=SQL|go=Go|java=Java|toml=TOML/INI|"
            "powershell=PowerShell|batch=Batch|csharp=C#|kotlin=Kotlin|php=PHP|ruby=Ruby|perl=Perl|swift=Swift|"
            "vb=Visual Basic|yaml=YAML|makefile=Makefile|dockerfile=Dockerfile|applescript=AppleScript");

  const auto scopes = template_scope_choices();
  // Two general scopes, all documents and the project, come before one row for each of the 29
  // languages, which makes 31.
  ASSERT_EQ(scopes.size(), 31u);
  EXPECT_EQ(scopes[0].label, "All documents");
  EXPECT_EQ(scopes[1].value.kind, TemplateScope::Kind::Project);
  EXPECT_EQ(scopes[2].label, "Plain Text documents");
  EXPECT_EQ(scopes[2].value, (TemplateScope{TemplateScope::Kind::Language, "text"}));

  const std::vector<std::string> names{"one", "two"};
  const auto scripts = optional_script_choices(names);
  // The row for no script comes first and holds no value, so the name at index i of the input sits
  // at i + 1.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].label, "(none)");
  EXPECT_FALSE(scripts[0].value);
  EXPECT_EQ(scripts[2].value, "two");

  // The row for a new macro is there even without any macros. It comes last, after the existing
  // names, and its value is an empty string, where the script list uses a missing value.
  const auto none = macro_edit_choices({});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].label, "(new macro)");
  EXPECT_EQ(none[0].value, "");
  EXPECT_EQ(macro_edit_choices(names).back().label, "(new macro)");

  const PrinterEntry printers[] = {{"Office", false}, {"Lab", true}};
  const auto p = printer_choices(printers);
  // The default mark is only in the label. The value stays the bare printer name.
  EXPECT_EQ(p[1].label, "Lab (default)");
  EXPECT_EQ(p[1].value, "Lab");
}

}  // namespace
}  // namespace penwright::settings
