// run_command: the fixed order of the dispatch, and the command labels.
#include "commands/dispatcher.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "app/app_ops.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/command_context.hpp"
#include "commands/command_state.hpp"
#include "commands/dispatcher_handlers.hpp"
#include "commands/dispatcher_seams.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"
#include "view/theme_ui.hpp"

namespace penwright::commands {

namespace {

using Handler = std::optional<DispatchResult> (*)(const Call&);
// Tried from left to right. A handler returns nullopt for an id that is not its own, and the first
// real result ends the dispatch, so order matters if two handlers accept one id.
constexpr Handler own_handlers[] = {run_file_command,  run_window_command, run_edit_command,     run_caret_command,
                                    run_view_command,  run_transform_command, run_find_bar_command};

// `project` a JSON boolean, `index` a non-negative JSON integer; anything else their defaults.
DispatchResult run_tool(app::App& app, brisa::ui::Ui& ui, const CommandCall& call) {
  const nlohmann::json args = brisa::keymap::command_args(call);
  bool project = false;
  std::size_t index = 0;
  if (args.is_object()) {
    // The type is tested before get, because nlohmann's get throws when the value has another
    // type. An `index` of -1 or "2" thus leaves 0 instead of failing.
    if (auto it = args.find("project"); it != args.end() && it->is_boolean()) project = it->get<bool>();
    if (auto it = args.find("index"); it != args.end() && it->is_number_unsigned())
      index = static_cast<std::size_t>(it->get<std::uint64_t>());
  }
  return run_tool_slot(app, ui, project, index);
}

// Changes both the stored setting and the colours on screen; doing only one would leave the menu's
// check mark and the display apart.
DispatchResult run_theme(app::App& app, std::uint8_t index) {
  settings::set_theme(*app.settings, static_cast<settings::ThemeChoice>(index));
  // GetCurrentContext is null when no ImGui context exists, so the context is tested before it is
  // dereferenced.
  if (ImGuiContext* context = ImGui::GetCurrentContext()) {
    view::set_theme_index(*context, index);
  } else {
    view::set_theme_index(index);
  }
  return DispatchResult::Done;
}

void say_not_available(app::App& app, std::string_view id) {
  app::set_status(app, fmt::format("{} is not available in this build", command_label(app, id)), app::StatusKind::Information);
}

// The last stage of run_command. The clipboard handler signals "not mine" with nullopt and the
// others with NotMine, which is why it stands outside the array.
DispatchResult run_chain(app::App& app, brisa::ui::Ui& ui, const CommandCall& call, const Call& own) {
  if (auto r = run_clipboard_command(own)) return *r;
  using Chain = DispatchResult (*)(app::App&, brisa::ui::Ui&, const CommandCall&);
  constexpr Chain chain[] = {run_workspace_command, handle_extras_command, handle_print_font_command,
                             handle_formatter_command, run_textop_command};
  for (Chain handler : chain) {
    const DispatchResult r = handler(app, ui, call);
    // Refused also stops the chain: a handler that owns the id but declines it keeps later ones
    // from trying.
    if (r != DispatchResult::NotMine) return r;
  }
  // A catalog command that nothing here carries out yet says so, rather than doing nothing from an
  // enabled-looking menu item; an unknown id stays silent.
  if (std::ranges::any_of(*app.catalog, [&](const CatalogEntry& e) { return e.id == call.id; }))
    say_not_available(app, call.id);
  return DispatchResult::Refused;
}

}  // namespace

editor::EditOptions edit_options_from(const settings::Prefs& prefs) {
  const settings::Editor& e = prefs.editor;
  // A stored tab width of 0 becomes 1, so the editor is never given a zero width. The values are
  // positional and must follow the field order of EditOptions.
  return editor::EditOptions{e.word_chars, e.tab_width == 0 ? 1 : e.tab_width, e.insert_spaces, e.auto_indent,
                             e.home_first_nonblank};
}

std::string command_label(const app::App& app, std::string_view id) {
  for (const CatalogEntry& entry : *app.catalog) {
    if (entry.id == id) return entry.label;
  }
  // Falls back to the id itself, so messages still name a command the catalog does not list.
  return std::string(id);
}

DispatchResult run_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call) {
  // Runs before any check, so commands that are refused further down are passed to it as well.
  record_command(app, ui, call);
  app.focus_countdown = 3;
  if (call.id == "tools.run-tool") return run_tool(app, ui, call);
  // Remote and macro commands, like run-tool above, are offered before the enabled test below and
  // so are not stopped by it.
  if (DispatchResult r = handle_remote_command(app, ui, call); r != DispatchResult::NotMine) return r;
  if (DispatchResult r = handle_macro_command(app, ui, call); r != DispatchResult::NotMine) return r;

  // The context built on the next line borrows from this record, so it has to be a local that
  // outlives the call.
  DocumentFacts facts;
  const CommandState state = command_state(command_context(app, facts), call.id);
  // The two find commands go on to the handlers even when their state is disabled.
  if (!state.enabled && call.id != "search.find-next" && call.id != "search.find-previous") {
    // Only an id that this build lacks gets a message; one that is merely disabled at the moment
    // is refused silently.
    if (!command_is_available(call.id))
      say_not_available(app, call.id);
    return DispatchResult::Refused;
  }

  const editor::EditOptions options = edit_options_from(app.settings->prefs);
  const Call own{app, ui, call, options};
  for (Handler handler : own_handlers) {
    if (auto r = handler(own)) return *r;
  }
  // nullopt means the id is not a theme. The test is on the optional, not the number, so theme 0
  // is handled like the rest.
  if (auto theme = theme_index_for_command(call.id)) return run_theme(app, *theme);
  return run_chain(app, ui, call, own);
}

void close_typing_group(doc::Document& document) { document.group_closed = true; }

}  // namespace penwright::commands
