// The App's side of the native dialog broker.
#include "app/dialog_wiring.hpp"

#include <optional>
#include <type_traits>
#include <variant>

#include <brisa-dialogs/file_dialog.hpp>
#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/editor_focus.hpp"
#include "automation_ui/commands/macro_file_picks.hpp"
#include "find/find_in_files.hpp"
#include "print/save_as_pdf.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "textops/compare_commands.hpp"
#include "workspace/open_close.hpp"

namespace penwright::app {
namespace {

namespace dialogs = brisa::dialogs;

// Hands the outcome of each finished native dialog to the feature that asked for it.
// drain_dialog_answers polls the queue, reports a failure in the status line, and uses the type of
// the purpose tag to pick one of the answer functions. Those differ when no path was chosen: some
// leave the app as it was, others pass the empty choice on so that the feature learns the dialog
// has ended. Once an answer is applied the keyboard may go back to the editor, and
// pump_dialog_requests is the separate step that lets the queue start another dialog.
void answer_open_files(App& app, const dialogs::DialogOutcome& outcome) {
  if (const auto* chosen = std::get_if<dialogs::Paths>(&outcome)) apply_open_dialog_answer(app, chosen->paths);
}

void answer_save_as(App& app, const SaveDocumentAs& purpose, const dialogs::DialogOutcome& outcome) {
  std::optional<std::filesystem::path> chosen;
  if (const auto* paths = std::get_if<dialogs::Paths>(&outcome); paths && !paths->paths.empty())
    chosen = paths->paths.front();
  // Called even when nothing was chosen: with continue_closing set, the close queue is waiting for
  // this answer and has to hear of a cancelled dialog too.
  apply_save_as_answer(app, purpose.document_id, purpose.continue_closing, chosen);
}

void answer_search_folder(App& app, const dialogs::DialogOutcome& outcome) {
  // Without a chosen folder the text already in the window stays.
  if (const auto* paths = std::get_if<dialogs::Paths>(&outcome); paths && !paths->paths.empty())
    app.find_in_files->folder_text = paths->paths.front().string();
}

void answer_compare_file(App& app, const CompareFile& purpose, const dialogs::DialogOutcome& outcome) {
  if (const auto* paths = std::get_if<dialogs::Paths>(&outcome); paths && !paths->paths.empty())
    textops::load_compare_side(app, purpose.right, paths->paths.front());
}

// A failed dialog counts as no answer; its failure is reported already.
void answer_macro_file(App& app, const MacroFile& purpose, const dialogs::DialogOutcome& outcome) {
  const auto* paths = std::get_if<dialogs::Paths>(&outcome);
  // A cancelled or failed dialog arrives as an empty list, so the call is made for each outcome.
  automation_ui::apply_macro_file_pick(app, purpose.kind, paths ? paths->paths : std::vector<std::filesystem::path>{});
}

void answer_workspace_pick(App& app, WorkspacePick purpose, const dialogs::DialogOutcome& outcome) {
  const auto* paths = std::get_if<dialogs::Paths>(&outcome);
  workspace::apply_workspace_file_picks(app, purpose, paths ? paths->paths : std::vector<std::filesystem::path>{});
}

void answer_remote_pick(App& app, RemotePick purpose, const dialogs::DialogOutcome& outcome) {
  // Unlike the macro and workspace picks, a dialog that ends without paths makes no call here.
  if (const auto* paths = std::get_if<dialogs::Paths>(&outcome)) remote_ui::apply_remote_dialog_result(app, purpose, paths->paths);
}

void answer_save_as_pdf(App& app, const SaveAsPdf& purpose, const dialogs::DialogOutcome& outcome) {
  // The document, selection flag and range come from the purpose, so switching tabs while the
  // dialog is open does not change what is saved.
  if (const auto* paths = std::get_if<dialogs::Paths>(&outcome); paths && !paths->paths.empty())
    print::save_as_pdf(app, purpose.document_id, paths->paths.front(), purpose.selection_only, purpose.range);
}

}  // namespace

bool native_dialog_running(const App& app) { return app.dialog_queue->dialog_running(); }

void drain_dialog_answers(App& app, brisa::ui::Ui& ui) {
  app.dialog_queue->poll_dialog_answer();
  for (const dialogs::FinishedDialog<FileDialogPurpose>& finished : app.dialog_queue->take_finished()) {
    // Reported once here for each kind of purpose; the visit below still runs, so a waiting
    // feature gets its empty answer.
    if (const auto* failed = std::get_if<dialogs::Failed>(&finished.outcome))
      set_status(app, fmt::format("The file dialog is unavailable: {}", failed->message), StatusKind::Problem);
    // The lambda is instantiated for each type of the variant, and if constexpr drops the calls
    // that do not fit that type. A purpose added to the variant needs its own line here: without
    // one the code still compiles and the answer is lost.
    std::visit(
        [&](const auto& purpose) {
          using Purpose = std::decay_t<decltype(purpose)>;
          if constexpr (std::is_same_v<Purpose, OpenFiles>) answer_open_files(app, finished.outcome);
          if constexpr (std::is_same_v<Purpose, SaveDocumentAs>) answer_save_as(app, purpose, finished.outcome);
          if constexpr (std::is_same_v<Purpose, FindInFilesFolder>) answer_search_folder(app, finished.outcome);
          if constexpr (std::is_same_v<Purpose, CompareFile>) answer_compare_file(app, purpose, finished.outcome);
          if constexpr (std::is_same_v<Purpose, WorkspacePick>) answer_workspace_pick(app, purpose, finished.outcome);
          if constexpr (std::is_same_v<Purpose, RemotePick>) answer_remote_pick(app, purpose, finished.outcome);
          if constexpr (std::is_same_v<Purpose, MacroFile>) answer_macro_file(app, purpose, finished.outcome);
          if constexpr (std::is_same_v<Purpose, SaveAsPdf>) answer_save_as_pdf(app, purpose, finished.outcome);
        },
        finished.tag);
    // Answering a file dialog gives the keyboard back where it was: to the window that asked it while
    // that is open, else to the editor.
    const auto* remote_pick = std::get_if<RemotePick>(&finished.tag);
    // The answer is already applied at this point; the continue skips only the focus change for
    // this dialog.
    if (floating_window_kept_focus(ui) || (remote_pick && remote_ui::remote_pick_keeps_keyboard(app, *remote_pick)))
      continue;
    focus_active_editor(app, ui);
  }
}

// parent_window is dereferenced unchecked, so it has to be set before this call.
void pump_dialog_requests(App& app) { app.dialog_queue->pump_dialog_requests(*app.parent_window); }

}  // namespace penwright::app
