// The review of an imported shortcut list (what will change, what matched nothing and why) and its
// application to a keymap, with the completed report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/command_call.hpp"
#include "brisa-keymap/history.hpp"
#include "brisa-keymap/import_match.hpp"
#include "brisa-keymap/keymap.hpp"

namespace brisa::keymap {

inline constexpr std::size_t kMaxReviewItems = 20000;
inline constexpr std::size_t kMaxImportPathParts = 32;
inline constexpr std::size_t kMaxImportKeys = 64;
inline constexpr std::size_t kMaxImportTextChars = 1024;
inline constexpr std::size_t kMaxSuggestionSources = 200;

// How a context named in the file maps to this program. Default: no scope (the command's own);
// Scope: `scope`; DefaultUnlessOther: as Default unless another key of the item maps to Default,
// then dropped; Ignore: dropped silently.
struct ContextMapping {
  enum Kind : std::uint8_t { Default = 0, Scope = 1, DefaultUnlessOther = 2, Ignore = 3 };
  Kind kind = Default;
  std::string scope;

  friend bool operator==(const ContextMapping&, const ContextMapping&) = default;
};

struct ImportOptions {
  std::vector<std::pair<std::string, ContextMapping>> contexts;  // looked up lower-cased, first wins
  ImportChoiceMap choices;                                       // item key -> the user's pick
  bool replace = false;          // applying starts from the default shortcuts
  bool keep_when_empty = false;  // an item without shortcuts does not clear its command
  bool suggest = false;          // suggest commands for unmatched items
};

// What the reader of a file hands the review.
struct ImportReviewInput {
  std::vector<ImportItem> items;
  std::optional<std::string> file_set_name;
  std::uint64_t reader_cuts = 0;
  ImportOptions options;
};

struct PlannedBinding {
  std::optional<std::uint64_t> line;
  std::string path_text;
  std::optional<std::string> scope;
  Chord chord;
  std::uint64_t item_ordinal = 0;

  friend bool operator==(const PlannedBinding&, const PlannedBinding&) = default;
};

// One command that will be changed; `clear` while no item that matched it carried a key.
struct PlannedChange {
  std::optional<std::uint64_t> line;
  CommandCall call;
  std::string path_text;
  std::vector<PlannedBinding> bindings;  // at most 16
  bool clear = true;

  friend bool operator==(const PlannedChange&, const PlannedChange&) = default;
};

struct MatchedWithoutChangeRow {
  std::optional<std::uint64_t> line;
  CommandCall call;
  std::string label;
  std::string path_text;

  friend bool operator==(const MatchedWithoutChangeRow&, const MatchedWithoutChangeRow&) = default;
};

// Why an item matched nothing; the dialog's texts:
//   NoCommand     "no command has this name"
//   Ambiguous     "more than one command fits"
//   OtherContext  "in a context that is not imported"
//   OtherKind     "only a command of the other kind fits (tool or menu command)"
enum class NotMatchedReason : std::uint8_t { NoCommand = 0, Ambiguous = 1, OtherContext = 2, OtherKind = 3 };

struct NotMatchedRow {
  std::optional<std::uint64_t> line;
  std::string path_text;
  std::string keys_text;
  NotMatchedReason reason = NotMatchedReason::NoCommand;

  friend bool operator==(const NotMatchedRow&, const NotMatchedRow&) = default;
};

struct UnreadableRow {
  std::optional<std::uint64_t> line;
  KeyRead error;  // of the first unreadable key
  std::string path_text;
  std::string keys_text;

  friend bool operator==(const UnreadableRow&, const UnreadableRow&) = default;
};

struct ApproximatedRow {
  std::optional<std::uint64_t> line;
  std::string path_text;
  std::string keys_text;

  friend bool operator==(const ApproximatedRow&, const ApproximatedRow&) = default;
};

struct SuggestionRow {
  std::optional<std::uint64_t> line;
  std::string path_text;
  std::vector<CommandCall> candidates;

