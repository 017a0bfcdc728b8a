// The extras' per-frame step: collecting the external run's result, then the small tool windows,
// each opened through the one table of window options. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

struct ToggledWindow;

// Called once per frame after the text-operation dialogs.
void show_extras_windows(app::App& app, brisa::ui::Ui& ui);

// A result that has arrived: the output replaces the recorded range of the recorded document, or the
// error goes to the output panel. Nothing while the run goes on.
void collect_external_run(app::App& app);

enum class ExtrasWindow : std::uint8_t {
  NewCustom, QuickOpen, RenameFile, DeleteFile, FavoriteFiles, SelectRange, InsertColor, SetColumnMarker,
  Bookmarks, AsciiTable, FunctionList, ClipboardHistory, TagList, ProcessList, Help, Welcome,
};

enum class WindowAnchor : std::uint8_t { None, Centre, CentreTop };  // CentreTop: 80 points below the top
enum class WindowSize : std::uint8_t {
  FitContent,    // follows its content in both directions
  Default,       // width x height at first use, then the user's
  DefaultWidth,  // width at first use, height from the content
  FixedWidth,    // always `width`, height from the content
};

struct ExtrasWindowOptions {
  std::string_view title;  // also the window's id
  WindowAnchor anchor;
  bool collapsible;
  bool resizable;
  WindowSize size;
  float width, height;
  bool close_button;
};

const ExtrasWindowOptions& extras_window_options(ExtrasWindow window);

// Begins the window with its fixed options; `open` is cleared by its close button (ignored for a
// window without one). Pair with ImGui::End whatever it returns; false: collapsed, draw no body.
bool begin_extras_window(ExtrasWindow window, bool* open);

// Draws a toggled window while it is open: `body` gets whether to take the keyboard (the frame after
// opening) and whether Enter was pressed in it. Escape and the close button close it and hand the
// keyboard back to the editor; the caller acts on what the body asked for.
void show_toggled_window(app::App& app, brisa::ui::Ui& ui, ExtrasWindow which, ToggledWindow& window,
                         const std::function<void(bool focus, bool enter)>& body);

// A field that holds the keyboard: taken as the window opens (`first`), then asked for every frame
// in which no other item is active and the pointer neither presses nor releases, which would take a
// button from under the pointer, and no window opened over this one has the keyboard.
void keep_keyboard_in_next_field(bool first, brisa::ui::Ui& ui);

// Whether the item just drawn was clicked, or has the keyboard while Enter was pressed.
bool item_pressed(bool clicked, bool enter);

// Opens a path a window lists (a favorite, a recent file); one that is gone is reported, not opened
// as a new empty document.
void open_listed_file(app::App& app, const std::string& path);

}  // namespace penwright::extras
