// The warning sink of the paper check and the collation predicates.
#include "brisa-print/ticket/confirm.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brisa::print {
namespace {

// The ticket gives a height but no width, which is what triggers the warning. It binds k instead
// of the usual psk, so names must be resolved by namespace.
const std::string kRoll = "<psf:PrintTicket xmlns:psf=\"" + std::string(kPsfUri) + "\" xmlns:k=\"" + std::string(kPskUri) +
                          "\"><psf:Feature name=\"k:PageMediaSize\"><psf:Option><psf:ScoredProperty name=\"k:MediaSizeHeight\">"
                          "<psf:Value>297000</psf:Value></psf:ScoredProperty></psf:Option></psf:Feature>"
                          "<psf:Feature name=\"k:PageOrientation\"><psf:Option name=\"k:Landscape\"/></psf:Feature></psf:PrintTicket>";

TEST(Confirm, OneSideWarningGoesToTheSink) {
  std::vector<std::string> warnings;
  // The sink captures the local vector by reference, so it is reset before the test can leave this
  // scope.
  set_ticket_warning_sink([&](std::string_view w) { warnings.emplace_back(w); });
  // The reported 297000 is 100 µm off the requested 297100 and is still accepted; the requested
  // size comes back.
  const auto size = confirm_paper_and_orientation(kRoll, PaperSize{297100, 210000}, true);
  set_ticket_warning_sink(nullptr);
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(*size, (PaperSize{297100, 210000}));
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "the printer's driver reported only 297000 µm of the paper; going on with the requested 297100 × 210000 µm"}));
  // The same call without a sink still succeeds, and the count below stays at 1.
  EXPECT_TRUE(confirm_paper_and_orientation(kRoll, PaperSize{297100, 210000}, true));
  EXPECT_EQ(warnings.size(), 1u);
}

TEST(Confirm, CollationPredicates) {
  PrintOptions o = default_print_options();
  o.copies = 2;
  CapabilitySummary unknown;
  CapabilitySummary none;
  none.collate = Answer::No;
  EXPECT_TRUE(collation_matters(o, 2));
  EXPECT_FALSE(collation_matters(o, 1));
  // An unanswered collation capability isn't taken as a no: the program collates only when the
  // answer is No.
  EXPECT_FALSE(program_collates(o, 2, unknown));
  EXPECT_TRUE(program_collates(o, 2, none));
  o.copies = 5000;  // not clamped here
  EXPECT_TRUE(collation_matters(o, 2));
  o.collate = false;
  EXPECT_FALSE(program_collates(o, 2, none));
  o.collate = true;
  // A single copy has nothing to collate, however many pages it has.
  o.copies = 1;
  EXPECT_FALSE(collation_matters(o, 9));
}

}  // namespace
}  // namespace brisa::print
