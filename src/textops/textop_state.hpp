// The App's text-operation block: the state of the text-operation dialogs (no toolkit). Each
// dialog's state is absent while the dialog is closed; typed values live only as long as it is open.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "textops/structure.hpp"

namespace penwright::textops {

// "Insert/Fill Columns": the text, and whether it fills the selected block or goes in at the column.
struct InsertFillColumns {
  std::string text;
  bool fill = false;
};

// "Insert Number".
struct InsertNumber {
  std::string first = "1";
  std::string increment = "1";
  bool hex = false;
  bool leading_zero = false;
};

// "Convert to Fixed Column".
struct ConvertToFixedColumn {
  std::string delimiter = ",";
  bool respect_quotes = true;
  bool keep_delimiters = false;
};

// "Convert to Character Delimited".
struct ConvertToCharacterDelimited {
  std::string widths;
  std::string delimiter = ",";
};

// At most one column dialog is open; opening another replaces it.
using ColumnDialog = std::variant<InsertFillColumns, InsertNumber, ConvertToFixedColumn, ConvertToCharacterDelimited>;

struct TextOpDialogs {
  // compare_view, advanced_sort, html_element_dialog, paragraph setup and the structure mode join here.
  std::optional<ColumnDialog> column_dialog;
  StructureMode structure_mode = StructureMode::Hidden;  // the Structure panel: hidden, XML or JSON
  StructureCache structure;
};

}  // namespace penwright::textops
