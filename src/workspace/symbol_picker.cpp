/*
 * Runs the project's tag command and lets the user pick a symbol from the index read from its
 * output. Find Symbol opens a picker at once, with the kept index if the tag file's stamp still
 * matches, and otherwise starts a read whose result a later frame takes in. The workspace state
 * holds the picker, the pending read and the kept index, so each frame picks up where the last one
 * ended. A pick is only noted while the window is drawn; the symbol is opened after it. Building
 * the index drops the kept one, and options from a project file may first need the user's consent.
 */
#include "workspace/symbol_picker.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <brisa-ui/string_field.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "doc/document.hpp"
#include "doc/utf8_text.hpp"
#include "editor/motion.hpp"
#include "editor/tab.hpp"
#include "settings/store.hpp"
#include "view/fonts_ui.hpp"
#include "workspace/command_line_split.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/project_files.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

namespace fs = std::filesystem;

struct TagRun {
  std::vector<std::string> args;
  std::string echo;
};

// An unclosed quote in the arguments leaves only the output file.
TagRun tag_run(const TagOptions& options) {
  TagRun run{split_command_line(options.args).value_or(std::vector<std::string>{}), {}};
  run.args.push_back("-f");
  run.args.push_back(options.output);
  // For reading only: the arguments are joined by spaces without quotes, so one that holds a space
  // looks like two. The job gets `args` itself.
  run.echo = doc::lossy_utf8(fmt::format("$ {} {}", options.command, fmt::join(run.args, " ")));
  return run;
}

CommandOutcome build_tag_index(app::App& app) {
  WorkspaceState& w = *app.workspace;
  const Project& project = *w.project;
  // Consent belongs to one project file and the very options that were shown: when they no longer
  // compare equal, the question is asked again. Default options need no consent.
  const auto confirmed = w.confirmed_tag_options.find(project.file_path);
  // A project that came from elsewhere can name any program; it runs once the user has seen it.
  if (project.tags == Project{}.tags || (confirmed != w.confirmed_tag_options.end() && confirmed->second == project.tags)) {
    run_tag_command(app, project.tags);
    return CommandOutcome::Handled;
  }
  // Nothing runs here; the question is left in the state together with the options it was asked
  // for.
  w.confirmation = WorkspaceConfirmation{"Build Tag Index",
                                         fmt::format("Run the tag command from the project file? {}", tag_run(project.tags).echo),
                                         BuildTagIndexAction{project.file_path, project.tags}};
  return CommandOutcome::Handled;
}

// The query a new picker starts with: the word at the head of the primary selection, bounded by
// the user's own word characters. Empty without an active document or tab.
std::string word_at_caret(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  if (!entry || app.active_tab >= app.tabs->size()) return {};
  const editor::EditorView& view = editor::active_pane((*app.tabs)[app.active_tab]);
  editor::EditOptions options;
  options.word_chars = app.settings->prefs.editor.word_chars;
  const editor::CharRange word = editor::word_bounds_at(entry->document, editor::primary_selection(view).head, options);
  return doc::text_of_range(entry->document, word.start, word.end);
}

// Without an index yet the window says the tag file is being read.
void open_picker(WorkspaceState& w, std::string query) {
  // An absent `matched_query` differs even from an empty query, so the first update does search
  // and an empty query lists the first symbols.
  w.symbol_picker = SymbolPicker{w.symbol_load.kept, std::move(query), std::nullopt, {}};
  w.symbol_picker_focus_pending = true;
}

