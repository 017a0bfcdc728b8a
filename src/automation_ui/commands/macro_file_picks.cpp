// Macro collection dialogs and the answers of every automation file pick.
#include "automation_ui/commands/macro_file_picks.hpp"

#include <algorithm>

#include <brisa-atomic-write/atomic_write.hpp>
#include <fmt/format.h>
#include <platform/fs.hpp>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/store.hpp"
#include "penwright-automation/files.hpp"
#include "penwright-automation/templates.hpp"

namespace penwright::automation_ui {

namespace {

namespace dialogs = brisa::dialogs;
using automation::template_path_text;

using app::information;
using app::problem;

// The label of a registered script: the file name without its last extension; a leading dot alone
// is no extension, and ".." stays as it is.
std::string script_label(const std::filesystem::path& path) {
  // Builds the file dialogs for macro collections and carries out the answers. A request travels
  // with its FilePickKind, and apply_macro_file_pick uses the kind that comes back to choose one
  // of the helpers. Those that take in a collection read and parse the file before they touch the
  // state, so a bad file leaves everything as it was. Changes to the collection then rewrite the
  // working copy, and changes to the settings rewrite the store.
  const std::filesystem::path name = path.filename();
  if (name.empty()) return {};
  return template_path_text(name.stem());
}

// Replaces the whole collection and makes `path` its file, so the dirty flag is cleared.
// `last_macro` is left alone even if it names a macro that is gone; default_macro_name checks for
// that.
void load_macros(app::App& app, const std::filesystem::path& path) {
  const std::string shown = template_path_text(path);
  auto macros = read_macro_collection_file(path);
  if (!macros) return problem(app, fmt::format("Could not load {}: {}", shown, macros.error()));
  AutomationState& a = *app.automation;
  a.macros = std::move(*macros);
  a.stored.macro_file = path;
  a.stored.macros_dirty = false;
  (void)save_macro_working_copy(app);
  information(app, fmt::format("Loaded {} macros from {}", a.macros.size(), shown));
}

// Unlike loading, this keeps `macro_file` and marks the collection dirty, because the merged
// macros no longer match a file on disk.
void append_macros(app::App& app, const std::filesystem::path& path) {
  auto macros = read_macro_collection_file(path);
  if (!macros) return problem(app, fmt::format("Could not load {}: {}", template_path_text(path), macros.error()));
  // Counted before the vector is moved from on the next line.
  const std::size_t count = macros->size();
  // Gives pairs of old and new names for macros that were renamed on the way in; they are listed
  // in the message so the user can find them.
  const auto renames = automation::append_macros(app.automation->macros, std::move(*macros));
  app.automation->stored.macros_dirty = true;
  (void)save_macro_working_copy(app);
  std::string suffix;
  if (!renames.empty()) {
    std::vector<std::string> parts;
    for (const auto& [from, to] : renames) parts.push_back(fmt::format("{} → {}", from, to));
    suffix = fmt::format("; renamed {}", fmt::join(parts, ", "));
  }
  information(app, fmt::format("Added {} macros{}", count, suffix));
}

void save_all_macros(app::App& app, const std::filesystem::path& path) {
  AutomationState& a = *app.automation;
  const std::string shown = template_path_text(path);
  // The state changes only after the write succeeded. On failure the macros stay dirty and the
  // earlier `macro_file` is kept.
  if (auto written = brisa::atomic_write::atomic_write(path, automation::write_macro_collection(a.macros)); !written)
    return problem(app, fmt::format("Could not save {}: {}", shown, written.error().text));
  a.stored.macro_file = path;
  a.stored.macros_dirty = false;
  (void)save_macro_working_copy(app);
  information(app, fmt::format("Saved {} macros to {}", a.macros.size(), shown));
}

void set_auto_load(app::App& app, const std::filesystem::path& path) {
  const std::string shown = template_path_text(path);
  // The file is parsed only to prove that it is a macro collection. The macros read here are
  // dropped, and the loaded collection does not change.
  if (auto macros = read_macro_collection_file(path); !macros)
    return problem(app, fmt::format("{} is not a macro collection: {}", shown, macros.error()));
  app.automation->stored.auto_load = path;
  (void)save_automation_store(app);
  information(app, fmt::format("{} loads at startup", shown));
}

void add_script(app::App& app, const std::filesystem::path& path) {
  AutomationState& a = *app.automation;
  auto& scripts = a.stored.scripts.scripts;
  // The path goes through the same text form as the stored entries before it is compared, so
  // picking a registered script again finds its entry instead of adding a second one.
  const std::filesystem::path shown = template_path_text(path);
  auto found = std::ranges::find(scripts, shown, &automation::ScriptEntry::path);
  if (found == scripts.end()) {
    scripts.push_back({shown, script_label(path), std::nullopt});
    // push_back may reallocate and invalidate iterators, so `found` is set again to the new last
    // entry.
    found = scripts.end() - 1;
  }
  // Runs for new and known scripts alike: picking a registered script just selects its row if the
  // window is open.
  if (a.scripts_window) a.scripts_window->selected = static_cast<std::size_t>(found - scripts.begin());
  (void)save_automation_store(app);
}

// The answer may arrive after the window was closed or its list has shrunk, so window, selection
// and index are all checked. Only the dialog's copy of the tool is changed; nothing is stored
// here.
void set_tool_path(app::App& app, FilePickKind kind, const std::filesystem::path& path) {
  auto& window = app.automation->tool_config_window;
  if (!window || !window->selected || *window->selected >= window->tools.size()) return;
  automation::ToolSpec& tool = window->tools[*window->selected];
  (kind == FilePickKind::ToolProgram ? tool.command : tool.working_dir) = template_path_text(path);
}

}  // namespace

void request_macro_file_dialog(app::App& app, FilePickKind kind) {
  // Indexed by the kind's number minus one, so the order must follow the enumerators.
  static constexpr std::string_view titles[] = {"Load Macros", "Load and Append Macros", "Save All Macros",
                                                "Macro Collection to Load at Startup"};
  const auto number = static_cast<std::size_t>(kind);
  // Kinds outside 1 to 4 have no title here, and the check keeps the index below within the array.
  if (number < 1 || number > 4) return;
  const bool save = kind == FilePickKind::SaveAllMacros;
  dialogs::FileDialog dialog(save ? dialogs::FileDialogKind::SaveFile : dialogs::FileDialogKind::OpenFile);
  dialog.set_title(std::string(titles[number - 1])).filter("Macro collections", {"json"});
  const auto& macro_file = app.automation->stored.macro_file;
  // A bare file name has no parent path; the dialog's starting folder is then left unset.
  if (macro_file && macro_file->has_parent_path()) dialog.set_folder(macro_file->parent_path());
  if (save) dialog.set_file_name(macro_file ? macro_file->filename().string() : std::string("macros.json"));
  // The kind goes along with the request because the answer alone does not tell what the paths are
  // for.
  app.dialog_queue->request_dialog(std::move(dialog), app::MacroFile{kind});
}

void apply_macro_file_pick(app::App& app, FilePickKind kind, const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return;
  const std::filesystem::path& path = paths.front();
  // Loads the automation files before a helper changes the state, so the pick is applied on top of
  // them.
  load_automation_files(app);
  switch (kind) {
    case FilePickKind::LoadMacros: return load_macros(app, path);
    case FilePickKind::AppendMacros: return append_macros(app, path);
    case FilePickKind::SaveAllMacros: return save_all_macros(app, path);
    case FilePickKind::AutoLoadMacros: return set_auto_load(app, path);
    case FilePickKind::AddScript: return add_script(app, path);
    case FilePickKind::ToolProgram:
    case FilePickKind::ToolWorkingFolder: return set_tool_path(app, kind, path);
  }
}

std::expected<std::vector<automation::Macro>, std::string> read_macro_collection_file(const std::filesystem::path& path) {
  // The size limit applies before parsing. Read errors and parse errors both become plain text, so
  // callers need only one failure path.
  auto bytes = platform::read_file(path, automation::max_data_file_bytes);
  if (!bytes) return std::unexpected(bytes.error().text);
  auto macros = automation::read_macro_collection(*bytes);
  if (!macros) return std::unexpected(automation::macro_file_error_text(macros.error()));
  return std::move(*macros);
}

}  // namespace penwright::automation_ui
