// The App's shared operations: the active document and editor, tabs, navigation history, status
// messages, opening, saving and reload. Every feature works on the App through these.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/pending_modal.hpp"
#include "app/status.hpp"

namespace penwright::doc {
struct Document;
}
namespace penwright::editor {
struct EditorView;
}

namespace penwright::app {

// ---- the App itself
// Builds the App before the first frame: settings, catalog, keymap, theme, session, command line,
// the untitled document, recovery snapshots. Never fails; problems end as status messages or prompts.
// `request_repaint` may be called from any thread (the dialog workers call it as they end).
App new_app(const std::vector<std::string>& args, std::optional<platform::Receiver<ArgumentList>> instance_args,
            std::function<void()> request_repaint = {});
// Applies a command line (the start's, or one handed over by a second instance) to the window.
void apply_command_line_to_app(App& app, const std::vector<std::string>& args);

// ---- active document and tabs
const DocumentEntry* active_document(const App& app);
struct DocumentView {
  DocumentEntry& entry;
  editor::EditorView& view;
};
std::optional<DocumentView> active_document_view(App& app);
std::size_t add_document_tab(App& app, doc::Document document);
std::size_t new_untitled_document(App& app);
bool document_is_modified(const DocumentEntry& entry);
void push_navigation_history(App& app);
// Replaces any close queue with one holding `ids` in this order, not paused; the frame works it off.
void queue_documents_for_close(App& app, std::vector<std::uint64_t> ids, bool exit_when_done);

// ---- status messages (4 s for information, 8 s for problems)
void set_status(App& app, std::string text, StatusKind kind);
inline void problem(App& app, std::string text) { set_status(app, std::move(text), StatusKind::Problem); }
inline void information(App& app, std::string text) { set_status(app, std::move(text), StatusKind::Information); }
// "Copied 1 character" / "Copied {} characters".
std::string copied_text_status(std::string_view text);

// ---- opening
// The error of open_path for a pipe, a device or a socket, which it neither waits on nor reads.
inline constexpr std::string_view not_regular_file_text = "It is not a regular file";
std::expected<void, std::string> open_path(App& app, const std::filesystem::path& path,
                                           std::optional<LineColumn> position, bool load_fully);
// open_path for a path already normalised (files::normalize_path) that the caller knows no tab
// shows: the search of every tab is left out, which a caller opening many files does once for all.
std::expected<void, std::string> open_unshown_path(App& app, const std::filesystem::path& normal,
                                                   std::optional<LineColumn> position, bool load_fully);
// Reads the first pending load once a frame has shown its status; called at the start of a frame.
void run_pending_load(App& app);
// Whether a file asked for is still on its way: waiting to be read, or on the Large File question
// (also one kept behind the Unsaved Work Found question).
bool files_on_their_way(const App& app);
void open_path_or_report(App& app, const std::string& path, std::optional<LineColumn> position, bool report);
std::expected<void, std::string> open_large_file(App& app, const std::filesystem::path& path);
// Follows a decode of the entry's file: a lossy one makes the document read-only, a clean one lifts
// a read-only flag that only an earlier decode set.
void follow_decode_read_only(DocumentEntry& entry, bool lossy);
void show_open_dialog(App& app);
void go_to_line_column(App& app, std::uint64_t line, std::uint64_t column);
// The active pane's caret put at the document character `caret`, scrolled as go_to_line_column does.
void go_to_char(App& app, std::uint64_t caret);
// The Open dialog's answer: the chosen files in order, none when it was cancelled.
void apply_open_dialog_answer(App& app, const std::vector<std::filesystem::path>& chosen);
// The Large File prompt's answers; Cancel opens nothing.
enum class LargeFileAnswer : std::uint8_t { LoadIntoMemory, LargeFileViewer, Cancel };
void answer_large_file(App& app, const LargeFile& prompt, LargeFileAnswer answer);

// ---- saving
bool save_document(App& app, std::uint64_t document_id, const std::filesystem::path& target, bool replace);
bool save_or_save_as(App& app, std::uint64_t document_id);
// A save the document's save hook put off is carried out when the hook's run ends: it is neither
// saved nor failed yet.
enum class SaveResult : std::uint8_t { Saved, NotSaved, Deferred };
SaveResult save_or_defer(App& app, std::uint64_t document_id);
void save_document_as(App& app, std::uint64_t document_id, bool continue_closing);
void save_all_documents(App& app);
// The Save As dialog's answer: the chosen path, none when it was cancelled or failed.
void apply_save_as_answer(App& app, std::uint64_t document_id, bool continue_closing,
                          const std::optional<std::filesystem::path>& chosen);
// Characters Cannot Be Saved: true for "Save With Replacement"; any other answer drops the close queue.
void answer_characters_cannot_be_saved(App& app, const CharactersCannotBeSaved& prompt, bool save_with_replacement);
// File Changed on Disk (save form). Compare and Cancel drop the close queue; the caller shows the comparison.
enum class ChangedOnDiskAnswer : std::uint8_t { Overwrite, ReloadFromDisk, Compare, Cancel };
void answer_file_changed_on_disk(App& app, const FileChangedOnDisk& prompt, ChangedOnDiskAnswer answer);

// ---- reload and external changes
void poll_external_changes(App& app);
bool reload_document(App& app, std::uint64_t document_id);
void refresh_disk_state(App& app, std::uint64_t document_id, bool reload);

}  // namespace penwright::app
