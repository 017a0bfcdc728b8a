/*
 * Writes a print ticket from the print options, and cuts out of a ticket that came from a dialog
 * the settings those options decide. Both written tickets start from the same opening tag, which
 * the caller finishes. The cutting never re-serializes XML: the parsed tree only supplies byte
 * ranges, and the bytes outside them are copied as they stand.
 */
#include "brisa-print/ticket/ticket_write.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "brisa-print/ticket/printer_xml.hpp"

namespace brisa::print {

namespace {

// The tag is left without its closing bracket: write_print_ticket adds ">" and children,
// empty_print_ticket adds "/>".
std::string ticket_head() {
  return fmt::format("<psf:PrintTicket version=\"1\" xmlns:psf=\"{}\" xmlns:psk=\"{}\" xmlns:xsi=\"{}\" xmlns:xsd=\"{}\"", kPsfUri,
                     kPskUri, kXsiUri, kXsdUri);
}

std::string feature_line(std::string_view feature, std::string_view option) {
  return fmt::format(" <psf:Feature name=\"psk:{}\"><psf:Option name=\"psk:{}\"/></psf:Feature>", feature, option);
}

constexpr std::array<std::string_view, 6> kControlledExact = {"PageCopies",     "DocumentCollate",         "PageOrientation",
                                                              "JobCopiesAllDocuments", "DocumentCopiesAllPages", "JobCollateAllDocuments"};
// These match as prefixes, so a longer name that starts with "PageMediaSize" is controlled too,
// while the names above must match whole.
constexpr std::array<std::string_view, 7> kControlledStems = {
    "PageMediaSize", "PageScaling", "JobNUpAllDocumentsContiguously", "DocumentNUp", "JobBindAllDocuments", "DocumentBinding", "PagePoster"};

// Duplex and colour are controlled only when the options set them; otherwise the dialog's own
// choice stays in its ticket.
bool controlled(std::string_view local, const PrintOptions& options) {
  if (std::ranges::find(kControlledExact, local) != kControlledExact.end()) return true;
  if (std::ranges::any_of(kControlledStems, [&](std::string_view stem) { return local.starts_with(stem); })) return true;
  if (options.duplex && (local == "DocumentDuplex" || local == "JobDuplexAllDocumentsContiguously")) return true;
  return options.monochrome && local == "PageOutputColor";
}

// Bytes of the form 10xxxxxx: in C3 A9, A9 masked gives 80 and matches, C3 gives C0 and doesn't.
bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view duplex_mode_name(DuplexMode mode) {
  switch (mode) {
    case DuplexMode::OneSided: return "OneSided";
    case DuplexMode::TwoSidedLongEdge: return "TwoSidedLongEdge";
    case DuplexMode::TwoSidedShortEdge: return "TwoSidedShortEdge";
  }
  return "OneSided";
}

std::string write_print_ticket(const PrintOptions& options, bool landscape, DuplexLevel level, bool grayscale) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + ticket_head() + ">\n";
  // The clamp writes 0 copies as 1 and 5000 as 999.
  out += fmt::format(
      " <psf:ParameterInit name=\"psk:JobCopiesAllDocuments\"><psf:Value xsi:type=\"xsd:integer\">{}</psf:Value></psf:ParameterInit>\n",
      std::clamp<std::uint32_t>(options.copies, 1, 999));
  out += feature_line("DocumentCollate", options.collate ? "Collated" : "Uncollated") + "\n";
  // Without a duplex choice no feature is written at all, rather than a one-sided one.
  if (options.duplex)
    out += feature_line(level == DuplexLevel::Job ? "JobDuplexAllDocumentsContiguously" : "DocumentDuplex",
                        duplex_mode_name(*options.duplex)) + "\n";
  if (options.monochrome) out += feature_line("PageOutputColor", grayscale ? "Grayscale" : "Monochrome") + "\n";
  out += feature_line("PageScaling", "None") + "\n";
  out += feature_line("PageOrientation", landscape ? "Landscape" : "Portrait") + "\n";
  return out + "</psf:PrintTicket>";
}

std::string empty_print_ticket() { return ticket_head() + "/>"; }

std::expected<std::string, std::string> strip_controlled_features(std::string_view dialog_ticket, const PrintOptions& options) {
  const auto tree = check_printer_xml(dialog_ticket);
  if (!tree || !is_psf(*tree, 0, "PrintTicket")) return std::unexpected(std::string(kStripFailure));
  std::string out;
  std::size_t copied = 0;
  // Only direct children of the root are looked at, so a controlled name nested deeper goes or
  // stays with the child around it.
  for (std::uint32_t c = tree->first_child(0); c != kNoNode; c = tree->next_sibling(c)) {
    if (!is_psf(*tree, c, "Feature") && !is_psf(*tree, c, "ParameterInit")) continue;
    const auto name = name_attribute(*tree, c);
    if (!name) continue;
    const std::size_t colon = name->find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name->substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? *name : name->substr(colon + 1);
    // The prefix is resolved through the declarations in scope, so "k:PageOrientation" counts when
    // k is bound to kPskUri. A name without a colon is kept.
    if (colon == std::string_view::npos || tree->lookup_prefix(c, prefix) != kPskUri || !controlled(local, options)) continue;
    const XmlRange r = tree->node(c).range;
    // A range that starts before the last cut would make r.begin - copied wrap around.
    if (r.begin < copied || r.end > dialog_ticket.size() || r.begin > r.end) return std::unexpected(std::string(kStripFailure));
    // A cut must start and end between characters, or half of a multi-byte one would remain.
    if ((r.begin < dialog_ticket.size() && utf8_continuation(dialog_ticket[r.begin])) ||
        (r.end < dialog_ticket.size() && utf8_continuation(dialog_ticket[r.end])))
      return std::unexpected(std::string(kStripFailure));
    // Cutting [10, 20) out of 30 bytes appends [0, 10) here and [20, 30) after the loop.
    out.append(dialog_ticket.substr(copied, r.begin - copied));
    copied = r.end;
  }
  out.append(dialog_ticket.substr(copied));
  return out;
}

}  // namespace brisa::print
