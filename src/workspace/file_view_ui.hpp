// The File View: a left side panel with the Project tree, a folder Explorer and the Open documents,
// narrowed by one filter. UI thread only.
#pragma once

#include <functional>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::workspace {

inline constexpr float file_view_min_width = 170, file_view_max_width = 420;

// Lays out a left side panel of the given width and runs the body inside it.
using FileViewFrame = std::function<void(float width, const std::function<void()>& body)>;

// Called once a frame; draws nothing while the panel is hidden. Clicks act after the panel: a file
// opens (or its tab comes forward) and the keyboard goes to the editor.
void show_file_view(app::App& app, brisa::ui::Ui& ui, const FileViewFrame& frame);

}  // namespace penwright::workspace
