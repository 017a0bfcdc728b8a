// The rows of the import review sheet and of its report, one per entry.
#include <utility>

#include "brisa-keymap/dialog_rows.hpp"
#include "brisa-keymap/dialog_texts.hpp"
#include "brisa-keymap/template.hpp"

namespace brisa::keymap {
namespace {

// Turns an import review, or the report of an applied import, into display rows and plain text.
// build_import_sheet_rows chooses between the two, opens the sections in their fixed order and has
// one function per section append its rows. Those functions add to the vector they are given and
// keep the order of the entries. The finished sheet can then go to import_report_text, while
// import_summary_text condenses the review into one line of counts.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? ", " : "") + parts[i];
  return out;
}

// Gives the common shape to the rows of the review and the report. The rows of planned changes set
// literal and included afterwards; the other rows keep the values given here.
ReviewRow entry_row(std::optional<std::uint64_t> line, std::string heading, std::string detail, std::string summary) {
  return ReviewRow{line, std::move(heading), std::move(detail), std::move(summary), {}, {}, false};
}

}  // namespace

// Adds one row per entry without skipping any, so a row's position matches that of its entry and
// of the list from current_bindings_of_entries.
void review_rows_will_change(const std::vector<PlannedChange>& entries, const Keymap& keymap,
                             const KeymapTexts& texts, std::vector<ReviewRow>& out) {
  for (const PlannedChange& entry : entries) {
    const auto index = find_command(keymap, entry.call);
    // Views the scope inside the keymap without copying it, and stays empty when the command is
    // not found.
    const std::optional<std::string_view> own =
        index ? std::optional<std::string_view>(keymap.specs[*index].scope) : std::nullopt;
    std::vector<std::string> shortcuts;
    for (const PlannedBinding& b : entry.bindings)
      shortcuts.push_back(binding_display_text(texts, keymap.layout, Binding{b.scope, b.chord}, own));
    // A planned change may leave the command without shortcuts, and the row then says so instead
    // of ending after the colon.
    const std::string chords = shortcuts.empty() ? texts.text("None") : joined(shortcuts);
    const std::string label = keymap_command_label(texts, keymap, entry.call);
    ReviewRow row = entry_row(entry.line, entry.path_text, {},
                              fill_template(texts.text("{label}: {chord}"), {{"label", label}, {"chord", chords}}));
    // The shortcuts are also stored apart from the sentence, so they can be used without taking
    // the translated text to pieces.
    row.literal = chords;
    row.included = true;
    out.push_back(std::move(row));
  }
}

void review_rows_kept(const std::vector<MatchedWithoutChangeRow>& entries, const Keymap& keymap,
                      const KeymapTexts& texts, std::vector<ReviewRow>& out) {
  for (const MatchedWithoutChangeRow& entry : entries) {
    const std::string label = keymap_command_label(texts, keymap, entry.call);
    out.push_back(entry_row(
        entry.line, entry.path_text, {},
        fill_template(texts.text("{label} keeps its shortcuts (matched by a panel menu name)"), {{"label", label}})));
  }
}

void review_rows_not_matched(const std::vector<NotMatchedRow>& entries, const KeymapTexts& texts,
                             std::vector<ReviewRow>& out) {
  for (const NotMatchedRow& entry : entries)
    out.push_back(entry_row(entry.line, entry.path_text, entry.keys_text, unmatched_reason_text(texts, entry.reason)));
}

void review_rows_unreadable(const std::vector<UnreadableRow>& entries, const KeymapTexts& texts,
                            std::vector<ReviewRow>& out) {
  for (const UnreadableRow& entry : entries)
    out.push_back(entry_row(entry.line, entry.path_text, entry.keys_text, unreadable_reason_text(texts, entry.error)));
}

void review_rows_approximated(const std::vector<ApproximatedRow>& entries, const KeymapTexts& texts,
                              std::vector<ReviewRow>& out) {
  for (const ApproximatedRow& entry : entries)
    out.push_back(
        entry_row(entry.line, entry.path_text, entry.keys_text, texts.text("numeric keypad key read as main key")));
}

// Suggestions carry just the line and the path text, so this needs neither the keymap nor the
// texts.
void review_rows_suggestions(const std::vector<SuggestionRow>& entries, std::vector<ReviewRow>& out) {
  for (const SuggestionRow& entry : entries) out.push_back(entry_row(entry.line, entry.path_text, {}, {}));
}

void report_rows_skipped(const std::vector<SkippedRow>& entries, const Keymap& keymap, const KeymapTexts& texts,
                         std::vector<ReviewRow>& out) {
  for (const SkippedRow& entry : entries)
    out.push_back(entry_row(entry.line, entry.path_text, entry.shortcut_text,
                            skipped_reason_text(texts, keymap, entry.reason, entry.holder)));
}

