// The status bar and the empty-window page: the items computed from the App each frame, and the two
// drawing functions the per-frame update calls. Neither keeps state between frames.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "view/theme.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::commands {

enum class ItemColour : std::uint8_t { Text, Warning, Accent };

struct StatusItem {
  std::string text;
  ItemColour colour = ItemColour::Text;
  bool go_to = false;  // the position item: clicking it opens the Go To prompt
  friend bool operator==(const StatusItem&, const StatusItem&) = default;
};

// The items left to right, without the message at the right end.
std::vector<StatusItem> status_bar_items(const app::App& app);

// The message while it is shown: present and before its deadline.
const app::StatusMessage* visible_status_message(const app::App& app, std::chrono::steady_clock::time_point now);
// Removes the message once its deadline has come.
void clear_expired_status(app::App& app, std::chrono::steady_clock::time_point now);

// The message as it fits in `room` points: whole, or cut between characters and ended by "…" (the
// status bar then shows the whole text on hover).
std::string fit_status_message(std::string_view text, float room,
                               const std::function<float(std::string_view)>& width_of);

// "Go To ({chord})" with the first single-press chord of `search.goto`, else "Go To".
std::string goto_hover_text(const app::App& app);
// "Press {chord} or double-click here for a new file", or "Double-click here for a new file".
std::string empty_page_hint(const app::App& app);

// Draws the items into the current panel; sets `goto_clicked` when the position is clicked.
void show_status_bar(const app::App& app, const view::ThemePalette& palette, bool& goto_clicked);
// Draws the page into the current area; sets `new_file_clicked` when New File is clicked.
void show_empty_window_page(const view::ThemePalette& palette, std::string_view hint, bool& new_file_clicked);

}  // namespace penwright::commands
