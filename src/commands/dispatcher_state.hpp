// The App's state block of the dispatcher: window flags its commands flip that are not saved, the
// page size the editor area measured, and the window requests the frame carries out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace penwright::commands {

struct DispatcherState {
  std::uint64_t page_lines = 1;       // lines of a page, measured by the editor area each frame
  std::size_t preferences_page = 0;   // the page the Preferences window shows
  bool always_on_top = false;
  bool html_toolbar = false;
  bool git_toolbar = false;
  // Requests for the window shell, taken by the per-frame update: close as the close button does,
  // and the new window level (true: above other windows).
  bool close_requested = false;
  std::optional<bool> always_on_top_request;
};

}  // namespace penwright::commands