  friend bool operator==(const SuggestionRow&, const SuggestionRow&) = default;
};

// The dialog's texts: Taken "taken by {label}" (or "taken by a later entry" without a holder),
// Reserved "reserved by the system", UnknownScope "the scope is unknown".
enum class SkipReason : std::uint8_t { Taken = 0, Reserved = 1, UnknownScope = 2 };

struct SkippedRow {
  std::optional<std::uint64_t> line;
  CommandCall call;
  std::string path_text;
  std::string shortcut_text;
  std::optional<CommandCall> holder;
  SkipReason reason = SkipReason::Taken;

  friend bool operator==(const SkippedRow&, const SkippedRow&) = default;
};

// A binding removed from a command that was not part of the import.
struct TakenRow {
  CommandCall call;
  std::string label;
  std::string shortcut_text;

  friend bool operator==(const TakenRow&, const TakenRow&) = default;
};

// The dialog's texts: NotAdded "the set's shortcuts could not be added", NotRemoved "the shortcuts
// could not be removed".
enum class UnchangedReason : std::uint8_t { NotAdded = 0, NotRemoved = 1 };

struct UnchangedRow {
  CommandCall call;
  std::string label;
  std::vector<std::string> shortcuts;  // the planned bindings as texts; empty for a failed clear
  UnchangedReason reason = UnchangedReason::NotAdded;

  friend bool operator==(const UnchangedRow&, const UnchangedRow&) = default;
};

struct ChangedRow {
  std::optional<std::uint64_t> line;
  CommandCall call;
  std::string label;
  std::string path_text;
  std::vector<std::string> before;
  std::vector<std::string> after;

  friend bool operator==(const ChangedRow&, const ChangedRow&) = default;
};

struct ImportCounts {
  std::uint64_t changed_count = 0;
  std::uint64_t without_shortcut = 0;
  std::uint64_t cut_at_limit = 0;  // saturates

  friend bool operator==(const ImportCounts&, const ImportCounts&) = default;
};

// The review fills the lists from matched_without_change on; applying fills the first four and
// changed_count.
struct ImportReport {
  std::vector<ChangedRow> changed;
  std::vector<TakenRow> taken;
  std::vector<SkippedRow> skipped;
  std::vector<UnchangedRow> unchanged;
  std::vector<MatchedWithoutChangeRow> matched_without_change;
  std::vector<NotMatchedRow> not_matched;
  std::vector<UnreadableRow> unreadable;
  std::vector<ApproximatedRow> approximated;
  std::vector<SuggestionRow> suggestions;
  std::optional<std::string> set_name;
  ImportCounts counts;

  friend bool operator==(const ImportReport&, const ImportReport&) = default;
};

struct ReviewResult {
  std::vector<PlannedChange> planned;  // in the order items first matched each command
  ImportReport report;
  bool replace = false;
  bool keep_when_empty = false;

  friend bool operator==(const ReviewResult&, const ReviewResult&) = default;
};

// The first 1024 characters of the text; a longer text adds one to the counter (saturating).
std::string cap_import_text(std::string_view text, std::uint64_t& cuts);
// The item with the review's limits applied: 32 path parts (the first 31 and the last), 64 keys,
// 1024 characters per text; each cut counted.
ImportItem cap_import_item(const ImportItem& item, std::uint64_t& cuts);
// Each key as its text, or "{context}: {text}" with a context, joined with ", ".
std::string import_keys_text(const std::vector<const ImportKey*>& keys);

// Recomputes the whole review from the input; nothing fails, every limit cuts and counts.
ReviewResult build_import_review(const ImportReviewInput& input, const Keymap& keymap, const ImportOptions& options);

// The planned bindings, or the command's current list when it holds exactly those (in any order).
std::vector<Binding> imported_binding_list(const Keymap& keymap, const CommandCall& call,
                                           const std::vector<PlannedBinding>& planned);
// Writes the planned changes into the keymap, all or nothing per command, and completes the report.
ImportReport apply_review_changes(const ReviewResult& review, Keymap& keymap);
// apply_review_changes as one undoable step of the history.
ImportReport apply_import_review(EditHistory& history, Keymap& keymap, const ReviewResult& review);

}  // namespace brisa::keymap
