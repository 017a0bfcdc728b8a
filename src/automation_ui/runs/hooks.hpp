// The load and save hooks: a loaded macro named in the store plays on a document just after it was
// opened into a tab, or just before it is saved. A save waits for its hook's run and is carried out
// when the run has ended well; the run never triggers its own hook again.
#pragma once

#include <cstdint>
#include <filesystem>

#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"

namespace penwright::app {
struct App;
}

namespace penwright::automation_ui {

inline constexpr std::string_view save_hook_failed_text = "The save macro did not finish; the document was not saved";

// After a file was opened into a new tab and recorded in the recent files.
void run_load_hook(app::App& app, std::uint64_t document);

// First in every save of the document to `target`. False: the hook has started and keeps this
// save (`target`, `replace`) for the end of its run; the save must not happen now.
bool run_save_hook(app::App& app, std::uint64_t document, const std::filesystem::path& target, bool replace);

// Whether the document's save waits for its save hook's run.
bool save_hook_running(const AutomationState& state, std::uint64_t document);

// The end of a hook run, after its status: the save hook's deferred save is carried out or reported
// as not done, a close queue waiting on it goes on or is dropped, and the run leaves hooks_running.
void end_hook_run(app::App& app, std::uint64_t document, MacroRunKind kind, const MacroRunEnd& result);

}  // namespace penwright::automation_ui
