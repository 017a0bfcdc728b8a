// The shortcuts table's row list: sections, command rows with their bindings and marks, fixed keys,
// memoised on the query and the keymap's override table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "brisa-keymap/groups.hpp"
#include "brisa-keymap/import_review.hpp"
#include "brisa-keymap/keymap.hpp"
#include "brisa-keymap/overrides.hpp"
#include "brisa-keymap/texts.hpp"

namespace brisa::keymap {

enum class ShortcutFilter : std::uint8_t { All = 0, WithShortcut = 1, Changed = 2, Conflicts = 3 };

// Borrowed for one call.
struct RowQuery {
  std::string_view search;
  const CommandGroup& group;
  const std::set<std::string>& collapsed;
  ShortcutFilter filter = ShortcutFilter::All;
};

struct RowBinding {
  std::string text;
  std::optional<std::string> scope;
  Chord chord;
  bool added = false;  // not among the command's defaults

  friend bool operator==(const RowBinding&, const RowBinding&) = default;
};

struct HeaderRow {
  std::string title;
  bool collapsed = false;

  friend bool operator==(const HeaderRow&, const HeaderRow&) = default;
};

struct FixedKeyRow {
  std::string text;
  std::string detail;
  std::optional<std::string> used_by;

  friend bool operator==(const FixedKeyRow&, const FixedKeyRow&) = default;
};

struct CommandRow {
  std::string id;
  std::string args;  // canonical JSON, empty when none
  std::string key;   // command_text
  std::string label;
  std::vector<std::string> path;
  std::vector<RowBinding> bindings;
  std::uint32_t index = 0;
  bool changed = false;
  bool cycles = false;
  bool conflict = false;

  friend bool operator==(const CommandRow&, const CommandRow&) = default;
};

using ShortcutRow = std::variant<HeaderRow, FixedKeyRow, CommandRow>;

// The rows with the keymap's problems, found once per rebuild.
struct RowSet {
  std::vector<ShortcutRow> rows;
  std::size_t total = 0;         // entries that passed, collapsed ones included
  std::size_t duplicates = 0;    // chords assigned more than once
  std::size_t other_scope = 0;   // chords that also work in another scope
  std::vector<KeymapProblem> saved_problems;
};

struct RowCache {
  bool filled = false;
  CommandGroup group;
  std::string search;
  ShortcutFilter filter = ShortcutFilter::All;
  std::set<std::string> collapsed;
  ChordLayout layout = ChordLayout::Pc;
  std::map<std::string, std::vector<std::string>> overrides;
  RowSet rows;
  std::unordered_set<std::string> conflicted;  // command keys of the chords assigned twice
};

// The rows for the query, rebuilt only when the query, the layout or the override table changed
// since the cached result (the host's texts and the command list are not compared); the keymap's
// problems are found again only when the layout or the override table changed.
const RowSet& build_shortcut_rows(RowCache& cache, const Keymap& keymap, const GroupConfig& groups,
                                  bool sort_by_label, const KeymapTexts& texts, const RowQuery& query);

// One line of the import review sheet or its report: "{heading} · line {n} · {detail}", then the
// summary with its literal part kept as stored; `included` entries take part (and are highlighted).
struct ReviewRow {
  std::optional<std::uint64_t> line;
  std::string heading;
  std::string detail;
  std::string summary;
  std::string note;
  std::string literal;
  bool included = false;

  friend bool operator==(const ReviewRow&, const ReviewRow&) = default;
};

// Each builder appends one row per entry, in order. Will change: "{label}: {chord}", included.
void review_rows_will_change(const std::vector<PlannedChange>& entries, const Keymap& keymap,
                             const KeymapTexts& texts, std::vector<ReviewRow>& out);
void review_rows_kept(const std::vector<MatchedWithoutChangeRow>& entries, const Keymap& keymap,
                      const KeymapTexts& texts, std::vector<ReviewRow>& out);
void review_rows_not_matched(const std::vector<NotMatchedRow>& entries, const KeymapTexts& texts,
                             std::vector<ReviewRow>& out);
void review_rows_unreadable(const std::vector<UnreadableRow>& entries, const KeymapTexts& texts,
                            std::vector<ReviewRow>& out);
void review_rows_approximated(const std::vector<ApproximatedRow>& entries, const KeymapTexts& texts,
                              std::vector<ReviewRow>& out);
void review_rows_suggestions(const std::vector<SuggestionRow>& entries, std::vector<ReviewRow>& out);
void report_rows_skipped(const std::vector<SkippedRow>& entries, const Keymap& keymap, const KeymapTexts& texts,
                         std::vector<ReviewRow>& out);
void report_rows_taken(const std::vector<TakenRow>& entries, const Keymap& keymap, const KeymapTexts& texts,
                       std::vector<ReviewRow>& out);
void report_rows_not_changed(const std::vector<UnchangedRow>& entries, const Keymap& keymap,
                             const KeymapTexts& texts, std::vector<ReviewRow>& out);
struct ImportSection {
  std::string title;  // untranslated English, as the provider's `text` takes it
  std::vector<ReviewRow> rows;
};

// The sections of the import sheet: the review's ("Will change", "Suggestions", "Not matched",
// "Unreadable", "Approximated", "Matched without change") or, with `result`, the report's ("Skipped",
// "Taken from other commands", "Not changed"). Empty sections are kept; the sheet leaves them out.
// `heights` and `measured_width` belong to the sheet's layout of the rows.
struct ImportSheetRows {
  bool result = false;
  std::vector<ImportSection> sections;
  float measured_width = -1;
  std::vector<float> heights;
};
ImportSheetRows build_import_sheet_rows(const ReviewResult& review, const ImportReport* applied, const Keymap& keymap,
                                        const KeymapTexts& texts);
// The review's summary line: the will-change count, then the non-zero counts, joined by " · ".
std::string import_summary_text(const ReviewResult& review, const KeymapTexts& texts);
// The Copy Report text: the heading and the changed count, then each non-empty report section.
std::string import_report_text(const std::string& heading, const std::string& changed, const ImportSheetRows& rows,
                               const KeymapTexts& texts);
// "line {n}", or nothing without a line.
std::optional<std::string> import_line_label(const KeymapTexts& texts, std::optional<std::uint64_t> line);

// The current bindings of each entry's command; empty for a command the keymap does not know.
std::vector<std::vector<Binding>> current_bindings_of_entries(const std::vector<PlannedChange>& entries,
                                                              const Keymap& keymap);

// Whether the full Unicode lower-casing of the text holds the needle; an empty needle always does.
bool lowercase_contains(std::string_view needle, std::string_view text);

}  // namespace brisa::keymap