void report_rows_taken(const std::vector<TakenRow>& entries, const Keymap& keymap, const KeymapTexts& texts,
                       std::vector<ReviewRow>& out) {
  // These rows come from commands of the keymap and not from the imported file, so they have no
  // line number and the command's label is the heading.
  for (const TakenRow& entry : entries)
    out.push_back(entry_row(std::nullopt, keymap_command_label(texts, keymap, entry.call), entry.shortcut_text, {}));
}

void report_rows_not_changed(const std::vector<UnchangedRow>& entries, const Keymap& keymap,
                             const KeymapTexts& texts, std::vector<ReviewRow>& out) {
  for (const UnchangedRow& entry : entries)
    out.push_back(entry_row(std::nullopt, keymap_command_label(texts, keymap, entry.call), joined(entry.shortcuts),
                            not_changed_reason_text(texts, entry.reason == UnchangedReason::NotRemoved)));
}

// The result has the same length and order as entries. It reads the keymap as it is at the time of
// the call, so it has to be taken before the import is applied if the old shortcuts are wanted.
std::vector<std::vector<Binding>> current_bindings_of_entries(const std::vector<PlannedChange>& entries,
                                                              const Keymap& keymap) {
  std::vector<std::vector<Binding>> out;
  out.reserve(entries.size());
  for (const PlannedChange& entry : entries) out.push_back(effective_bindings(keymap, entry.call));
  return out;
}

// With a report of an applied import, the sheet shows its outcome; with a null pointer it shows
// the review. Sections are added even when they have no rows.
ImportSheetRows build_import_sheet_rows(const ReviewResult& review, const ImportReport* applied, const Keymap& keymap,
                                        const KeymapTexts& texts) {
  ImportSheetRows sheet;
  // The returned reference lasts until the next section is added, since push_back may move the
  // earlier ones. Each call below is done with its rows before the next section opens.
  const auto section = [&](std::string title) -> std::vector<ReviewRow>& {
    sheet.sections.push_back({std::move(title), {}});
    return sheet.sections.back().rows;
  };
  if (applied != nullptr) {
    sheet.result = true;
    report_rows_skipped(applied->skipped, keymap, texts, section("Skipped"));
    report_rows_taken(applied->taken, keymap, texts, section("Taken from other commands"));
    report_rows_not_changed(applied->unchanged, keymap, texts, section("Not changed"));
    return sheet;
  }
  const ImportReport& report = review.report;
  review_rows_will_change(review.planned, keymap, texts, section("Will change"));
  review_rows_suggestions(report.suggestions, section("Suggestions"));
  review_rows_not_matched(report.not_matched, texts, section("Not matched"));
  review_rows_unreadable(report.unreadable, texts, section("Unreadable"));
  review_rows_approximated(report.approximated, texts, section("Approximated"));
  review_rows_kept(report.matched_without_change, keymap, texts, section("Matched without change"));
  return sheet;
}

std::string import_summary_text(const ReviewResult& review, const KeymapTexts& texts) {
  const ImportReport& report = review.report;
  // The count of changes is always shown, even at zero, while the others appear only when they are
  // not. With 3 planned, 2 unreadable and the rest zero, the English text is "3 commands will
  // change · 2 items could not be read".
  std::string out = texts.plural(review.planned.size(), "{n} command will change", "{n} commands will change");
  const auto add = [&](std::uint64_t n, std::string_view one, std::string_view many) {
    if (n != 0) out.append(" · ").append(texts.plural(n, one, many));
  };
  add(report.not_matched.size(), "{n} item not matched", "{n} items not matched");
  add(report.counts.without_shortcut, "{n} item without a shortcut", "{n} items without a shortcut");
  add(report.unreadable.size(), "{n} item could not be read", "{n} items could not be read");
  add(report.approximated.size(), "{n} key read approximately", "{n} keys read approximately");
  add(report.counts.cut_at_limit, "{n} entry cut at a limit", "{n} entries cut at a limit");
  return out;
}

std::optional<std::string> import_line_label(const KeymapTexts& texts, std::optional<std::uint64_t> line) {
  if (!line) return std::nullopt;
  const std::string n = std::to_string(*line);
  return fill_template(texts.text("line {n}"), {{"n", n}});
}

std::string import_report_text(const std::string& heading, const std::string& changed, const ImportSheetRows& rows,
                               const KeymapTexts& texts) {
  std::string out = heading + "\n" + changed + "\n";
  for (const ImportSection& section : rows.sections) {
    // Keeps titles without any rows below them out of the text.
    if (section.rows.empty()) continue;
    // Section titles are stored in English and translated here, so they must match the keys of the
    // texts.
    out.append("\n").append(texts.text(section.title)).append("\n");
    for (const ReviewRow& row : section.rows) {
      out.append("  ").append(row.heading);
      if (const auto line = import_line_label(texts, row.line)) out.append(" · ").append(*line);
      if (!row.detail.empty()) out.append(" · ").append(row.detail);
      if (!row.summary.empty()) out.append(" — ").append(row.summary);
      out.append("\n");
    }
  }
  return out;
}

}  // namespace brisa::keymap
