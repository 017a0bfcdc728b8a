// Gathers a document's text and the print settings for the PDF writer.
#include "print/print_output.hpp"

#include <algorithm>

#include <brisa-print/pdf_print_writer.hpp>

#include "app/app.hpp"
#include "app/document_entry.hpp"
#include "editor/tab.hpp"
#include "print/print_request.hpp"
#include "settings/store.hpp"

namespace penwright::print {

// Copies field by field between the settings' types and the print library's. The font size is not
// part of the page and travels separately in PrintDocument.
brisa::print::PageSettings page_settings(const settings::PageSetup& setup) {
  brisa::print::PageSettings page;
  switch (setup.paper) {
    case settings::Paper::A4: page.paper = brisa::print::Paper::A4; break;
    case settings::Paper::Letter: page.paper = brisa::print::Paper::Letter; break;
    case settings::Paper::Legal: page.paper = brisa::print::Paper::Legal; break;
  }
  page.landscape = setup.landscape;
  page.margin_mm = setup.margin_mm;
  page.line_numbers = setup.line_numbers;
  page.header = setup.header;
  return page;
}

// Collects all that the PDF writer needs into one record with its own copy of the text, so the
// layout can run later without the app.
std::optional<PrintDocument> print_input(const app::App& app, std::uint64_t document_id, bool selection_only,
                                         std::optional<brisa::print::PageRange> range) {
  const auto entry = app.documents->find(document_id);
  if (entry == app.documents->end()) return std::nullopt;
  // The first tab showing the document decides which selection counts, even if another tab shows
  // it too.
  const auto tab = std::ranges::find(*app.tabs, document_id, &editor::Tab::document_id);
  if (tab == app.tabs->end()) return std::nullopt;
  const doc::Document& document = entry->second.document;
  const doc::Selection selection = editor::primary_selection(editor::active_pane(*tab));
  // A selection whose ends meet is empty, and then the whole text is printed even with
  // selection_only set.
  std::string text = selection_only && selection.anchor != selection.head ? doc::text_of_range(document, selection.anchor, selection.head)
                                                                          : document.text.to_string();
  const settings::Prefs& prefs = app.settings->prefs;
  // Mirroring scales the display size by 0.75, so a display font of 16 prints at 12; otherwise the
  // print section's own size is used.
  const float font_size = prefs.print.mirror_display_font ? prefs.appearance.font_size * 0.75f : prefs.print.font_size;
  // A tab width of 0 in the settings is raised to 1, so the layout gets at least one column.
  return PrintDocument{doc::document_title(document), std::move(text), page_settings(prefs.print), font_size,
                       std::max<std::size_t>(prefs.editor.tab_width, 1), range};
}

// Gathers the input and writes the PDF in one call, on the calling thread. It gives none in the
// same cases as print_input.
std::optional<PrintOutput> lay_out_for_print(const app::App& app, std::uint64_t document_id, bool selection_only,
                                             std::optional<brisa::print::PageRange> range) {
  std::optional<PrintDocument> input = print_input(app, document_id, selection_only, range);
  if (!input) return std::nullopt;
  brisa::print::PrintReadyPdf pdf =
      brisa::print::pdf_print_writer(input->text, input->title, input->page, input->font_size, input->tab_width, input->range);
  // The title is moved out only here, after the writer has used it for the pages.
  return PrintOutput{std::move(pdf.bytes), pdf.pages_written, std::move(input->title)};
}

}  // namespace penwright::print
