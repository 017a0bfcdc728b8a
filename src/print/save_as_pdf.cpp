// Save as PDF: the dialog request and its answer.
#include "print/save_as_pdf.hpp"

#include <brisa-atomic-write/atomic_write.hpp>
#include <brisa-dialogs/file_dialog.hpp>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "print/print_output.hpp"

namespace penwright::print {

void request_save_as_pdf(app::App& app, bool selection_only, std::optional<brisa::print::PageRange> range) {
  brisa::dialogs::FileDialog dialog(brisa::dialogs::FileDialogKind::SaveFile);
  dialog.set_title("Save as PDF");
  dialog.filter("PDF", {"pdf"});
  std::optional<std::uint64_t> document_id;
  // The suffix is appended, not swapped for the old one: the title "notes.txt" suggests
  // "notes.txt.pdf".
  if (const app::DocumentEntry* entry = app::active_document(app)) {
    document_id = entry->document.id;
    dialog.set_file_name(doc::document_title(entry->document) + ".pdf");
  } else {
    dialog.set_file_name("document.pdf");
  }
  // The answer comes later, when the document may be closed, so it carries the id and not a
  // pointer to the entry. Without a document the id is empty and `save_as_pdf` returns at once.
  app.dialog_queue->request_dialog(std::move(dialog), app::SaveAsPdf{document_id, selection_only, range});
}

void save_as_pdf(app::App& app, std::optional<std::uint64_t> document_id, const std::filesystem::path& path,
                 bool selection_only, std::optional<brisa::print::PageRange> range) {
  if (!document_id) return;
  // The document asked for, not whichever tab is active when the dialog answers.
  const std::optional<PrintOutput> output = lay_out_for_print(app, *document_id, selection_only, range);
  // Looked up again by id; an empty result is reported as a closed document, before anything is
  // written to `path`.
  if (!output) {
    app::problem(app, "Could not save the PDF: the document is no longer open");
    return;
  }
  // The layout is complete in memory by now, so the file is written in one call, and a failure
  // ends here without the "Saved" message.
  if (auto written = brisa::atomic_write::atomic_write(path, output->bytes); !written) {
    app::problem(app, fmt::format("Could not save the PDF: {}", written.error().text));
    return;
  }
  app::information(app, fmt::format("Saved {} page(s) to {}", output->pages_written, path.string()));
}

}  // namespace penwright::print
