// The find commands: opening the find bar in its modes and finding in the active document.
#include "commands/dispatcher_handlers.hpp"

#include <string_view>

#include "find/document_find.hpp"

namespace penwright::commands {

std::optional<DispatchResult> run_find_bar_command(const Call& c) {
  struct Opening {
    std::string_view id;
    bool replace_mode, save_selection;
  };
  static constexpr Opening openings[] = {{"search.find", false, false},
                                         {"search.replace", true, false},
                                         {"search.quick-find", false, true},
                                         {"search.incremental-search", false, true}};
  const std::string& id = c.call.id;
  for (const Opening& o : openings) {
    if (id != o.id) continue;
    find::open_find_bar(c.app, c.ui, o.replace_mode, o.save_selection);
    return DispatchResult::Done;
  }
  // The two select variants select the match alone, as the plain ones do.
  if (id == "search.find-next" || id == "search.find-next-select") {
    find::find_in_document(c.app, c.ui, find::Direction::Forward);
    return DispatchResult::Done;
  }
  if (id == "search.find-previous" || id == "search.find-previous-select") {
    find::find_in_document(c.app, c.ui, find::Direction::Backward);
    return DispatchResult::Done;
  }
  return std::nullopt;
}

}  // namespace penwright::commands
