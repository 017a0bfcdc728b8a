// The Print and Page Setup windows' operations: opening, the chosen printer, the page range, and
// the request that prints off the UI thread.
#include "print/print_dialog.hpp"

#include <algorithm>
#include <charconv>

#include <brisa-print/ticket/print_job.hpp>
#include <fmt/format.h>
#include <platform/print_system.hpp>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "editor/tab.hpp"
#include "print/print_output.hpp"
#include "print/save_as_pdf.hpp"
#include "settings/store.hpp"

namespace penwright::print {

namespace {

// One message serves every kind of invalid range, so the parser does not tell the cases apart.
constexpr std::string_view kRangeError = "Enter a page or a range such as 2-5";

// Strips a fixed set of characters, whatever the locale. The result is a view into the caller's
// text and lives no longer than that text.
std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Reads one page number. The plus sign is removed by hand because from_chars does not accept it,
// and a minus sign fails for an unsigned value. The whole text has to be used up, so "3a" gives
// none, as does a number too large for 64 bits.
std::optional<std::uint64_t> bound(std::string_view text) {
  text = trimmed(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Creates the system only if none is stored yet, so one put into the state beforehand is used as
// it is.
platform::PrintSystem& print_system(PrintState& state) {
  if (!state.system) state.system = platform::make_cups_print_system();
  return *state.system;
}

}  // namespace

void open_print_dialog(app::App& app, bool all_files) {
  PrintState& state = *app.print;
  // Drops an earlier dialog together with its lookup before a new lookup is started.
  state.dialog.reset();
  // Called for its effect: state.system has to be filled before the lookup below is given it.
  print_system(state);
  state.dialog.emplace();
  state.dialog->all_files = all_files;
  state.dialog->lookup = std::make_unique<PrinterLookup>(state.system, state.repaint);
}

void open_page_setup(app::App& app) {
  app.print->page_setup_open = true;
  app.print->page_setup_focus = true;
}

std::optional<std::string> chosen_printer(const PrintDialog& dialog, const settings::PageSetup& setup) {
  // The stored name is returned without being looked up in the list, so Print is available before
  // the printers are known or when the lookup failed.
  if (setup.printer) return setup.printer;
  const auto listed = std::ranges::find_if(dialog.printers, &brisa::print::PrinterEntry::is_default);
  if (listed != dialog.printers.end()) return listed->name;
  return std::nullopt;
}

std::expected<std::optional<brisa::print::PageRange>, std::string> parse_page_range(std::string_view text) {
  text = trimmed(text);
  // This empty optional is a success and means all pages; only the unexpected value below is an
  // error.
  if (text.empty()) return std::nullopt;
  const std::size_t dash = text.find('-');
  // Without a dash the position is npos and substr takes the whole text, so "3" gives pages 3 to
  // 3. For "2 - 5" the halves "2 " and " 5" are trimmed by bound and give 2 to 5. "2-" fails on
  // its empty half and "2-3-4" on the second dash.
  const auto first = bound(text.substr(0, dash));
  const auto last = dash == std::string_view::npos ? first : bound(text.substr(dash + 1));
  // Pages count from 1 and the range may not run backwards, so "0" and "5-2" are refused.
  if (!first || !last || *first == 0 || *last < *first) return std::unexpected(std::string(kRangeError));
  return brisa::print::PageRange{*first, *last};
}

bool print_enabled(const app::App& app) {
  return app.print->dialog && !app.print->request && chosen_printer(*app.print->dialog, app.settings->prefs.print);
}

void start_print(app::App& app) {
  PrintState& state = *app.print;
  // This check also covers the dereferences below: past it the dialog exists and a printer is
  // chosen.
  if (!print_enabled(app)) return;
  const PrintDialog& dialog = *state.dialog;
  std::optional<brisa::print::PageRange> range;
  // The page range applies to the active document only. For all files the field is not even
  // parsed, so invalid text in it cannot stop the print.
  if (!dialog.all_files) {
    const auto parsed = parse_page_range(dialog.pages);
    if (!parsed) {
      app::problem(app, parsed.error());
      return;
    }
    range = *parsed;
  }
  std::vector<std::uint64_t> ids;
  if (dialog.all_files) {
    for (const editor::Tab& tab : *app.tabs) ids.push_back(tab.document_id);
  } else if (const app::DocumentEntry* entry = app::active_document(app)) {
    ids.push_back(entry->document.id);
  }
  std::vector<PrintDocument> documents;
  // A document for which print_input finds no entry or no tab is left out, and the others still
  // print.
  for (const std::uint64_t id : ids)
    if (auto input = print_input(app, id, dialog.selection_only, range)) documents.push_back(std::move(*input));
  // The printer and the copies are copied out here because `dialog` refers into state.dialog,
  // which is reset two lines further on.
  const std::string printer = *chosen_printer(dialog, app.settings->prefs.print);
  const std::uint32_t copies = dialog.copies;
  state.dialog.reset();
  if (documents.empty()) {
    // With nothing to send no request is made; the status is the one a finished request with
    // default values would give.
    app::information(app, print_status(PrintFinished{}, printer).text);
    return;
  }
  print_system(state);
  // The request takes over the gathered texts, so later edits in the editor do not change what is
  // printed.
  state.request = std::make_unique<PrintRequest>(state.system, std::move(documents), printer, copies, state.repaint);
}

// The Print window has to be open, since its record is read without a check. An invalid range
// returns before the reset, which keeps the window and what was typed.
void start_save_as_pdf(app::App& app) {
  PrintState& state = *app.print;
  const auto range = parse_page_range(state.dialog->pages);
  if (!range) {
    app::problem(app, range.error());
    return;
  }
  // Copied before the reset destroys the record; the parsed range holds its own numbers.
  const bool selection_only = state.dialog->selection_only;
  state.dialog.reset();
  request_save_as_pdf(app, selection_only, *range);
}

void poll_print_request(app::App& app) {
  PrintState& state = *app.print;
  if (!state.request) return;
  std::optional<PrintMessage> last;
  // Takes all waiting messages and keeps only the newest, as one status line can show just one. It
  // stops at the finishing message so that nothing replaces it.
  while (auto message = state.request->poll()) {
    last = std::move(message);
    if (std::holds_alternative<PrintFinished>(*last)) break;
  }
  // With no news the progress line is shown again, but only if the status is empty or still that
  // same line, so another message is not overwritten.
  if (!last) {
    // A frame comes at least every second, well within the four seconds a line is shown.
    if (!state.progress.empty() && (!app.status || app.status->text == state.progress)) app::information(app, state.progress);
    return;
  }
  const PrintStatus status = print_status(*last, state.request->printer());
  if (status.problem) app::problem(app, status.text);
  else app::information(app, status.text);
  // Only a progress message is kept for repeating; any other one clears it.
  state.progress = std::holds_alternative<PrintProgress>(*last) ? status.text : std::string();
  // Comes last because the status above reads the printer's name from the request.
  if (std::holds_alternative<PrintFinished>(*last)) state.request.reset();
}

void poll_printer_lookup(app::App& app) {
  PrintState& state = *app.print;
  if (!state.dialog || !state.dialog->lookup) return;
  auto list = state.dialog->lookup->poll();
  // An empty result means the lookup is still running. Once there is one, it holds either the
  // printers or the reason for the failure.
  if (!list) return;
  state.dialog->lookup.reset();
  if (*list) state.dialog->printers = std::move(**list);
  else state.dialog->lookup_failure = std::move(list->error());
}

namespace {

// Into [low, high]; a value that is no number becomes the low end.
std::optional<std::string> clamp_field(float& value, float low, float high, std::string_view label, std::string_view unit) {
  // Written so that NaN fails the test too; the next choice then gives it the low end, because NaN
  // > high is false. A margin of 60 becomes 50 and is reported with both numbers.
  if (value >= low && value <= high) return std::nullopt;
  const float entered = value;
  value = value > high ? high : low;
  return fmt::format("{} go from {} to {} {}: {} became {}", label, low, high, unit, entered, value);
}

}  // namespace

// Both fields are brought into range before the return. If both were outside, only the margin's
// text is returned, though the font size has changed as well.
std::optional<std::string> clamp_page_setup(settings::PageSetup& setup) {
  auto margin = clamp_field(setup.margin_mm, kMinMarginMm, kMaxMarginMm, "Margins", "mm");
  auto font = clamp_field(setup.font_size, kMinPrintFont, kMaxPrintFont, "Print font sizes", "pt");
  return margin ? margin : font;
}

// Edits a clone of the whole preferences and hands it to the setter, which can then compare it
// with the stored ones.
void set_page_setup(app::App& app, const settings::PageSetup& setup) {
  settings::Prefs prefs = settings::settings_clone(app.settings->prefs);
  prefs.print = setup;
  settings::settings_set(*app.settings, std::move(prefs));
}

// Only the printer changes in the copied setup. Passing none removes the stored choice, so the
// listed default applies again.
void set_printer(app::App& app, const std::optional<std::string>& printer) {
  settings::PageSetup setup = app.settings->prefs.print;
  setup.printer = printer;
  set_page_setup(app, setup);
}

}  // namespace penwright::print
