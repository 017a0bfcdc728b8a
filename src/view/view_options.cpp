// ViewOptions from the appearance section and the Column Mode flag.
#include "view/view_options.hpp"

#include <algorithm>
#include <cmath>

namespace penwright::view {

ViewOptions view_options_from(const settings::Prefs& prefs, bool column_mode) {
  const settings::Appearance& a = prefs.appearance;
  ViewOptions o;
  if (a.column_guide) o.column_guide = static_cast<std::uint64_t>(*a.column_guide);
  o.pin_columns = a.pin_columns && a.column_guide.has_value();
  o.font_size = a.font_size;
  // A NaN read from a damaged file must not reach the layout.
  o.line_spacing = std::isnan(a.line_spacing) ? 1.0f : std::clamp(a.line_spacing, 1.0f, 3.0f);
  o.line_numbers = a.line_numbers;
  o.whitespace = a.whitespace;
  o.line_endings = a.line_endings;
  o.highlight_current_line = a.highlight_current_line;
  o.syntax_highlighting = a.syntax_highlighting;
  o.word_wrap = a.word_wrap && !column_mode;
  o.column_mode = column_mode;
  o.folding = a.folding;
  o.ruler = a.ruler;
  o.document_map = a.document_map;
  o.change_marks = a.change_marks;
  o.page_breaks = a.page_breaks;
  return o;
}

}  // namespace penwright::view
