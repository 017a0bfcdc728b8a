// The templates that apply to the active document.
#include "automation_ui/templates/named_templates.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/templates/template_scope.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/store.hpp"
#include "automation_ui/windows/window_lists.hpp"

namespace penwright::automation_ui {

namespace {

constexpr std::string_view named_templates_id = "edit.insert-template.named-templates";

}  // namespace

std::vector<TemplateRow> applying_template_rows(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  const std::string_view language = entry != nullptr ? entry->document.language : std::string_view("text");
  const bool project_open = open_project_file(app).has_value();
  const automation::TemplateSlots& slots = app.automation->templates;
  std::vector<TemplateRow> rows;
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i] && template_applies(*slots[i], language, project_open))
      rows.push_back({static_cast<std::uint64_t>(i), slots[i]->name, slots[i]->body});
  return rows;
}

std::vector<TemplateRow> filtered_template_rows(const std::vector<TemplateRow>& rows, std::string_view filter) {
  std::vector<TemplateRow> out;
  for (const TemplateRow& row : rows)
    if (name_matches_filter(row.name, filter)) out.push_back(row);
  return out;
}

void fix_template_selection(InsertTemplateDialog& dialog, const std::vector<TemplateRow>& visible) {
  if (visible.empty()) {
    dialog.selection.reset();
    return;
  }
  const bool shown = dialog.selection && std::ranges::any_of(visible, [&](const TemplateRow& r) {
                       return r.slot == *dialog.selection;
                     });
  if (!shown) dialog.selection = visible.front().slot;
}

std::string insert_template_row_text(const TemplateRow& row) {
  const auto shortcut = automation::default_template_shortcut(row.slot);
  return fmt::format("{:>2}  {}{}", row.slot, row.name, shortcut ? "   " + *shortcut : std::string());
}

std::optional<std::vector<brisa::menu::FlatMenuItem>> list_named_templates(const app::App& app, std::string_view id) {
  if (id != named_templates_id) return std::nullopt;
  const app::DocumentEntry* entry = app::active_document(app);
  const bool enabled = entry != nullptr && !entry->document.read_only;
  std::vector<brisa::menu::FlatMenuItem> items;
  for (const TemplateRow& row : applying_template_rows(app)) {
    brisa::menu::FlatMenuItem item{{}, std::string(named_templates_id), fmt::format("{{\"index\":{}}}", row.slot),
                                   fmt::format("{}  {}", row.slot, row.name)};
    item.enabled = enabled;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace penwright::automation_ui
