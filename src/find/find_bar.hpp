// The find bar: a strip above the bottom panels that edits the find state and runs its searches.
// UI thread only, inside the window's frame.
#pragma once

#include <cstdint>
#include <functional>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"
#include "find/document_find.hpp"

namespace penwright::find {

enum class BarAction : std::uint8_t { None, Next, Previous, Replace, ReplaceAll, CancelReplaceAll, Close };

struct BarOutcome {
  BarAction action = BarAction::None;
  bool changed = false;  // the find text or an option was edited
};

// The bar's height in points for its mode, margins and border included.
float find_bar_height(const FindState& state);
// The rows, drawn inside the bar's panel; they record what was asked for.
BarOutcome draw_find_bar_rows(app::App& app, brisa::ui::Ui& ui);
// After the panel: the incremental search and the action.
void finish_find_bar(app::App& app, brisa::ui::Ui& ui, const BarOutcome& outcome);

// Every frame: the highlights, then, while the bar is open, `panel(height, rows)` lays out the bottom
// panel and calls `rows` inside it.
using BarPanel = std::function<void(float height, const std::function<void()>& rows)>;
void draw_find_bar(app::App& app, brisa::ui::Ui& ui, const BarPanel& panel);

}  // namespace penwright::find
