// The templates that apply to the active document: the rows of the Insert Template window and the
// entries of the named-templates menu group. No toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <brisa-menu/model.hpp>

#include "automation_ui/windows/automation_windows.hpp"

namespace penwright::app {
struct App;
}

namespace penwright::automation_ui {

// A filled slot that applies to the active document (language "text" without one), in slot order.
struct TemplateRow {
  std::uint64_t slot = 0;
  std::string_view name;  // borrowed from the App's slots for the frame
  std::string_view body;
};
std::vector<TemplateRow> applying_template_rows(const app::App& app);

// The rows whose name contains the filter, both lower-cased; all rows for an empty filter.
std::vector<TemplateRow> filtered_template_rows(const std::vector<TemplateRow>& rows, std::string_view filter);
// Keeps the selection on a visible row: else the first visible row, or none without one.
void fix_template_selection(InsertTemplateDialog& dialog, const std::vector<TemplateRow>& visible);
// "{:>2}  name", then three spaces and the slot's shortcut when it has one.
std::string insert_template_row_text(const TemplateRow& row);

// The menu group of "edit.insert-template.named-templates": "{slot}  {name}" with {"index": slot},
// enabled while a writable document is active. None for any other id.
std::optional<std::vector<brisa::menu::FlatMenuItem>> list_named_templates(const app::App& app, std::string_view id);

}  // namespace penwright::automation_ui
