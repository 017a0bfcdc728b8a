// The extras' per-frame step: collecting the external run's result, then the small tool windows,
// each opened through the one table of window options. UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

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

}  // namespace penwright::extras
