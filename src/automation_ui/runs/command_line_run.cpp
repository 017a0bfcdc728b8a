// The command line's "-m" run, and closing the window once a command-line run has ended.
#include <charconv>

#include <fmt/format.h>
#include <platform/fs.hpp>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/runs/macro_start.hpp"
#include "commands/dispatcher_state.hpp"
#include "editor/tab.hpp"
#include "penwright-automation/files.hpp"

namespace penwright::automation_ui {

namespace {

// Turns the "-m" text into a spec, loads the collection it names and starts one of its macros
// through start_macro_run_from. Control comes back only when a run ends, through
// finish_exit_after_run, which saves edited documents and asks the window to close. The two halves
// are linked by exit_after_run in AutomationState: it is set once the run has started and cleared
// when a run of the matching kind ends. Problems before the start are reported and leave it
// untouched.
std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// An optional "+" and decimal digits only, within 32 bits.
std::optional<std::uint32_t> run_count(std::string_view piece) {
  // from_chars accepts no plus sign, so it is removed here: "+5" reads as 5. A minus sign fails
  // for an unsigned value.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // Both checks are needed: "12abc" parses as 12 but stops early, and 4294967296 gives a range
  // error. Either way the piece is no count, and the caller goes on to read it as a name.
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

using app::problem;

bool active_document_has_file(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  return entry && entry->document.path.has_value();
}

}  // namespace

MacroRunSpec parse_macro_run_spec(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  MacroRunSpec spec;
  std::size_t first = 0;
  const auto left = [&] { return pieces.size() - first; };
  // An optional part is taken only while two pieces remain, so the last piece is left for the
  // file: "e" alone is a file called e.
  if (left() >= 2 && (trimmed(pieces[first]) == "e" || trimmed(pieces[first]) == "E")) {
    spec.exit_when_done = true;
    ++first;
  }
  if (left() >= 2) {
    if (auto count = run_count(trimmed(pieces[first]))) {
      spec.count = count;
      ++first;
    }
  }
  if (left() >= 2) {
    // An empty piece still uses up the name's place but leaves the name unset, which later selects
    // the collection's first macro.
    if (const std::string_view name = trimmed(pieces[first]); !name.empty()) spec.name = std::string(name);
    ++first;
  }
  // Commas in the path are put back, and its spaces are kept. "e,3,Tidy,a,b.mac" gives exit, count
  // 3, name Tidy and file "a,b.mac". Without a name the place must stay, as in ",a,b.mac"; plain
  // "a,b.mac" means macro a in b.mac.
  for (std::size_t i = first; i < pieces.size(); ++i) {
    if (i > first) spec.file += ',';
    spec.file += pieces[i];
  }
  return spec;
}

void run_command_line_macro(app::App& app, brisa::ui::Ui& ui, std::string_view text) {
  AutomationState& a = *app.automation;
  const MacroRunSpec spec = parse_macro_run_spec(text);
  auto bytes = platform::read_file(std::filesystem::path(spec.file), automation::max_data_file_bytes);
  if (!bytes) return problem(app, fmt::format("Could not load the macros {}: {}", spec.file, bytes.error().text));
  auto collection = automation::read_macro_collection(*bytes);
  if (!collection)
    return problem(app, fmt::format("Could not load the macros {}: {}", spec.file,
                                    automation::macro_file_error_text(collection.error())));
  // Unsaved working macros stay loaded and marked: the run plays from the file's collection instead.
  const bool keep_working = a.stored.macros_dirty && !a.macros.empty();
  if (!keep_working) {
    a.macros = std::move(*collection);
    a.stored.macro_file = std::filesystem::path(spec.file);
    a.stored.macros_dirty = false;
  }
  // Once the collection has been moved into a.macros it must not be read again, so the choice
  // follows keep_working. The run copies the macros, so this reference need not outlive the call.
  const std::vector<automation::Macro>& played = keep_working ? *collection : a.macros;
  std::optional<std::string> name = spec.name;
  if (!name && !played.empty()) name = played.front().name;
  if (!name) return problem(app, fmt::format("{} has no macros", spec.file));
  if (!spec.count && !active_document_has_file(app))
    return problem(app, "-m without a file to edit needs a run count (-m count,name,path)");
  auto started = start_macro_run_from(app, ui, played, MacroByName{*name}, false, spec.count.value_or(1), 0,
                                      MacroRunKind::Normal);
  if (!started) return problem(app, std::move(started.error()));
  // Set only after a successful start, so a run that could not start leaves the window open with
  // its message.
  if (spec.exit_when_done) a.exit_after_run = ExitAfterRun::AfterMacro;
}

void finish_exit_after_run(app::App& app, ExitAfterRun ended) {
  AutomationState& a = *app.automation;
  if (ended == ExitAfterRun::None || a.exit_after_run != ended) return;
  // Cleared before the saves: a save hook's run that ends later comes through here again, finds
  // None and does nothing.
  a.exit_after_run = ExitAfterRun::None;
  if (ended == ExitAfterRun::AfterMacro) {
    std::vector<std::uint64_t> to_save;
    for (const editor::Tab& tab : *app.tabs) {
      const auto it = app.documents->find(tab.document_id);
      if (it == app.documents->end() || !it->second.document.path || !app::document_is_modified(it->second)) continue;
      // Two tabs may show one document, so each id is kept once. The saves wait until the walk
      // over the tabs is done.
      if (std::ranges::find(to_save, tab.document_id) == to_save.end()) to_save.push_back(tab.document_id);
    }
    for (const std::uint64_t id : to_save) (void)app::save_or_save_as(app, id);
  }
  // The close goes through the window's normal close handling, as File › Exit does.
  if (a.gui_context) app.dispatch->close_requested = true;
}

}  // namespace penwright::automation_ui
