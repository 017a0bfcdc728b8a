// Building the App before the first frame, and the App as the target of a command line.
#include <cstdlib>
#include <functional>
#include <utility>

#include <brisa-atomic-write/atomic_write.hpp>
#include <brisa-keymap/keymap.hpp>
#include <fmt/format.h>
#include <platform/app_dirs.hpp>

#include "app/app_ops.hpp"
#include "app/command_line.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "app/instance_channel.hpp"
#include "app/preview_panel_state.hpp"
#include "app/shown_files.hpp"
#include "automation_ui/automation_state.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "editor/tab.hpp"
#include "encryption/crypt_dialog.hpp"
#include "extras/extras_state.hpp"
#include "files/recovery.hpp"
#include "find/find_in_files.hpp"
#include "find/find_state.hpp"
#include "print/print_dialog.hpp"
#include "remote_ui/remote_state.hpp"
#include "settings/store.hpp"
#include "spelling/spell_check_state.hpp"
#include "textops/textop_state.hpp"
#include "view/theme.hpp"
#include "web_tools/web_tools_state.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::app {

namespace {

// The App as the command line sees it: files are opened and reported, the rest is stored.
class AppCommandLineTarget final : public CommandLineTarget {
 public:
  explicit AppCommandLineTarget(App& app) : app_(app) {}
  void open_path_or_report(const std::string& path, std::optional<FilePosition> position) override {
    app::open_path_or_report(app_, path, position, true);
  }
  void mark_active_read_only() override {
    if (auto target = active_document_view(app_)) {
      target->entry.document.read_only = true;
      target->entry.read_only_guards_decode = false;
    }
  }
  void set_problem_status(const std::string& text) override { set_status(app_, text, StatusKind::Problem); }
  void set_pending_macro_run(std::string value) override { app_.pending_macro_run = std::move(value); }
  void set_pending_script_run(std::string value) override { app_.pending_script_run = std::move(value); }

 private:
  App& app_;
};

settings::OpenedSettings open_settings() {
  const char* dir = std::getenv("PENWRIGHT_CONFIG_DIR");
  const bool memory_only = dir && *dir == '\0';
  return settings::open_settings_store(brisa::settings::settings_store_options(
      memory_only ? brisa::settings::SettingsLocationRequest::InMemory : brisa::settings::SettingsLocationRequest::Automatic));
}

}  // namespace

void apply_command_line_to_app(App& app, const std::vector<std::string>& args) {
  AppCommandLineTarget target(app);
  apply_command_line(target, args);
}

App new_app(const std::vector<std::string>& args, std::optional<platform::Receiver<ArgumentList>> instance_args,
            std::function<void()> request_repaint) {
  platform::migrate_former_config_dir();
  settings::OpenedSettings opened = open_settings();
  // What killed runs left under temporary names, where no later write looks, goes before any write.
  if (const auto& folder = settings::settings_folder(opened.store))
    brisa::atomic_write::keep_temp_records(*folder / "temporaries");
  App app;
  *app.settings = std::move(opened.store);
  *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
  find::apply_search_defaults(*app.find_bar, app.settings->prefs.search);
  app.find_in_files->repaint = request_repaint;
  app.find_bar->repaint = request_repaint;
  app.text_op_dialogs->structure.repaint = request_repaint;
  app.automation->wake_window = request_repaint;
  app.remote->window_repaint = request_repaint;
  app.extras->repaint = request_repaint;
  app.web_tools->repaint = request_repaint;
  app.local_terminal->repaint = request_repaint;
  app.preview_panel->repaint = request_repaint;
  app.crypt_window->repaint = request_repaint;
  app.spell_check->repaint = request_repaint;
  app.print->repaint = request_repaint;
  app.workspace->repaint = request_repaint;
  *app.dialog_queue = AppDialogQueue(brisa::dialogs::RepaintNotifier(std::move(request_repaint)));
  // The toolkit style follows in the window's creator, which holds the GUI context (apply_theme).
  view::set_theme_index(static_cast<std::uint8_t>(app.settings->prefs.appearance.theme));
  *app.instance_args = std::move(instance_args);
  app.last_disk_poll = std::chrono::steady_clock::now();

  if (auto read_only = settings::read_only_notice(*app.settings))
    set_status(app, std::move(*read_only), StatusKind::Problem);
  else if (settings::report_needs_notice(opened.report))
    set_status(app, settings::settings_reset_text(opened.report), StatusKind::Problem);

  const settings::Session& session = app.settings->prefs.session;
  if (session.restore_open_files && args.empty()) {
    const std::vector<std::string> files = session.open_files;
    // Each file is looked up in an index of the tabs, where opening it by path looks at every tab.
    ShownFiles shown = index_shown_files(app);
    app.tabs->reserve(app.tabs->size() + files.size());
    std::optional<std::uint64_t> last;
    // A file gone with its folder is dropped without a word (one whose folder stands opens empty, as
    // by path); one that became a pipe or a device is named.
    for (const std::string& path : files) {
      auto opened = open_unless_shown(app, shown, path, true);
      if (opened && *opened) last = *opened;
      else if (!opened && opened.error() == not_regular_file_text)
        set_status(app, fmt::format("Could not open {}: {}", path, opened.error()), StatusKind::Problem);
    }
    // The tab of the last file that opened, or was already open, is active, as when each opened by path.
    if (last) show_document(app, *last);
  }
  apply_command_line_to_app(app, args);
  // A file still waiting for its read counts: it becomes the first tab a few frames later.
  if (app.tabs->empty() && app.pending_loads.empty()) new_untitled_document(app);
  // The snapshots stay on disk until the prompt is answered, which reads them again.
  if (const auto& folder = settings::settings_folder(*app.settings)) {
    std::vector<std::string> passed_over;
    const std::size_t found =
        files::read_recovery_files(files::recovery_folder(*folder), platform::this_process(), &passed_over).size();
    if (!passed_over.empty())
      set_status(app, fmt::format("Some recovery snapshots could not be read: {}", fmt::join(passed_over, "; ")),
                 StatusKind::Problem);
    if (found > 0) {
      UnsavedWorkFound prompt{found, std::nullopt};
      // A command-line file waiting on its Large File question must not be dropped by this one.
      if (app.pending_modal)
        if (const auto* large = std::get_if<LargeFile>(&*app.pending_modal)) prompt.then_large_file = *large;
      app.pending_modal = std::move(prompt);
    }
  }
  return app;
}

}  // namespace penwright::app