CommandOutcome find_symbol(app::App& app) {
  WorkspaceState& w = *app.workspace;
  if (!w.project) {
    app::problem(app, "Open a project and build its tag index first");
    return CommandOutcome::Declined;
  }
  const fs::path file = resolve_member_path(*w.project, w.project->tags.output);
  const auto stamp = tag_file_stamp(file);
  if (!stamp) {
    app::problem(app, fmt::format("No tag index at {}; use Build Tag Index", doc::lossy_utf8(file.native())));
    return CommandOutcome::Handled;
  }
  // Dropped even when the kept index will do, since a late result would otherwise be taken in over
  // it.
  w.symbol_load.pending.reset();
  if (!w.symbol_load.kept || w.symbol_load.kept_stamp != stamp) {
    // The old index goes before the new one is read, so that the two never take memory together.
    forget_symbol_index(w.symbol_load);
    w.symbol_load.pending = start_symbol_load(*stamp, w.project->project_folder, w.repaint);
  }
  open_picker(w, word_at_caret(app));
  return CommandOutcome::Handled;
}

void take_symbol_load(app::App& app) {
  WorkspaceState& w = *app.workspace;
  if (!w.symbol_load.pending) return;
  auto result = w.symbol_load.pending->try_receive();
  if (!result) return;
  w.symbol_load.pending.reset();
  // After a failed read the picker closes; it would otherwise go on saying that the tag file is
  // being read.
  if (!result->index) {
    w.symbol_picker.reset();
    app::problem(app, fmt::format("No tag index at {}; use Build Tag Index", doc::lossy_utf8(result->stamp.file.native())));
    return;
  }
  w.symbol_load.kept = std::move(*result->index);
  // This stamp was taken before the read began. If the file's size or time changed meanwhile, the
  // next Find Symbol sees a different stamp and reads it again.
  w.symbol_load.kept_stamp = std::move(result->stamp);
  const std::size_t long_lines = w.symbol_load.kept->tags.long_lines();
  const std::size_t mib = max_tag_line >> 20;
  if (long_lines == 1)
    app::information(app, fmt::format("Left out 1 line of the tag file longer than {} MiB", mib));
  else if (long_lines > 1)
    app::information(app, fmt::format("Left out {} lines of the tag file longer than {} MiB", long_lines, mib));
  // A picker opened during the read gets its index here, with whatever was typed so far kept as
  // the query. Clearing `matched_query` makes the next update search.
  if (w.symbol_picker && !w.symbol_picker->index) {
    w.symbol_picker->index = w.symbol_load.kept;
    w.symbol_picker->matched_query.reset();
  }
}

// The first line from the top that holds the pattern; the caret stays where opening put it otherwise.
void go_to_pattern(app::App& app, const std::string& pattern) {
  const app::DocumentEntry* entry = app::active_document(app);
  if (!entry) return;
  const std::uint64_t lines = doc::line_count(entry->document);
  for (std::uint64_t line = 0; line < lines; ++line) {
    // A plain, case-sensitive substring test: a line that merely contains the pattern counts too,
    // and an empty pattern is found in the first line.
    if (doc::line_text(entry->document, line).find(pattern) == std::string::npos) continue;
    app::go_to_line_column(app, line + 1, 1);
    return;
  }
}

void open_symbol(app::App& app, brisa::ui::Ui& ui, const TagEntry& symbol) {
  // Pushed before opening, while the place being left is still the current one.
  app::push_navigation_history(app);
  const std::string path = symbol.path.get().string();
  if (symbol.line) {
    app::open_path_or_report(app, path, app::LineColumn{*symbol.line, 1}, true);
  } else {
    // Opening comes first because go_to_pattern searches whichever document is active.
    app::open_path_or_report(app, path, std::nullopt, true);
    go_to_pattern(app, symbol.pattern);
  }
  app::focus_active_editor(app, ui);
}

void show_symbol_rows(const SymbolPicker& picker, std::optional<std::size_t>& picked) {
  const TagIndex& tags = picker.index->tags;
  ImGui::PushFont(view::fonts::monospace());
  ImGuiListClipper clipper;
  // Labels are formatted only for the rows the clipper asks for, not for the whole match list in
  // every frame.
  clipper.Begin(static_cast<int>(picker.matches.size()));
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      const std::size_t at = picker.matches[static_cast<std::size_t>(row)];
      const std::optional<std::uint64_t> line = tags.line(at);
      const std::string label =
          doc::lossy_utf8(fmt::format("{}   {}{}###symbol-{}", tags.name(at), tags.path(at).filename().native(),
                                      line ? fmt::format(":{}", *line) : std::string(), at));
      if (ImGui::Selectable(label.c_str(), false)) picked = at;
    }
  }
  ImGui::PopFont();
}

}  // namespace

