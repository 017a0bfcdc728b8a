// What the column dialogs do once "OK" is pressed, and the values they open with (no toolkit).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

// The dialog's window title.
std::string_view column_dialog_title(const ColumnDialog& dialog);

// The widths of the text read as comma-delimited with quotes honoured, joined by ",".
std::string initial_field_widths(std::string_view text, std::uint64_t tab_width);

// A signed 64-bit decimal integer with an optional sign, White_Space around it allowed.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

// Runs the dialog's operation on the active document's whole text and puts the result in as one
// edit; a failure becomes a problem status and the document stays as it was.
void carry_out_column_dialog(app::App& app, const ColumnDialog& dialog);

}  // namespace penwright::textops
