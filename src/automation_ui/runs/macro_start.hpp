// The start of a macro run that plays from a given collection instead of the loaded one.
#pragma once

#include "automation_ui/runs/macro_runs.hpp"

namespace penwright::automation_ui {

// start_macro_run, with `macros` as the run's copy: the name is looked up there and nested macros
// are found there.
std::expected<void, std::string> start_macro_run_from(app::App& app, brisa::ui::Ui& ui,
                                                      const std::vector<automation::Macro>& macros,
                                                      const MacroToRun& what, bool until_end_of_file,
                                                      std::uint32_t count, std::uint64_t document,
                                                      MacroRunKind kind);

}  // namespace penwright::automation_ui
