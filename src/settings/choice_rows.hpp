// Drawing a choice list inside an open combo popup: one selectable row per entry, drawn as selected
// when its value equals the field; choosing a row copies its value into the field. UI code only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/option_lists.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::settings {

// One selectable row with its own id; true when chosen in this frame.
bool choice_row(brisa::ui::Ui& ui, std::string_view label, bool selected, int index);
// A line in the muted text colour at 11 points: a group heading, or the empty-list line.
void muted_caption(std::string_view text);

template <class F, class V>
void assign_choice(F& field, const V& value) {
  if constexpr (requires { field = value; })
    field = value;
  else
    field = F(value);
}

// True when a row was chosen (the field then holds its value, even when it held it already).
template <class F, class List>
bool choice_rows(brisa::ui::Ui& ui, const List& list, F& field) {
  bool chosen = false;
  int index = 0;
  for (const auto& c : list) {
    if (choice_row(ui, c.label, field == c.value, index++)) {
      assign_choice(field, c.value);
      chosen = true;
    }
  }
  return chosen;
}

// The grouped encoding list: headings before each new group, the name stored on a choice.
bool encoding_rows(brisa::ui::Ui& ui, std::span<const EncodingRow> rows, std::string& field);

// The find bar's dialect list: a choice that changes the dialect also raises `changed`, which is
// never lowered here.
bool dialect_choices_flagged(brisa::ui::Ui& ui, int& dialect, bool& changed);

// The account lists: no row is selected while the field is none; with no account, the empty line
// instead of rows when there is one.
bool account_rows(brisa::ui::Ui& ui, std::span<const DataChoice<std::string>> rows, std::optional<std::string>& field,
                  std::optional<std::string_view> empty_line);

// The Compare window's source list: no row is ever selected; the position of the chosen document.
std::optional<std::size_t> compare_source_rows(brisa::ui::Ui& ui, std::span<const DataChoice<std::size_t>> rows);

}  // namespace penwright::settings
