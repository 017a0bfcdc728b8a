/*
 * Compares the ticket a printer driver returns with what the job asked for, and refuses the job
 * with a message when a setting was changed. The confirm functions that take ticket text parse it
 * afresh and return at the first mismatch, so they pass no state to one another. What the printer
 * is known to lack, given by the capability summary, relaxes some of the checks. The one piece of
 * shared state is the warning sink, guarded by a mutex. The collation helpers at the end work from
 * the options and that summary alone.
 */
#include "brisa-print/ticket/confirm.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "brisa-print/ticket/printer_xml.hpp"
#include "brisa-print/ticket/schema_ops.hpp"
#include "brisa-print/ticket/ticket_write.hpp"

namespace brisa::print {

namespace {

std::mutex g_sink_mutex;
TicketWarningSink g_sink;

void warn_one_side(std::uint32_t side, const PaperSize& request) {
  // The sink is copied under the lock and called after its release. A sink that sets another sink
  // would otherwise lock the mutex twice, and a slow one would hold up other threads.
  TicketWarningSink sink;
  {
    const std::lock_guard lock(g_sink_mutex);
    sink = g_sink;
  }
  if (!sink) return;
  sink(fmt::format("the printer's driver reported only {} µm of the paper; going on with the requested {} × {} µm", side,
                     request.width_um, request.height_um));
}

// The smaller value is taken from the larger, because an unsigned difference the other way round
// would wrap to a huge number.
bool agree(std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) <= kPaperToleranceUm; }

std::string job_setting_lost(std::string_view what) {
  return fmt::format("the printer's driver did not retain the requested {}; nothing was sent", what);
}

// A missing option counts as a mismatch, not as agreement.
bool option_named(const XmlTree& tree, std::optional<std::uint32_t> option, std::string_view keyword) {
  return option && is_keyword(tree, *option, keyword);
}

bool has_option_ending_none(const XmlTree& tree, std::uint32_t feature) {
  for (std::uint32_t c = tree.first_child(feature); c != kNoNode; c = tree.next_sibling(c)) {
    if (!is_psf(tree, c, "Option")) continue;
    const auto name = name_attribute(tree, c);
    // Compares the part behind the last colon, so the namespace prefix doesn't matter. Without a
    // colon rfind gives npos, adding 1 wraps to 0, and the whole name is compared.
    if (name && name->substr(name->rfind(':') + 1) == "None") return true;
  }
  return false;
}

std::expected<void, std::string> confirm_orientation_and_scaling(const XmlTree& tree, bool landscape) {
  const auto orientation = find_feature(tree, "PageOrientation");
  // Silence isn't enough here: a ticket without an orientation is refused like one with the wrong
  // orientation.
  if (!orientation || !option_named(tree, first_option(tree, *orientation), landscape ? "Landscape" : "Portrait"))
    return std::unexpected(std::string("the printer's driver changed the orientation; nothing was sent"));
  const auto scaling = find_feature(tree, "PageScaling");
  // A ticket that doesn't mention scaling passes. One that does must contain an option named None.
  if (scaling && !has_option_ending_none(tree, *scaling))
    return std::unexpected(std::string("the printer's driver would scale the sheets; nothing was sent"));
  return {};
}

}  // namespace

void set_ticket_warning_sink(TicketWarningSink sink) {
  const std::lock_guard lock(g_sink_mutex);
  g_sink = std::move(sink);
}

// Returns the size to go on with: the driver's own figures when it gave both sides, or the
// requested size when it gave one matching side. Without a request, two reported sides are
// accepted whatever they are.
std::expected<PaperSize, std::string> confirm_paper_and_orientation(std::string_view merged, std::optional<PaperSize> request,
                                                                    bool landscape) {
  const auto tree = check_printer_xml(merged);
  if (!tree) return std::unexpected(tree.error().text());
  const auto media = find_feature(*tree, "PageMediaSize");
  if (!media) return std::unexpected(std::string("the printer's driver did not confirm the paper size; nothing was sent"));
  // A side of 0 is treated as not reported, so it leads to the branches for incomplete sizes.
  const auto nonzero = [](std::optional<std::uint32_t> v) { return v == 0u ? std::nullopt : v; };
  const auto w = nonzero(property_number(*tree, *media, "ScoredProperty", "MediaSizeWidth"));
  const auto h = nonzero(property_number(*tree, *media, "ScoredProperty", "MediaSizeHeight"));
  const std::string other_paper = "the printer's driver changed the paper size; nothing was sent (choose a paper size it has)";
  PaperSize confirmed;
  // The sides may come back in either order: a request for 210000 × 297000 is also met by 297000 ×
  // 210000. The result keeps the driver's order.
  if (w && h) {
    if (request && !(agree(*w, request->width_um) && agree(*h, request->height_um)) &&
        !(agree(*w, request->height_um) && agree(*h, request->width_um)))
      return std::unexpected(other_paper);
    confirmed = {*w, *h};
  } else if ((w || h) && request) {
    // One side can't confirm a size by itself, so it is matched against both requested sides. If
    // one agrees, the job goes on with the request and a warning.
    const std::uint32_t v = w ? *w : *h;
    if (!agree(v, request->width_um) && !agree(v, request->height_um)) return std::unexpected(other_paper);
    warn_one_side(v, *request);
    confirmed = *request;
  } else {
    return std::unexpected(std::string("the printer's driver gave a paper without a size (a roll?); nothing was sent"));
  }
  // Checked last, so a wrong paper size is reported before a wrong orientation.
  if (auto done = confirm_orientation_and_scaling(*tree, landscape); !done) return std::unexpected(std::move(done.error()));
  return confirmed;
}

