// The editor's printing without the toolkit: one open document laid out as the print-ready PDF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <brisa-print/layout.hpp>

namespace penwright::app {
struct App;
}
namespace penwright::settings {
struct PageSetup;
}

namespace penwright::print {

struct PrintOutput {
  std::string bytes;
  std::size_t pages_written = 0;
  std::string title;  // the document title used in the header line
};

struct PrintDocument;

// What the layout reads of the settings' print section.
brisa::print::PageSettings page_settings(const settings::PageSetup& setup);

// The document's whole text, or with `selection_only` its first tab's primary selection when that
// is not empty; the print section, font size and tab width of the settings. None when the document
// or a tab showing it is missing. UI thread.
// The same input taken for the print-ready PDF to be written elsewhere: what `lay_out_for_print`
// lays out. UI thread.
std::optional<PrintDocument> print_input(const app::App& app, std::uint64_t document_id, bool selection_only,
                                         std::optional<brisa::print::PageRange> range);

std::optional<PrintOutput> lay_out_for_print(const app::App& app, std::uint64_t document_id, bool selection_only,
                                             std::optional<brisa::print::PageRange> range);

}  // namespace penwright::print
