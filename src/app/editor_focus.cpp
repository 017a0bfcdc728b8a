// The active editor's id and the focus request for it.
#include "app/editor_focus.hpp"

#include "hex/hex_widget.hpp"
#include "view/editor_widget.hpp"

namespace penwright::app {

std::optional<brisa::ui::WidgetId> active_editor_id(const App& app) {
  if (app.active_tab >= app.tabs.size()) return std::nullopt;
  const editor::Tab& tab = app.tabs[app.active_tab];
  const auto entry = app.documents.find(tab.document_id);
  if (entry != app.documents.end() && entry->second.hex_view) return hex::hex_widget_id(tab.document_id);
  return view::editor_widget_id(tab.document_id, editor::active_pane_position(tab));
}

void focus_active_editor(App& app, brisa::ui::Ui& ui) {
  if (const auto id = active_editor_id(app)) ui.request_focus(*id);
  app.focus_countdown = 3;
}

}  // namespace penwright::app
