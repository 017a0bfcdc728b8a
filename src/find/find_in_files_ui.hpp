// The Find in Files window and the results panel: drawn once a frame by the App's update.
#pragma once

#include <string>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::find {

// Draws the window while it is open, then runs what its buttons asked for.
void draw_find_in_files(app::App& app, brisa::ui::Ui& ui);

// The rows' panel content (the App's layout gives it its place at the bottom); closing and opening
// a row are carried out after the rows are drawn.
void draw_find_results(app::App& app, brisa::ui::Ui& ui);

// A single-line field bound to a growing string; true when Enter was pressed in it.
bool string_field(const char* id, std::string& text, float width, const char* hint);

inline constexpr float results_default_height = 180, results_min_height = 80;

}  // namespace penwright::find
