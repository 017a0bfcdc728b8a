// The preview panel on the right of the window: the active document as Markdown or HTML text.
#pragma once

#include <functional>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::app {

// Once per frame; draws nothing while preview_visible is off or no document is active. `panel` lays
// out a right panel of the width and runs the body.
void show_preview_panel(App& app, brisa::ui::Ui& ui,
                        const std::function<void(float width, const std::function<void()>& body)>& panel);

// The width the user dragged the panel to, else the first width; never below the least.
float preview_panel_width(const brisa::ui::Ui& ui);

}  // namespace penwright::app
