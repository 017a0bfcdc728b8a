// Helpers shared by the dialog's sources.
#pragma once

#include "brisa-keymap/dialog_state.hpp"

namespace brisa::keymap::detail {

// The dialog's history, created empty by the first change that needs it.
inline EditHistory& history_of(ShortcutsDialogState& state) {
  if (!state.history) state.history.emplace();
  return *state.history;
}

}  // namespace brisa::keymap::detail
