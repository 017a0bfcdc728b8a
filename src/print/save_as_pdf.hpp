// Save as PDF: a native save dialog, then the print-ready PDF of the requesting document in the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <brisa-print/page_range.hpp>

namespace penwright::app {
struct App;
}

namespace penwright::print {

// Queues the save dialog ("Save as PDF", "{tab title}.pdf" or "document.pdf", one PDF filter) on
// the App's dialog queue; its answer carries the active document's id and these choices. UI thread.
void request_save_as_pdf(app::App& app, bool selection_only, std::optional<brisa::print::PageRange> range);

// Lays out `document_id` (none: the request had no document, and nothing happens) and writes it
// to `path` atomically; the outcome is the status message. UI thread, in the answer's frame.
void save_as_pdf(app::App& app, std::optional<std::uint64_t> document_id, const std::filesystem::path& path,
                 bool selection_only, std::optional<brisa::print::PageRange> range);

}  // namespace penwright::print
