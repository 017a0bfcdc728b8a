// Editor pane ids and the focus request for the active editor.
#include "app/frame_focus.hpp"

#include <string_view>

namespace penwright::app {
namespace {

// FNV-1a over the bytes, folded to the toolkit's 32-bit ids.
std::uint32_t fnv1a(std::string_view bytes, std::uint32_t hash = 2166136261u) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::uint32_t fnv1a_u64(std::uint64_t value, std::uint32_t hash) {
  for (int i = 0; i < 8; ++i) {
    hash ^= static_cast<std::uint8_t>(value >> (8 * i));
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

brisa::ui::WidgetId editor_pane_id(std::uint64_t document_id, std::size_t pane) {
  return fnv1a_u64(pane, fnv1a_u64(document_id, fnv1a("penwright-editor")));
}

std::optional<brisa::ui::WidgetId> active_editor_id(const App& app) {
  if (app.active_tab >= app.tabs.size()) return std::nullopt;
  const editor::Tab& tab = app.tabs[app.active_tab];
  return editor_pane_id(tab.document_id, editor::active_pane_position(tab));
}

void focus_active_editor(App& app, brisa::ui::Ui& ui) {
  if (const auto id = active_editor_id(app)) ui.request_focus(*id);
  app.focus_countdown = 3;
}

}  // namespace penwright::app
