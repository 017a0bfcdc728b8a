// What each prompt's answer does, and the Go To submission.
#include "app/prompts.hpp"


#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/document_entry.hpp"
#include "app/frame_commands.hpp"
#include "app/editor_focus.hpp"
#include "app/overloaded.hpp"
#include "app/prompt_text.hpp"
#include "app/recovery_wiring.hpp"
#include "editor/tab.hpp"
#include "hex/hex_search.hpp"
#include "hex/hex_view.hpp"

#include <penwright-io/registry.hpp>

namespace penwright::app {
namespace {

// Carries out the answer chosen in a prompt and the submission of the Go To and Hex Insert/Delete
// fields. `answer_pending_modal` empties the prompt slot and then dispatches on the modal's type,
// mapping the button number to an action on the document, the recovery files or the window.
// Documents are looked up by id at that moment, and an id no longer in the map gives null. The two
// field submissions work on the active tab and report failure to their caller, which keeps the
// prompt open.
DocumentEntry* entry_of(App& app, std::uint64_t id) {
  const auto it = app.documents->find(id);
  return it == app.documents->end() ? nullptr : &it->second;
}

// Null when the active index is not below the number of tabs, which covers having none (0 >= 0),
// or when the tab's document is not in the map.
DocumentEntry* active_entry(App& app) {
  if (app.active_tab >= app.tabs->size()) return nullptr;
  return entry_of(app, (*app.tabs)[app.active_tab].document_id);
}

}  // namespace

void answer_pending_modal(App& app, brisa::ui::Ui& ui, WindowFrame& window, const PendingModal& modal,
                          std::size_t choice) {
  // Emptied before the answer runs, because the answer may raise a prompt of its own, which a
  // later reset would wipe out. `modal` must therefore be a copy, not a reference into
  // `app.pending_modal`.
  app.pending_modal.reset();
  std::visit(
      Overloaded{
          [&](const UnsavedChanges& m) {
            // A number other than 1 or 2 counts as Cancel, so the left button's 0 needs no case of
            // its own.
            answer_unsaved_prompt(app, m.document_id,
                                  choice == 1 ? UnsavedAnswer::Save
                                  : choice == 2 ? UnsavedAnswer::DontSave
                                                : UnsavedAnswer::Cancel);
          },
          [&](const RevertToSaved& m) {
            if (choice == 1) reload_document(app, m.document_id);
          },
          [&](const CharactersCannotBeSaved& m) { answer_characters_cannot_be_saved(app, m, choice == 1); },
          [&](const LargeFile& m) {
            answer_large_file(app, m,
                              choice == 1   ? LargeFileAnswer::LargeFileViewer
                              : choice == 2 ? LargeFileAnswer::LoadIntoMemory
                                            : LargeFileAnswer::Cancel);
          },
          [&](const HexInsertDelete&) {},
          [&](const UnsavedMacros&) {
            if (choice == 1) {
              run_frame_command(app, ui, "tools.macro.save-all");
            } else if (choice == 2) {
              // Exit Anyway notes the discard and then asks for the close again; Cancel does
              // neither.
              app.macros_discarded = true;
              window.request_close = true;
            }
          },
          [&](const UnsavedWorkFound& m) {
            // Discard arrives as 0, which passes false and deletes the snapshots.
            restore_recovery(app, choice == 1);
            // Restoring can open files and so raise a prompt. There is one slot, so the waiting
            // Large File prompt goes in only if it is still empty.
            if (m.then_large_file && !app.pending_modal) app.pending_modal = *m.then_large_file;
          },
          [&](const FileChangedOnDisk& m) {
            // The Compare view joins here with the text operations; until then Compare only drops the queue.
            answer_file_changed_on_disk(app, m,
                                        choice == 1   ? ChangedOnDiskAnswer::Overwrite
                                        : choice == 2 ? ChangedOnDiskAnswer::ReloadFromDisk
                                        : choice == 3 ? ChangedOnDiskAnswer::Compare
                                                      : ChangedOnDiskAnswer::Cancel);
          },
          [&](const CharactersWouldBeLost& m) {
            if (choice != 1) return;
            // If the document has gone from the map, nothing is changed.
            if (DocumentEntry* e = entry_of(app, m.document_id)) {
              // The document keeps a view into the encoding table, which lives for the whole run.
              if (const auto* enc = penwright::io::find_encoding(m.encoding_name)) e->document.encoding = enc->name;
              e->document.bom = false;
              // Changing the encoding edits no text, so the modified state is set by hand.
              e->document.forced_modified = true;
              e->document.replacement_allowed = true;
            }
          },
      },
      modal);
}

// The returned text goes into the prompt's error line, and nullopt lets the prompt close. `count`
// comes already limited by `parse_hex_count`; a mode other than Delete inserts.
std::optional<std::string> apply_hex_insert_delete(App& app, HexEditMode mode, std::uint64_t count) {
  DocumentEntry* e = active_entry(app);
  if (e == nullptr || !e->hex_view) return "No hex view is active";
  const auto done = hex::hex_insert_delete(*e->hex_view, count, mode == HexEditMode::Delete);
  if (!done) return done.error();
  return std::nullopt;
}

// The active tab decides how the text is read: as a byte offset when it has a hex view, otherwise
// as line and column. Text that does not parse returns before the reset, so the prompt keeps it
// for correction.
bool submit_goto(App& app, brisa::ui::Ui& ui, const std::string& text) {
  if (DocumentEntry* e = active_entry(app); e != nullptr && e->hex_view) {
    const auto offset = hex::parse_offset(text);
    if (!offset) return false;
    app.goto_prompt.reset();
    hex::hex_go_to_offset(*e->hex_view, *offset);
    return true;
  }
  const auto target = parse_goto_line(text);
  if (!target) return false;
  app.goto_prompt.reset();
  go_to_line_column(app, target->first, target->second);
  focus_active_editor(app, ui);
  return true;
}

}  // namespace penwright::app
