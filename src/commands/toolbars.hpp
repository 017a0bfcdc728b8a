// The three toolbars: the main toolbar (icons, labels or both, two sizes), the web toolbar and the git
// toolbar's row. Each draws into the current panel and gives back the ids clicked in the frame; the
// caller runs them after drawing, in click order, with null arguments. Nothing is kept between frames.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::commands {

struct ToolbarButton {
  std::string_view icon;
  std::string_view label;
  std::string_view id;
};

// The main toolbar's seven groups, left to right.
std::span<const std::span<const ToolbarButton>> main_toolbar_groups();

// The label, then " ({chord})" when the command has a single-press chord ("Save (Ctrl+S)").
std::string toolbar_hover_text(const app::App& app, std::string_view label, std::string_view id);

// `style` "text" shows labels only, "icon" icons only, anything else both; appends clicked ids to `clicked`.
void show_main_toolbar(brisa::ui::Ui& ui, const app::App& app, std::string_view style, bool large,
                       std::vector<std::string_view>& clicked);
std::optional<std::string_view> show_web_toolbar(brisa::ui::Ui& ui, const app::App& app);
// The hover text of the HTML toolbar's button for `id`; none for another id.
std::optional<std::string> html_button_hover_text(const app::App& app, std::string_view id);
// The caption "HTML" and the HTML snippet buttons; the id of the one clicked.
std::optional<std::string_view> show_html_toolbar(brisa::ui::Ui& ui, const app::App& app);
// `branch` is none without a repository.
std::optional<std::string_view> show_git_toolbar_row(brisa::ui::Ui& ui, const app::App& app,
                                                     std::optional<std::string_view> branch);

}  // namespace penwright::commands
