// The recorder's step builders and the loaded macro collection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "penwright-automation/macro_step.hpp"

namespace penwright::automation {

// [SECTION] Recorder: each appends to the recording's step list; no state of its own.

// At most one step for one executed command: nothing for "tools.macro.*", a simple operation
// whose row matches exactly, Clipboard, Save, CloseFile, NewFile, SaveAll, else a Command step.
void record_command_step(MacroSteps& steps, std::string_view command, const nlohmann::json& params);
void record_find_step(MacroSteps& steps, std::string_view query, const FindFlags& flags);
// Typed text joins a Text step that ends the list; an empty text does nothing.
void record_typed_text(MacroSteps& steps, std::string_view text);
// A Key step when the name has a canonical form; otherwise nothing.
void record_key_step(MacroSteps& steps, std::string_view key_name);

// [SECTION] Loaded macros

enum class OnFindFailure : std::uint8_t { stop = 0, continue_macro = 1 };

struct Macro {
  std::string name;
  MacroSteps steps;
  std::optional<std::string> binding;  // carried through unchanged
  OnFindFailure on_find_failure = OnFindFailure::stop;
  friend bool operator==(const Macro&, const Macro&) = default;
};

// The first macro named exactly `name` (no folding, no trimming), or null.
const Macro* find_macro(const std::vector<Macro>& collection, std::string_view name);
// Appends `incoming` in order; a taken name becomes "{name} ({n})" with n from 2. Returns the
// (name as read, name given) pairs of the renamed macros.
std::vector<std::pair<std::string, std::string>> append_macros(std::vector<Macro>& collection,
                                                               std::vector<Macro> incoming);

}  // namespace penwright::automation
