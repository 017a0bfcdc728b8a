// The Style Builder window: its frame, Escape and the close button, and the action of its content.
#include "preview/style_builder_window.hpp"

#include <cfloat>
#include <optional>
#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "commands/clipboard_slots.hpp"
#include "commands/dispatcher_handlers.hpp"
#include "doc/document.hpp"
#include "editor/typing.hpp"
#include "preview/style_builder.hpp"
#include "view/theme.hpp"

namespace penwright::preview {

namespace {

constexpr float style_builder_width = 460;
constexpr float style_builder_top = 80;

// Every LF becomes the document's terminator; false when there is no document or it refuses.
bool insert_style(app::App& app, const std::string& css) {
  const auto view = app::active_document_view(app);
  if (!view || view->entry.document.read_only) return false;
  doc::Document& document = view->entry.document;
  const std::string_view terminator = doc::line_ending_text(document.line_ending);
  std::string text;
  for (const char c : css) {
    if (c == '\n')
      text.append(terminator);
    else
      text.push_back(c);
  }
  commands::close_typing_group(document);
  return editor::insert_text_at_carets(document, view->view, text, doc::TransactionKind::Standalone);
}

void show_style_builder(app::App& app, brisa::ui::Ui& ui) {
  std::optional<StyleSpec>& spec = *app.style_builder;
  if (!spec) return;
  std::optional<StyleAction> action;
  bool open = true;
  // Near the top, so that the window has room to grow downwards as the CSS text does.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->GetCenter().x, viewport->Pos.y + style_builder_top), ImGuiCond_FirstUseEver,
                          ImVec2(0.5f, 0));
  ImGui::SetNextWindowSizeConstraints(ImVec2(style_builder_width, 0), ImVec2(FLT_MAX, FLT_MAX));
  constexpr ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("Style Builder", &open, flags)) {
    app::describe_floating_window(ui, "Style Builder");
    draw_style_builder(ui, *spec, "\n", view::active_palette(), action);
  }
  ImGui::End();

  if (action && action->kind == StyleAction::Kind::Copy) {
    commands::copy_to_clipboard(app, ui, action->text);
    app::information(app, "Copied the style");
  } else if (action) {
    if (insert_style(app, action->text)) {
      spec.reset();
      app::focus_active_editor(app, ui);
    } else {
      app::problem(app, "The document is read-only; use Copy instead");
    }
  } else if (!open) {
    spec.reset();
    app::focus_active_editor(app, ui);
  }
}

}  // namespace

void show_style_builder_window(app::App& app, brisa::ui::Ui& ui) { show_style_builder(app, ui); }

}  // namespace penwright::preview
