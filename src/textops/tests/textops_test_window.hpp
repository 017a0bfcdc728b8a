// A window's App for the text-operation tests: documents in tabs, settings in memory, and a toolkit
// layer whose system clipboard is a string.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "brisa-ui/ui.hpp"
#include "editor/tab.hpp"
#include "penwright-io/encoding.hpp"
#include "textops/handler.hpp"

namespace penwright::textops::testing {

struct TextOpsWindow {
  app::App app;
  std::string system_clipboard;
  brisa::ui::Ui ui{brisa::ui::PlatformHooks{[this] { return std::optional<std::string>(system_clipboard); },
                                            [this](const std::string& text) { system_clipboard = text; }}};

  // A new active tab with the text (LF, UTF-8).
  void open(std::string_view text) {
    app::add_document_tab(app, doc::Document::from_text(text, doc::LineEnding::Lf, io::find_encoding("UTF-8")->name));
  }
  void select(const std::vector<doc::Selection>& selections) {
    editor::set_selections(view(), selections);
    view().primary = 0;
  }
  HandlerResult run(std::string_view id) { return run_textop_command(app, ui, id); }
  doc::Document& document() { return app::active_document_view(app)->entry.document; }
  editor::EditorView& view() { return app::active_document_view(app)->view; }
  std::string text() { return document().text.to_string(); }
  std::string status() const { return app.status ? app.status->text : std::string(); }
};

}  // namespace penwright::textops::testing
