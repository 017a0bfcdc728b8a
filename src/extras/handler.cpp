// The extras commands built so far: the HTML Tidy and xmllint runs, the file, help, navigation,
// insert and list windows, Quick Open, insert line, re-indent, the web links and the project rows.
#include "extras/handler.hpp"

#include <fmt/format.h>
#include <platform/desktop.hpp>

#include <string>
#include <vector>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/dispatcher.hpp"
#include "editor/tab.hpp"
#include "extras/delete_file_window.hpp"
#include "extras/edit_commands.hpp"
#include "extras/extras_state.hpp"
#include "extras/text_helpers.hpp"
#include "extras/favorites_window.hpp"
#include "extras/help_windows.hpp"
#include "extras/insert_windows.hpp"
#include "extras/navigation_windows.hpp"
#include "extras/new_custom_window.hpp"
#include "extras/quick_open_window.hpp"
#include "extras/rename_file_window.hpp"
#include "settings/store.hpp"
#include "update_ui/update_step.hpp"
#include "workspace/open_close.hpp"

namespace penwright::extras {

namespace {

// Sends the primary selection's text, or the whole text when it is empty, to `program`; the
// running run, if any, is dropped with its result.
ExtrasResult start_external_run(app::App& app, std::string program, std::vector<std::string> args) {
  // Without an active document there is no text to send, and a run already in flight is left
  // alone.
  const auto active = app::active_document_view(app);
  if (!active) return ExtrasResult::Refused;
  const doc::Document& document = active->entry.document;
  const doc::Selection selection = editor::primary_selection(active->view);
  // An empty selection stands for the whole text, so the recorded range becomes 0 to the character
  // count and the result replaces everything.
  const bool whole = selection.start() == selection.end();
  const std::uint64_t start = whole ? 0 : selection.start();
  const std::uint64_t end = whole ? doc::char_count(document) : selection.end();
  std::string input = doc::text_of_range(document, start, end);
  // A fragment stays a fragment: without this Tidy wraps it in a whole page.
  if (program == "tidy" && !whole) args.insert(args.end(), {"--show-body-only", "auto"});
  // Set only for a fragment that starts past the first character and had no declaration of its
  // own. A selection from character 120 reading "<a><b/></a>" loses the line xmllint adds, while a
  // range starting at 0 keeps it.
  const bool drop_declaration = program == "xmllint" && start != 0 && !input.starts_with("<?xml");
  // Braced initialisers run from left to right, so the worker gets its copy of `program` before
  // the last use moves it into the run. The revision is read in the same UI-thread call as the
  // text, so the two belong together.
  ExternalRun run{spawn_external_run(program, std::move(args), std::move(input), app.extras->repaint),
                  document.id, start, end, document.revision, std::move(program), drop_declaration};
  app.extras->external_run = std::move(run);
  // Done means only that the run was started; its outcome is reported later by
  // collect_external_run.
  return ExtrasResult::Done;
}

// The primary selection's text when it is one line, else empty.
std::string help_query_from_selection(app::App& app) {
  const auto active = app::active_document_view(app);
  if (!active) return {};
  const doc::Selection selection = editor::primary_selection(active->view);
  // An empty selection gives an empty range, and a text that keep_single_line rejects becomes "",
  // so the Help window then opens with no query.
  return keep_single_line(doc::text_of_range(active->entry.document, selection.start(), selection.end())).value_or("");
}

// The address in the default browser when it is a web link, else the note that none is set.
void open_web_link(app::App& app, const std::optional<std::string>& address, std::string_view what) {
  // An address that is unset and one that keep_web_link turns down both end in the same note.
  const std::optional<std::string> link = keep_web_link(address);
  if (!link) {
    app::information(app, fmt::format("No {} address is configured (Settings \u203a Services)", what));
    return;
  }
  if (auto opened = platform::open_address(*link); !opened)
    app::problem(app, fmt::format("Could not open the web page: {}", opened.error()));
}

// The toggled window of a "view.toolbars-windows." command (Edit Bookmarks toggles the same one).
ToggledWindow* toggled_window(ExtrasState& state, std::string_view id) {
  // The pointer leads into the App's own state, so toggling through it takes effect directly. Null
  // tells the caller that the id belongs to none of these windows and the search goes on.
  if (id == "search.edit-bookmarks" || id == "view.toolbars-windows.bookmark-viewer") return &state.bookmarks;
  if (id == "view.toolbars-windows.ascii-table") return &state.ascii_table;
  if (id == "view.toolbars-windows.function-list") return &state.function_list;
  if (id == "view.toolbars-windows.clipboard-history") return &state.clipboard_history;
  if (id == "view.toolbars-windows.tag-list") return &state.tag_list;
  if (id == "view.toolbars-windows.process-list") return &state.process_list;
  return nullptr;
}

// The caller can tell only success from the rest: each dispatch result other than Done becomes
// Refused.
ExtrasResult from_dispatch(commands::DispatchResult result) {
  return result == commands::DispatchResult::Done ? ExtrasResult::Done : ExtrasResult::Refused;
}

}  // namespace

// Compares the id with each known command in turn and returns at the first match. NotMine is
// reached only when no id fits, whereas Refused says the command was recognised but could not be
// carried out.
ExtrasResult handle_extras_command(app::App& app, brisa::ui::Ui& ui, const brisa::keymap::CommandCall& call) {
  const std::string_view id = call.id;
  // Both ids start the same run. A wrap of 0 turns off Tidy's line wrapping, so long lines are not
  // broken.
  if (id == "format.html-tidy" || id == "tidy")
    return start_external_run(app, "tidy", {"-quiet", "-indent", "--tidy-mark", "no", "-wrap", "0"});
  // The "-" makes xmllint read the document from standard input, which is where the run feeds the
  // text.
  if (id == "format.xmllint-tool") return start_external_run(app, "xmllint", {"--format", "-"});
  if (id == "file.new-custom") {
    open_new_custom_window(app);
    return ExtrasResult::Done;
  }
  if (id == "file.quick-open") {
    open_quick_open(app);
    return ExtrasResult::Done;
  }
  if (id == "file.rename-file") return open_rename_file_window(app) ? ExtrasResult::Done : ExtrasResult::Refused;
  if (id == "file.delete-active-file") return open_delete_file_window(app) ? ExtrasResult::Done : ExtrasResult::Refused;
  if (id == "file.favorite-files") {
    open_favorites_window(app);
    return ExtrasResult::Done;
  }
  // Running the same command again closes the window, as toggle_window flips the open flag. Most
  // of the other window commands here call an open function instead.
  if (ToggledWindow* window = toggled_window(*app.extras, id)) {
    toggle_window(*window);
    return ExtrasResult::Done;
  }
  if (id == "edit.select.select-range") {
    open_select_range_window(app);
    return ExtrasResult::Done;
  }
  if (id == "edit.insert.insert-color") {
    open_insert_color_window(app);
    return ExtrasResult::Done;
  }
  if (id == "view.column-markers.set-column-markers") {
    open_column_marker_window(app);
    return ExtrasResult::Done;
  }
  // Both help commands open the one Help window, with a single-line selection as its first search
  // text.
  if (id == "help.index" || id == "help.online-help") {
    open_help_window(app, help_query_from_selection(app));
    return ExtrasResult::Done;
  }
  if (id == "help.show-welcome-page") {
    open_welcome_window(app);
    return ExtrasResult::Done;
  }
  if (id == "edit.insert.line") {
    insert_line_below(app);
    return ExtrasResult::Done;
  }
  // The result of the edit decides the answer here, unlike insert line above, which reports Done
  // whatever happened.
  if (id == "format.reindent-selection") return reindent_selection(app) ? ExtrasResult::Done : ExtrasResult::Refused;
  if (id == "help.online-forums" || id == "help.additional-products") {
    const settings::Services& services = app.settings->prefs.services;
    if (id == "help.online-forums") open_web_link(app, services.forums_url, "discussion");
    else open_web_link(app, services.products_url, "product information");
    // Done even when no address is set or the browser did not open, since open_web_link has
    // already told the user.
    return ExtrasResult::Done;
  }
  // Passed on to the dispatcher under another command's id, so both names share one implementation
  // and its result is translated back.
  if (id == "project.new-group") return from_dispatch(commands::run_command(app, ui, {"project.add-to-project.new-folder", ""}));
  if (id == "file.recent-projects") {
    // The entry to open comes from the call's argument, which makes this the one command here that
    // reads more than the id.
    workspace::open_recent_project(app, commands::index_argument(call));
    return ExtrasResult::Done;
  }
  if (id == "help.check-for-updates") {
    update_ui::start_update_check(app, true);
    return ExtrasResult::Done;
  }
  return ExtrasResult::NotMine;
}

}  // namespace penwright::extras
