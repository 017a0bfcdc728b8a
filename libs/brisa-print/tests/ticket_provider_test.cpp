// The provider on IPP: capabilities from printer attributes, the merge, the job attributes, and the
// job's ticket agreed with a scripted printer.
#include "brisa-print/ticket/ticket_provider.hpp"

#include <gtest/gtest.h>

#include <platform/testing/scripted_print_system.hpp>

#include "brisa-print/ticket/confirm.hpp"
#include "brisa-print/ticket/job.hpp"
#include "brisa-print/ticket/paper_match.hpp"
#include "brisa-print/ticket/schema_doc.hpp"

namespace brisa::print {
namespace {

// Tests for turning a printer's IPP attributes into a capabilities document and job settings into
// a ticket, and for the way back. settings_with fills a default JobSettings through a lambda, and
// office_printer supplies the attributes that the capability and merge tests lean on. What
// print_capabilities, job_ticket and merge_tickets write is read again with the library's own
// readers, so the two sides have to change together.
template <class F>
platform::JobSettings settings_with(F set) {
  platform::JobSettings s;
  set(s);
  return s;
}

// The tests rely on this printer's gaps: it has no short-edge duplex and caps copies at 9, and one
// medium and one media type have names that would break out of an XML attribute if written raw.
// Adding a value here can change what the merge test expects.
platform::PrinterAttributes office_printer() {
  platform::PrinterAttributes p;
  p.name = "office";
  p.media = {{"iso_a4_210x297mm", "A4", 210000, 297000},
             {"na_letter_8.5x11in", "Letter", 215900, 279400},
             {"om_card_100x150mm", "Card <&> \"mine\"", 100000, 150000},
             {"bad\"><x", "bad", 1000, 1000}};
  p.media_default = "iso_a4_210x297mm";
  p.media_margins = {{210000, 297000, 4000, 4000, 5000, 6000}};
  p.media_type = {{"stationery", "\"><x"}, "stationery"};
  p.sides = {{"one-sided", "two-sided-long-edge"}, "one-sided"};
  p.print_color_mode = {{"monochrome", "color"}, "color"};
  p.multiple_document_handling = {{"separate-documents-collated-copies", "separate-documents-uncollated-copies"},
                                  "separate-documents-uncollated-copies"};
  p.orientation_requested = {{3, 4}, 3};
  p.print_quality = {{4, 5}, 4};
  p.resolution_supported = {{300, 300}, {600, 600}};
  p.resolution_default = platform::Resolution{600, 600};
  p.copies_max = 9;
  p.copies_default = 1;
  return p;
}

TEST(TicketProvider, CapabilitiesNameEachMediumAndDropWhatCannotBeWritten) {
  const std::string caps = print_capabilities(office_printer());
  const auto doc = read_schema_document(caps, SchemaRoot::PrintCapabilities);
  ASSERT_TRUE(doc) << doc.error();
  const auto papers = printer_papers(*doc);
  ASSERT_EQ(papers.size(), 3U);  // the keyword that is no NCName is left out
  EXPECT_EQ(papers[0].display_name, "A4");
  EXPECT_TRUE(papers[0].keyword);
  EXPECT_EQ(papers[1].width_um, 215900U);
  EXPECT_EQ(papers[2].display_name, "Card <&> \"mine\"");  // escaped in the text, read back whole
  EXPECT_FALSE(papers[2].keyword);
  // Covers the bad medium and the bad media type, since both carry this text; the good type from
  // the same list must still be there.
  EXPECT_EQ(caps.find("><x"), std::string::npos);
  EXPECT_NE(caps.find("pwc:stationery"), std::string::npos);

  const CapabilitySummary summary = capability_summary(caps);
  EXPECT_EQ(summary.duplex, Answer::Yes);
  EXPECT_EQ(summary.color, Answer::Yes);
  EXPECT_EQ(summary.monochrome, Answer::Yes);
  EXPECT_EQ(summary.collate, Answer::Yes);
  EXPECT_EQ(offers_two_sided(caps), 1);
  // A4's margins: the widest is the bottom's 6 mm.
  EXPECT_EQ(largest_unprintable_margin(caps), 6000U);
}

TEST(TicketProvider, MergeKeepsWhatThePrinterHasAndTakesItsDefaultsElsewhere) {
  const auto printer = office_printer();
  const std::string base = job_ticket(settings_with([](auto& s) {
    s.copies = 2;
    s.sides = "two-sided-long-edge";
  }));
  // Asked: 50 copies, a sides value the printer lacks, short-edge; no colour, no paper.
  const std::string delta = job_ticket(settings_with([](auto& s) {
    s.copies = 50;
    s.sides = "two-sided-short-edge";
    s.orientation_requested = 4;
  }));
  // delta beats base, then the printer's limits apply: 50 copies replace 2 and are cut to
  // copies_max 9. The short edge is not among the sides, and the result is the printer's default,
  // not the long edge of base.
  const auto merged = merge_tickets(printer, base, delta);
  ASSERT_TRUE(merged) << merged.error();
  const platform::JobSettings got = job_attributes(*merged);
  EXPECT_EQ(got.copies, 9);                    // capped
  EXPECT_EQ(got.sides, "one-sided");           // the printer's default
  EXPECT_EQ(got.orientation_requested, 4);     // kept
  EXPECT_EQ(got.print_color_mode, "color");    // missing: the default
  EXPECT_EQ(got.media, "iso_a4_210x297mm");
  EXPECT_EQ(got.print_scaling, "none");
  EXPECT_EQ(got.printer_resolution, (platform::Resolution{600, 600}));

  auto no_default = printer;
  no_default.sides.default_value.reset();
  // Without a default there is nothing to put in place of the short edge, and the long edge from
  // base does not come back either.
  EXPECT_FALSE(job_attributes(*merge_tickets(no_default, base, delta)).sides);  // the feature goes

  const auto bad = merge_tickets(printer, base, "<x/>");
  // The document is well-formed, so the refusal comes from the name of its root.
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Wrong document type: expected PrintTicket but found x");
}

TEST(TicketProvider, JobAttributesRoundTrip) {
  // The empty case checks that no defaults slip in, and the last one a mix of set and unset. No
  // printer is involved, so values that office_printer lacks, such as quality 3, pass through.
  const platform::JobSettings cases[] = {
      {},
      settings_with([](auto& s) {
        s.copies = 3;
        s.multiple_document_handling = "separate-documents-collated-copies";
        s.sides = "two-sided-short-edge";
        s.print_color_mode = "monochrome";
        s.orientation_requested = 5;
        s.media = "na_legal_8.5x14in";
        s.print_scaling = "none";
        s.printer_resolution = platform::Resolution{1200, 600};
        s.print_quality = 5;
      }),
      settings_with([](auto& s) {
        s.media = "om_card_100x150mm";
        s.print_quality = 3;
      }),
  };
  for (const auto& settings : cases) EXPECT_EQ(job_attributes(job_ticket(settings)), settings);
  // Sizes from the PWG names, for the paper check of CUPS's copy.
  EXPECT_EQ(pwg_keyword_size_um("na_legal_8.5x14in"), (std::pair<std::uint32_t, std::uint32_t>{215900, 355600}));
  // Millimetres scale by 1000, so 100 gives 100000; inches scale by 25400, so 8.5 gives 215900 and
  // 14 gives 355600.
  EXPECT_EQ(pwg_keyword_size_um("om_card_100x150mm"), (std::pair<std::uint32_t, std::uint32_t>{100000, 150000}));
  EXPECT_FALSE(pwg_keyword_size_um("stationery"));
  // A zero side makes the name unusable, though its form is that of a size.
  EXPECT_FALSE(pwg_keyword_size_um("x_0x5mm"));
}

class MergePrintTicket : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so office is the one printer known at the start of
  // each.
  void SetUp() override { system.printer_attributes.emplace("office", office_printer()); }
  platform::testing::ScriptedPrintSystem system;
};

TEST_F(MergePrintTicket, MatchesThePaperAndConfirmsIt) {
  PrintOptions options;
  options.copies = 2;
  options.duplex = DuplexMode::TwoSidedLongEdge;
  // The size is in points: 595.28 / 72 × 25.4 is 210.0016 mm. The result carries the 210000 µm of
  // the printer's medium, not the converted size.
  const auto merged = merge_print_ticket(system, "office", options, 595.28, 841.89, false);
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(merged->paper_width_um, 210000U);
  EXPECT_EQ(merged->paper_height_um, 297000U);
  const auto job = job_attributes(merged->ticket);
  EXPECT_EQ(job.media, "iso_a4_210x297mm");
  EXPECT_EQ(job.sides, "two-sided-long-edge");
  EXPECT_EQ(job.copies, 2);
  EXPECT_EQ(job.print_scaling, "none");
  EXPECT_TRUE(confirm_job_settings(merged->ticket, options, 3, capability_summary(print_capabilities(office_printer()))));

  // A landscape page of 150 × 100 mm finds the card listed as 100 × 150; orientation 4 is IPP's
  // landscape.
  const auto card = merge_print_ticket(system, "office", options, 150 / 25.4 * 72, 100 / 25.4 * 72, true);
  ASSERT_TRUE(card) << card.error();
  EXPECT_EQ(job_attributes(card->ticket).media, "om_card_100x150mm");
  EXPECT_EQ(job_attributes(card->ticket).orientation_requested, 4);
}

TEST_F(MergePrintTicket, NoSuchPaperUnlessFitToPaper) {
  PrintOptions options;
  // 100 mm is 283.46 points, or 3.94 inches in the message. The card shares one side of 100 mm,
  // which is not enough for a match.
  const double side = 100 / 25.4 * 72;
  const auto refused = merge_print_ticket(system, "office", options, side, side, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "office has no 3.94 × 3.94 inch paper; choose a paper size it has, or add this one in its driver");
  options.fit_to_paper = true;
  const auto fitted = merge_print_ticket(system, "office", options, side, side, false);
  ASSERT_TRUE(fitted) << fitted.error();
  EXPECT_EQ(fitted->paper_width_um, 210000U);  // the printer's own paper

  // fit_to_paper is still set, but it does not help with a printer that the system does not know.
  const auto gone = merge_print_ticket(system, "lobby", options, side, side, false);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "the printer is not available: lobby (reopen Print to refresh the list)");
}

}  // namespace
}  // namespace brisa::print