// Holds the merged ticket to what the user picked in the driver's dialog, for three features.
// Additions by the driver are accepted; a changed name or a lost property is not.
std::expected<void, std::string> confirm_dialog_settings(std::string_view dialog_ticket, std::string_view merged) {
  const auto dialog = check_printer_xml(dialog_ticket);
  if (!dialog) return std::unexpected(dialog.error().text());
  const auto result = check_printer_xml(merged);
  if (!result) return std::unexpected(result.error().text());
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kPairs = {
      {{"PageMediaType", "media type"}, {"PageResolution", "resolution"}, {"PageOutputQuality", "print quality"}}};
  for (const auto& [feature, label] : kPairs) {
    const auto d = option_record(*dialog, feature);
    // A feature the dialog ticket leaves open has nothing that could be lost.
    if (!d || (!d->name && d->properties.empty())) continue;
    const auto m = option_record(*result, feature);
    // The name is compared only if the dialog gave one, and each dialog property must turn up in
    // the merged record with an equal value.
    const bool kept = m && (!d->name || m->name == d->name) &&
                      std::ranges::all_of(d->properties, [&](const PropertyRecord& p) {
                        return std::ranges::find(m->properties, p) != m->properties.end();
                      });
    if (!kept)
      return std::unexpected(fmt::format(
          "the printer's driver replaced the {} chosen in its dialog; nothing was sent (choose the settings again in its dialog)", label));
  }
  return {};
}

std::expected<void, std::string> confirm_job_settings(std::string_view merged, const PrintOptions& options, std::size_t sheets,
                                                      const CapabilitySummary& summary) {
  const auto tree = check_printer_xml(merged);
  if (!tree) return std::unexpected(tree.error().text());
  // The ticket is compared with the clamped count, so a request for 0 copies expects 1.
  const std::uint32_t copies = clamped_copies(options.copies);
  // A missing number compares unequal to the count, so the driver must state the copies even for a
  // single one.
  if (property_number(*tree, 0, "ParameterInit", "JobCopiesAllDocuments") != copies)
    return std::unexpected(job_setting_lost("copy count"));
  // With a single copy or a single sheet both orders give the same pile, so the setting isn't
  // checked.
  if (copies >= 2 && sheets >= 2 &&
      !option_named(*tree, feature_option(*tree, 0, "DocumentCollate"), options.collate ? "Collated" : "Uncollated")) {
    if (options.collate && summary.collate == Answer::No)
      return std::unexpected(
          std::string("the printer's driver can't collate copies; nothing was sent (turn collation off, or print one copy at a time)"));
    // What still passes is an uncollated job on a printer that can't collate, because its output
    // is uncollated anyway.
    if (options.collate || summary.collate != Answer::No) return std::unexpected(job_setting_lost("collation"));
  }
  if (options.duplex) {
    const std::string_view mode = duplex_mode_name(*options.duplex);
    const auto j = feature_option(*tree, 0, "JobDuplexAllDocumentsContiguously");
    const auto d = feature_option(*tree, 0, "DocumentDuplex");
    // The mode may be stated for the job, for the document or for both. At least one must be
    // there, and whichever is there must agree.
    const bool confirmed = (j || d) && (!j || is_keyword(*tree, *j, mode)) && (!d || is_keyword(*tree, *d, mode));
    // A printer without duplex prints one side in any case, so a one-sided request needs no
    // confirmation from it.
    const bool simplex_anyway = *options.duplex == DuplexMode::OneSided && summary.duplex == Answer::No;
    if (!confirmed && !simplex_anyway) return std::unexpected(job_setting_lost("simplex/duplex setting"));
  }
  // A printer known to have no colour can't print any, so the check applies where colour is
  // possible or the answer isn't known.
  if (options.monochrome && !options.skip_colour_check && summary.color != Answer::No) {
    const auto colour = feature_option(*tree, 0, "PageOutputColor");
    if (!option_named(*tree, colour, "Monochrome") && !option_named(*tree, colour, "Grayscale"))
      return std::unexpected(job_setting_lost("grayscale"));
  }
  return {};
}

// Keeps the count within 1 to 999: 0 becomes 1 and 1200 becomes 999.
std::uint32_t clamped_copies(std::uint32_t copies) { return std::clamp<std::uint32_t>(copies, 1, 999); }

bool collation_matters(const PrintOptions& options, std::size_t sheets) {
  // The unclamped count will do here, since clamping doesn't move a count from one side of this
  // test to the other.
  return sheets > 1 && options.copies > 1 && options.collate;
}

// True only when collated copies make a difference and the printer is known to be unable to make
// them. An answer other than No leaves the work to the driver.
bool program_collates(const PrintOptions& options, std::size_t sheets, const CapabilitySummary& summary) {
  return collation_matters(options, sheets) && summary.collate == Answer::No;
}

}  // namespace brisa::print
