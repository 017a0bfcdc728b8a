// A window's App for the dispatcher tests: the real catalog and keymap, settings in memory, and a
// toolkit layer whose system clipboard is a string.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "brisa-ui/ui.hpp"
#include "commands/dispatcher.hpp"

namespace penwright::commands::testing {

struct TestWindow {
  app::App app;
  std::shared_ptr<std::string> system_clipboard = std::make_shared<std::string>();
  brisa::ui::Ui ui;

  TestWindow();
  // Adds a document with the text (LF, UTF-8) in a new active tab; its id.
  std::uint64_t open_text(std::string_view text, std::string_view encoding = "UTF-8");
  DispatchResult run(std::string_view id);
  DispatchResult run(std::string_view id, std::string_view json_args);
  doc::Document& document();
  editor::EditorView& view();
  std::string text();
  std::string status_text() const { return app.status ? app.status->text : std::string(); }
};

// Sets the active view's selections.
void select(TestWindow& w, std::vector<doc::Selection> s);

}  // namespace penwright::commands::testing
