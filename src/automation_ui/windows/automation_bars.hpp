// The automation toolbar and the lists panel. Neither acts while it is drawn: a click records one
// action, carried out after its panel. UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "automation_ui/app_forward.hpp"

namespace penwright::automation_ui {

namespace bar_action {
struct RunCommand {
  std::string_view id;  // static text
  friend bool operator==(const RunCommand&, const RunCommand&) = default;
};
struct RunScript {
  std::size_t index = 0;
  friend bool operator==(const RunScript&, const RunScript&) = default;
};
struct OpenScript {
  std::size_t index = 0;
  friend bool operator==(const OpenScript&, const OpenScript&) = default;
};
struct PlayMacro {
  std::string name;
  friend bool operator==(const PlayMacro&, const PlayMacro&) = default;
};
struct EditMacro {
  std::string name;
  friend bool operator==(const EditMacro&, const EditMacro&) = default;
};
struct InsertTemplate {
  std::size_t slot = 0;
  friend bool operator==(const InsertTemplate&, const InsertTemplate&) = default;
};
struct RunTool {
  bool project = false;
  std::size_t index = 0;
  friend bool operator==(const RunTool&, const RunTool&) = default;
};
struct StopRuns {
  friend bool operator==(const StopRuns&, const StopRuns&) = default;
};
}  // namespace bar_action

using AutomationAction =
    std::variant<bar_action::RunCommand, bar_action::RunScript, bar_action::OpenScript, bar_action::PlayMacro,
                 bar_action::EditMacro, bar_action::InsertTemplate, bar_action::RunTool, bar_action::StopRuns>;

// The window's panel slots: a panel along the top of the given height, one along the right of the
// given width; each runs the body inside its panel.
using PanelSlot = std::function<void(float extent, const std::function<void()>& body)>;
struct AutomationPanels {
  PanelSlot top;
  PanelSlot right;
};

inline constexpr float automation_toolbar_height = 30;
inline constexpr float lists_width_first = 230, lists_width_least = 170, lists_width_most = 420;

// The toolbar while one of its switches is on, then the lists panel while one of its sections is.
void show_automation_bars(app::App& app, brisa::ui::Ui& ui, const AutomationPanels& panels);
void apply_automation_bar_action(app::App& app, brisa::ui::Ui& ui, const AutomationAction& action);

// The lists panel's width as the user left it (first 230).
float automation_lists_width(const brisa::ui::Ui& ui);

}  // namespace penwright::automation_ui
