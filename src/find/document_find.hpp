// Find and replace in the active document, opening and closing the find bar, and the per-frame
// highlights of the bar's query. They report through the find state's message, never elsewhere.
#pragma once

#include <cstdint>
#include <expected>

#include <brisa-ui/ui.hpp>
#include <penwright-search/search.hpp>

#include "app/app.hpp"

namespace penwright::find {

enum class Direction : std::uint8_t { Forward, Backward };

// The incremental search re-runs on every edit of the find text; it keeps the typed prefixes out of
// the search history and leaves one navigation entry.
enum class Trigger : std::uint8_t { Explicit, Incremental };

std::expected<search::CompiledSearch, search::SearchError> compile_find_query(app::App& app,
                                                                              const search::SearchQuery& query);
void find_in_document(app::App& app, brisa::ui::Ui& ui, Direction direction, Trigger trigger = Trigger::Explicit);
void replace_and_find_next(app::App& app, brisa::ui::Ui& ui);
// Starts Replace All on the active document's worker; poll_replace_all applies its result as one
// undo step. An edit of the document meanwhile, closing the bar or a new Replace All calls it off.
void replace_all_in_document(app::App& app);
// Once a frame: the job's progress into the bar's message, or its result into the document.
void poll_replace_all(app::App& app);
// Escape while Replace All runs; false when none runs.
bool cancel_replace_all(app::App& app);
// The state's dialect, flags and find text into the Search settings and history.
void store_search_defaults(app::App& app);

void open_find_bar(app::App& app, brisa::ui::Ui& ui, bool replace_mode, bool save_selection);
void close_find_bar(app::App& app, brisa::ui::Ui& ui);

// The matches of the bar's query (or of the selected text) in the active document, recomputed only
// when what they come from changed.
void update_find_highlights(app::App& app);

}  // namespace penwright::find
