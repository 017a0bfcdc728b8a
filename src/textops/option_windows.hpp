// The Compare window, Advanced Sort, Paragraph Setup and the HTML element dialog: each drawn while
// its state exists, and what its controls asked for carried out after its window.
#pragma once

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::textops {

void draw_compare_window(app::App& app, brisa::ui::Ui& ui);
void draw_advanced_sort(app::App& app, brisa::ui::Ui& ui);
void draw_paragraph_setup(app::App& app);
void draw_html_element_dialog(app::App& app);

}  // namespace penwright::textops
