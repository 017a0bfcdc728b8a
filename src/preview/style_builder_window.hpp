// The developer tool windows, drawn once a frame among the feature windows. UI thread only.
#pragma once

namespace penwright::app {
struct App;
}
namespace brisa::ui {
class Ui;
}

namespace penwright::preview {

// The Style Builder while its spec is in the App; its Insert and Copy carried out after it is drawn.
// The Source Code Formatters and HTML Validator windows and their runs join here.
void show_style_builder_window(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::preview
