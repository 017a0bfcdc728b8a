// The automation's native file picks: asking for a macro collection file, applying the answer of
// every automation pick, and reading a collection file. UI thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "automation_ui/commands/file_pick_kind.hpp"
#include "penwright-automation/macros.hpp"

namespace penwright::app {
struct App;
}

namespace penwright::automation_ui {

// Queues the open or save dialog of a macro collection kind (LoadMacros to AutoLoadMacros).
void request_macro_file_dialog(app::App& app, FilePickKind kind);

// The dialog's answer: only the first path counts; none (cancelled or failed) changes nothing.
void apply_macro_file_pick(app::App& app, FilePickKind kind, const std::vector<std::filesystem::path>& paths);

// The macros of a collection file in file order; the error is the system's or the parser's text.
std::expected<std::vector<automation::Macro>, std::string> read_macro_collection_file(const std::filesystem::path& path);

}  // namespace penwright::automation_ui
