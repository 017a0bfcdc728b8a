// The extras' edits of the active document: insert line and re-indent. UI thread only.
#pragma once

#include "app/app.hpp"

namespace penwright::extras {

// An empty line below the primary caret's line, in the document's own terminator; the caret stays.
void insert_line_below(app::App& app);

// False, with the status problem, when the document's language has no braces or there is none.
bool reindent_selection(app::App& app);

}  // namespace penwright::extras
