// The ticket merge on the print system: capabilities from the printer's attributes, the paper
// matched, the request merged the way the printer takes it, and the result confirmed.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "brisa-print/ticket/confirm.hpp"
#include "brisa-print/ticket/job.hpp"
#include "brisa-print/ticket/paper_match.hpp"
#include "brisa-print/ticket/prefix_align.hpp"
#include "brisa-print/ticket/schema_doc.hpp"
#include "brisa-print/ticket/ticket_provider.hpp"
#include "brisa-print/ticket/ticket_write.hpp"

namespace brisa::print {

namespace {

constexpr double kMaxSheetPoints = 14400;

// The provider's text for capabilities that could not be fetched.
constexpr std::string_view kNoCapabilities = "Cannot get print capabilities";

// The sides are in points, 72 to the inch: 612 by 792 reads 8.50 × 11.00.
std::string no_paper(std::string_view printer, double w, double h) {
  return fmt::format("{} has no {:.2f} × {:.2f} inch paper; choose a paper size it has, or add this one in its driver", printer, w / 72,
                     h / 72);
}

}  // namespace

// The sizes returned are those confirmed in the merged ticket, not the ones asked for.
// provider_lock() is taken anew for each of the three provider calls and released between them, so
// the caller must not already hold it: a std::mutex cannot be locked twice by one thread.
std::expected<MergedTicket, std::string> merge_print_ticket(platform::PrintSystem& system, std::string_view printer,
                                                            const PrintOptions& options, double sheet_width, double sheet_height,
                                                            bool landscape) {
  std::expected<platform::PrinterAttributes, std::string> attributes;
  {
    std::scoped_lock lock(provider_lock());
    attributes = system.attributes(printer);
  }
  if (!attributes) return std::unexpected(attributes.error());
  // Every printer states its media once its capabilities are known; cupsd states none for a queue
  // whose printer has not answered, and no paper or setting could then be matched or confirmed.
  if (attributes->media.empty()) return std::unexpected(std::string(kNoCapabilities));
  const std::string capabilities_text = print_capabilities(*attributes);
  const auto capabilities = read_schema_document(capabilities_text, SchemaRoot::PrintCapabilities);
  if (!capabilities) return std::unexpected(capabilities.error());

  const std::vector<PrinterPaper> papers = printer_papers(*capabilities);
  const std::optional<std::size_t> chosen = match_paper(papers, sheet_width, sheet_height);
  // Stays empty only when no paper matched and fit_to_paper is set. No media option is then added
  // below, and the confirming step gets no size to compare with.
  std::optional<PaperSize> request;
  if (chosen) {
    const PrinterPaper& paper = papers[*chosen];
    const auto allowed = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxSheetPoints; };
    // The printer's own size wins when both sides are known. With either at 0 the sheet's size is
    // converted instead, so 612 by 792 points asks for 215900 by 279400 micrometres.
    if (paper.width_um && paper.height_um) request = PaperSize{paper.width_um, paper.height_um};
    else if (allowed(sheet_width) && allowed(sheet_height))
      request = PaperSize{points_to_micrometres(sheet_width), points_to_micrometres(sheet_height)};
    else return std::unexpected(no_paper(printer, sheet_width, sheet_height));
  } else if (!options.fit_to_paper) {
    return std::unexpected(no_paper(printer, sheet_width, sheet_height));
  }

  const std::string_view mode = options.duplex ? duplex_mode_name(*options.duplex) : std::string_view();
  auto requested = read_schema_document(
      write_print_ticket(options, landscape, duplex_level(capabilities_text, mode), prefers_grayscale(capabilities_text)),
      SchemaRoot::PrintTicket);
  if (!requested) return std::unexpected(requested.error());
  if (chosen) {
    // The search cannot come up empty: `chosen` exists only if printer_papers found this same
    // feature. That list has one paper per option in the same order, so the index picks the right
    // option, which goes into the request as the capabilities state it.
    const auto media = std::ranges::find_if(capabilities->features, [](const SchemaFeature& f) {
      return f.name.local == "PageMediaSize" && f.name.uri == kPskUri;
    });
    requested->features.push_back({media->name, {}, {media->options[*chosen]}, {}});
  }
  // An option found here takes the place of what the request said about scaling. The removal comes
  // first, since it could otherwise take out the feature just added.
  if (auto none = none_option_of(capabilities->features, "PageScaling", kPskUri)) {
    remove_page_scaling_features(requested->features);
    requested->features.push_back({{std::string(kPskUri), "PageScaling"}, {}, {std::move(*none)}, {}});
  }

  std::expected<std::string, std::string> merged, driver_default;
  {
    std::scoped_lock lock(provider_lock());
    merged = merge_tickets(*attributes, empty_print_ticket(), write_schema_document(*requested));
  }
  if (!merged) return std::unexpected(merged.error());
  {
    std::scoped_lock lock(provider_lock());
    driver_default = default_ticket(*attributes);
  }
  // Without a default ticket, or when aligning yields nothing, the merged ticket goes on
  // unchanged. This runs before the confirming step, so the text confirmed is the text returned.
  if (driver_default)
    if (auto aligned = align_ticket_prefixes(*merged, *driver_default)) merged = std::move(*aligned);

  const auto paper = confirm_paper_and_orientation(*merged, request, landscape);
  if (!paper) return std::unexpected(paper.error());
  return MergedTicket{std::move(*merged), paper->width_um, paper->height_um};
}

}  // namespace brisa::print
