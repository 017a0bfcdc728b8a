// The Editor Font window: the system's monospaced fonts, filtered, and the built-in font. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brisa::ui {
class Ui;
}

namespace penwright::app {

struct App;

struct FontChoice {
  std::string name;
  std::string path;
};

// The App's block. The filter stays for the rest of the run, also while the window is closed.
struct FontChooser {
  std::optional<std::vector<FontChoice>> fonts;  // present while the window is open
  std::string font_filter;
  bool focus_pending = false;
};

// The three `view.set-font` commands: the window opens, or its list is built again.
void open_font_chooser(App& app);

// Whether `name` passes the filter: empty passes all, else its lower case contains the filter's.
bool font_passes(const std::string& name, const std::string& filter);

// Each frame while open; a choice installs the fonts, stores the setting and says so.
void show_font_chooser(App& app, brisa::ui::Ui& ui);

}  // namespace penwright::app
