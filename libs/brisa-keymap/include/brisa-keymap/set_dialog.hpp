// The shortcuts dialog's share of set handling: its record (message, prompt, host request, change
// notice, undo history) and the context every set action receives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "brisa-keymap/command_call.hpp"
#include "brisa-keymap/dialog_rows.hpp"
#include "brisa-keymap/history.hpp"
#include "brisa-keymap/import_review.hpp"
#include "brisa-keymap/keymap.hpp"
#include "brisa-keymap/sets.hpp"
#include "brisa-keymap/texts.hpp"

namespace brisa::keymap {

// A file format of the host's own, offered for import (by name) or export (by label).
struct HostFormat {
  std::string name;
  std::string label;

  friend bool operator==(const HostFormat&, const HostFormat&) = default;
};

struct SetDialogOptions {
  std::string title = "Keyboard Shortcuts";
  std::string custom_set_name = "Custom";
  std::vector<HostFormat> import_formats;
  std::vector<HostFormat> export_formats;
  bool allow_sets_menu = true;
  bool show_summarize = true;
};

// What the dialog hands every set action for one frame. The two callbacks are the dialog's
// follow-ups: drop its transient editing state (pending edit, key capture, conflict question), and
// commit_pending_edit after a change of the working overrides. Either may be empty.
struct ShortcutsContext {
  Keymap& keymap;
  const KeymapTexts& texts;
  SetDialogOptions options{};
  SetStore* store = nullptr;
  Builtins builtins{};
  std::function<void()> drop_editing_state{};
  std::function<void()> commit_pending_edit{};
};

struct SetAction {
  enum Kind : std::uint8_t { Switch, New, Import };
  Kind kind = Switch;
  std::string name;                 // Switch: the set; New: the name as typed
  std::optional<std::string> base;  // New: the set to copy; none = the working overrides

  friend bool operator==(const SetAction&, const SetAction&) = default;
};

// The question waiting for an answer: 0 the first button, 1 "Don't Save", anything else "Cancel".
struct SetPrompt {
  enum Kind : std::uint8_t { ResetAll, DeleteSet, SaveChanges };
  Kind kind = ResetAll;
  std::string set;                  // DeleteSet, SaveChanges
  std::optional<SetAction> action;  // SaveChanges

  friend bool operator==(const SetPrompt&, const SetPrompt&) = default;
};

// The prompt's question, filled.
std::string set_prompt_text(const SetPrompt& prompt, const KeymapTexts& texts);
// The prompt's buttons in answer order.
std::vector<std::string> set_prompt_buttons(const SetPrompt& prompt, const KeymapTexts& texts);

// Requests to the host; they carry copies, so the host may act on them later.
struct OpenSetFile {
  std::vector<std::string> formats;  // "brisa-keymap", then the host's import formats
};
struct SaveSetFile {
  std::string name;
  std::string text;
};
struct ExportSetSnapshot {
  std::string name;
  HostFormat format;
  Keymap keymap;
};
struct Summary {
  std::string heading;
  std::string html;
  std::string plain_text;
};
struct ImportChoices {
  std::map<std::string, CommandCall> choices;
};
using SetRequest = std::variant<OpenSetFile, SaveSetFile, ExportSetSnapshot, Summary, ImportChoices>;

// An open import review: the reader's input with the options and choices, the computed review, and
// the set-name field. Confirming fills `imported_as` and `applied`, which the review then shows.
struct ImportReviewState {
  ImportReviewInput input;
  ReviewResult result;
  std::string name_field;
  std::optional<std::string> imported_as;
  std::optional<ImportReport> applied;
  // The sheet's rows, built once for the review or its result; dropped when the review changes.
  std::optional<ImportSheetRows> rows;
};

// The dialog's message line. `go_to` is offered as "Go to Conflict", `offers_undo` as "Undo".
struct DialogMessage {
  std::string text;
  std::optional<CommandCall> go_to;
  std::optional<std::string> chord_text;
  bool is_warning = false;
  bool offers_undo = false;

  static DialogMessage warning(std::string text) { return {std::move(text), {}, {}, true, false}; }
  friend bool operator==(const DialogMessage&, const DialogMessage&) = default;
};

// The set part of the dialog's state. A new request replaces one the host has not taken; the
// history is absent until a change needs it.
struct SetDialogState {
  std::optional<DialogMessage> message;
  std::optional<SetPrompt> prompt;
  std::optional<SetRequest> request;
  bool changed = false;
  std::optional<EditHistory> history;
  std::optional<ImportReviewState> review;
};

}  // namespace brisa::keymap
