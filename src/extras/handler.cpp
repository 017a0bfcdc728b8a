// The extras commands built so far: the HTML Tidy and xmllint runs.
#include "extras/handler.hpp"

#include <string>
#include <vector>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "editor/tab.hpp"
#include "extras/extras_state.hpp"

namespace penwright::extras {

namespace {

// Sends the primary selection's text, or the whole text when it is empty, to `program`; the
// running run, if any, is dropped with its result.
ExtrasResult start_external_run(app::App& app, std::string program, std::vector<std::string> args) {
  const auto active = app::active_document_view(app);
  if (!active) return ExtrasResult::Refused;
  const doc::Document& document = active->entry.document;
  const doc::Selection selection = editor::primary_selection(active->view);
  const bool whole = selection.start() == selection.end();
  const std::uint64_t start = whole ? 0 : selection.start();
  const std::uint64_t end = whole ? doc::char_count(document) : selection.end();
  std::string input = doc::text_of_range(document, start, end);
  // A fragment stays a fragment: without this Tidy wraps it in a whole page.
  if (program == "tidy" && !whole) args.insert(args.end(), {"--show-body-only", "auto"});
  const bool drop_declaration = program == "xmllint" && start != 0 && !input.starts_with("<?xml");
  ExternalRun run{spawn_external_run(program, std::move(args), std::move(input), app.extras->repaint),
                  document.id, start, end, document.revision, std::move(program), drop_declaration};
  app.extras->external_run = std::move(run);
  return ExtrasResult::Done;
}

}  // namespace

ExtrasResult handle_extras_command(app::App& app, brisa::ui::Ui&, std::string_view id) {
  if (id == "format.html-tidy" || id == "tidy")
    return start_external_run(app, "tidy", {"-quiet", "-indent", "--tidy-mark", "no", "-wrap", "0"});
  if (id == "format.xmllint-tool") return start_external_run(app, "xmllint", {"--format", "-"});
  return ExtrasResult::NotMine;
}

}  // namespace penwright::extras
