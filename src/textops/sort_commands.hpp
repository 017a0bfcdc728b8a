// The sort commands: the current sort options, sorting the active document, every document, or all
// of them merged into a new one, and the key rows of the Advanced Sort dialog.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <penwright-text/sort.hpp>

#include "app/app.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

// The Advanced Sort dialog's options while it is open, else the defaults.
text::SortOptions current_sort_options(const app::App& app);

// Sorts the lines the primary selection touches, or the whole document, with the current options.
void sort_active_document(app::App& app);

// Each sorted document counted in "Sorted {} documents"; read-only and hex documents are skipped.
void sort_all_files(app::App& app);
// The lines of every document shown as text, sorted together into a new untitled document.
void sort_merge_all_files(app::App& app);

// The keys of the rows whose first field is not blank, as fields and characters counted from 1:
// 0, and an unreadable first field, read as 1; other unreadable or empty numbers stay unset.
std::vector<text::KeySpec> parse_sort_key_row(std::span<const SortKeyRow> rows);
// Empty: blanks; "^t": TAB; else the first character.
std::optional<char32_t> parse_sort_delimiter(std::string_view text);

// The dialog's "Sort": takes its delimiter and keys into its options, then sorts the active document.
void run_advanced_sort(app::App& app);

}  // namespace penwright::textops
