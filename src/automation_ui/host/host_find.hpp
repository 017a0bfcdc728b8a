// Find and replace of the UI-thread host: one document, its selection, or every open document,
// searched from the caret without wrapping; a regular expression is read in the automation dialect.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app.hpp"
#include "penwright-automation/host.hpp"

namespace penwright::automation_ui {

// True when a match was found and selected.
automation::HostResult<bool> host_find(app::App& app, automation::DocumentId id, std::string_view query,
                                       const automation::FindOptions& options);
// The number of replacements made (0 or 1 unless replace_all).
automation::HostResult<std::uint64_t> host_replace(app::App& app, automation::DocumentId id, std::string_view query,
                                                   std::string_view replacement, const automation::FindOptions& options);

}  // namespace penwright::automation_ui
