// The text-operation commands: the last handler of the dispatcher's chain, and the operations the
// text-operation dialogs share with it. UI thread only, on the App.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <penwright-text/column.hpp>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::textops {

enum class HandlerResult : std::uint8_t {
  Ran = 0,
  NotRun = 1,   // the command could not act in this state
  NotMine = 2,  // not one of this handler's ids
};

// Carries out one of the text-operation ids. `ui` is needed only to put text on the system clipboard.
HandlerResult run_textop_command(app::App& app, brisa::ui::Ui& ui, std::string_view id);

// The block of the active pane's selections: rows from the lines of their ends, columns from the
// display columns of their anchors and heads. Absent without an active tab, document or selection.
std::optional<text::ColumnBlock> active_column_block(const app::App& app);
bool has_width(const text::ColumnBlock& block);

// The settings' tab width, 0 read as 1.
std::uint64_t column_tab_width(const app::App& app);
// The active document's whole text; empty when there is none.
std::string active_text(const app::App& app);

// Puts a whole new text into the active document as one undo step and leaves one caret at the
// former primary head (clamped). A read-only document, or one shown in the hex view or the large
// file viewer, is left unchanged without a word.
void replace_active_text(app::App& app, std::string_view new_text);

// Ten digits after the point, then trailing zeros and a trailing point dropped; no locale.
std::string format_float_trimmed(double value);

}  // namespace penwright::textops
