// The display options every editor pane of a frame shares, built from the appearance settings.
#pragma once

#include <cstdint>
#include <optional>

#include "settings/prefs.hpp"

namespace penwright::view {

struct ViewOptions {
  std::optional<std::uint64_t> column_guide;
  bool pin_columns = false;  // only with a column guide
  float font_size = 14.0f;
  float line_spacing = 1.0f;  // within [1, 3]
  bool line_numbers = true;
  bool whitespace = false;
  bool line_endings = false;
  bool highlight_current_line = true;
  bool syntax_highlighting = true;
  bool word_wrap = false;  // paused while column mode is on
  bool column_mode = false;
  bool folding = true;
  bool ruler = false;
  bool document_map = false;
  bool change_marks = true;
  bool page_breaks = true;
};

// The application calls this every frame with its Column Mode flag.
ViewOptions view_options_from(const settings::Prefs& prefs, bool column_mode);

}  // namespace penwright::view
