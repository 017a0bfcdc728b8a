// The dispatcher tests' window.
#include "dispatch_test_app.hpp"

#include <brisa-keymap/keymap.hpp>
#include <nlohmann/json.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "editor/view_state.hpp"

namespace penwright::commands::testing {

namespace {

// Both hooks hold the shared pointer by value, so they keep the string alive and work on the same
// one the tests read and change. Reading always yields a value, even for an empty clipboard.
brisa::ui::PlatformHooks hooks_for(const std::shared_ptr<std::string>& clipboard) {
  return {[clipboard] { return std::optional<std::string>(*clipboard); },
          [clipboard](const std::string& text) { *clipboard = text; }};
}

}  // namespace

// The hooks copy system_clipboard, so that member must be initialised before ui. The catalog is
// filled first because the keymap is built from it.
TestWindow::TestWindow() : ui(hooks_for(system_clipboard)) {
  *app.catalog = parse_command_catalog(embedded_catalog_text());
  *app.keymap = register_commands(*app.catalog, {});
}

// The encoding name must be a known one, as the lookup result is dereferenced unchecked. The id is
// read before the document is moved into its tab.
std::uint64_t TestWindow::open_text(std::string_view text, std::string_view encoding) {
  doc::Document d = doc::Document::from_text(text, doc::LineEnding::Lf, io::find_encoding(encoding)->name);
  const std::uint64_t id = d.id;
  app::add_document_tab(app, std::move(d));
  return id;
}

DispatchResult TestWindow::run(std::string_view id) {
  return run_command(app, ui, brisa::keymap::make_command_call(std::string(id)));
}

// Malformed JSON throws here, before any command runs.
DispatchResult TestWindow::run(std::string_view id, std::string_view json_args) {
  return run_command(app, ui, brisa::keymap::make_command_call(std::string(id), nlohmann::json::parse(json_args)));
}

// Needs an open document; the active one is looked up again on each call.
doc::Document& TestWindow::document() { return app::active_document_view(app)->entry.document; }
editor::EditorView& TestWindow::view() { return app::active_document_view(app)->view; }
std::string TestWindow::text() { return document().text.to_string(); }

void select(TestWindow& w, std::vector<doc::Selection> s) { editor::set_selections(w.view(), s); }

}  // namespace penwright::commands::testing