void run_tag_command(app::App& app, const TagOptions& options) {
  WorkspaceState& w = *app.workspace;
  if (!w.project) return;
  OutputPanel& panel = *app.output_panel;
  TagRun run = tag_run(options);
  const fs::path& folder = w.project->project_folder;
  start_output(panel, fmt::format("Build Tag Index — {}", doc::lossy_utf8(folder.native())));
  append_output_line(panel, std::move(run.echo), false);
  // Lets the earlier job go before the next one starts; the assignment alone would spawn the new
  // one first.
  panel.job.reset();
  panel.job = spawn_process_job(options.command, std::move(run.args), folder, w.repaint);
  // The file is about to be written again: the index read from it is of no more use.
  forget_symbol_index(w.symbol_load);
}

// Find Symbol checks for a project itself, as it reports a missing one; building is declined
// without a message.
CommandOutcome run_tag_index_command(app::App& app, std::string_view id) {
  if (id == "search.find-symbol") return find_symbol(app);
  if (id != "project.build-tag-index") return CommandOutcome::NotMine;
  if (!app.workspace->project) return CommandOutcome::Declined;
  return build_tag_index(app);
}

void show_symbol_picker(app::App& app, brisa::ui::Ui& ui) {
  // Comes before the check for a picker and before drawing, so that an index that has arrived
  // shows in this same frame.
  take_symbol_load(app);
  WorkspaceState& w = *app.workspace;
  if (!w.symbol_picker) return;
  SymbolPicker& picker = *w.symbol_picker;
  bool open = true;
  std::optional<std::size_t> picked;
  ImGui::SetNextWindowSize(ImVec2(460, 380), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Find Symbol###find-symbol", &open, ImGuiWindowFlags_NoCollapse)) {
    app::describe_floating_window(ui, "Find Symbol");
    if (w.symbol_picker_focus_pending) {
      app::take_keyboard_here(ui);
      w.symbol_picker_focus_pending = false;
    }
    ImGui::SetNextItemWidth(-1);
    // The buffer size counts the terminating null, hence capacity plus one; the resize callback
    // grows the string when typing needs more.
    ImGui::InputTextWithHint("###symbol-query", "Symbol name", picker.query.data(), picker.query.capacity() + 1,
                             ImGuiInputTextFlags_CallbackResize, brisa::ui::grow_string, &picker.query);
    // Follows the field, so that Enter below picks from the matches of the query as it now reads.
    // Until there is an index the matches stay empty, so a pick implies an index.
    if (picker.index) update_symbol_matches(picker);
    const app::WindowKey key = app::window_key();
    if (key == app::WindowKey::enter && !picker.matches.empty()) picked = picker.matches.front();
    // Enter leaves a one-line field: with nothing to pick, the query takes the keyboard back.
    if (key == app::WindowKey::enter && !picked) w.symbol_picker_focus_pending = true;
    if (ImGui::BeginChild("###symbol-matches", ImVec2(0, 0), true)) {
      if (!picker.index) ImGui::TextDisabled("Reading the tag index\u2026");
      else show_symbol_rows(picker, picked);
    }
    // EndChild and End are due whatever their Begin calls returned.
    ImGui::EndChild();
  }
  ImGui::End();
  if (picked) {
    // The entry is taken out before the reset, because `picker` refers into the state that the
    // reset clears.
    const TagEntry symbol = picker.index->tags.entry(*picked);
    w.symbol_picker.reset();
    open_symbol(app, ui, symbol);
  } else if (!open) {
    w.symbol_picker.reset();
    w.symbol_load.pending.reset();  // a read under way is of no more use
    app.focus_countdown = 3;
  }
}

}  // namespace penwright::workspace
