// The written tickets line by line, and the driver-dialog ticket with the controlled features cut out.
#include "brisa-print/ticket/ticket_write.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brisa::print {
namespace {

// Checks the ticket writer by comparing its output line by line, and the stripper by comparing
// whole documents built with dialog_ticket. lines_of also keeps the piece after the last line
// feed, so a text that ended with one would give an extra empty entry. The exact line counts in
// the first test therefore also prove that nothing follows the closing tag.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(text.substr(at, nl - at));
  lines.push_back(text.substr(at));
  return lines;
}

TEST(TicketWrite, Lines) {
  PrintOptions options = default_print_options();
  auto lines = lines_of(write_print_ticket(options, false, DuplexLevel::Job, false));
  // With the two flags false and default options, neither a duplex nor a colour line may appear;
  // either one would raise the count above seven.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_EQ(lines[1], "<psf:PrintTicket version=\"1\" xmlns:psf=\"" + std::string(kPsfUri) + "\" xmlns:psk=\"" +
                          std::string(kPskUri) + "\" xmlns:xsi=\"" + std::string(kXsiUri) + "\" xmlns:xsd=\"" +
                          std::string(kXsdUri) + "\">");
  EXPECT_EQ(lines[2],
            " <psf:ParameterInit name=\"psk:JobCopiesAllDocuments\"><psf:Value xsi:type=\"xsd:integer\">1</psf:Value></psf:ParameterInit>");
  EXPECT_EQ(lines[3], " <psf:Feature name=\"psk:DocumentCollate\"><psf:Option name=\"psk:Collated\"/></psf:Feature>");
  EXPECT_EQ(lines[4], " <psf:Feature name=\"psk:PageScaling\"><psf:Option name=\"psk:None\"/></psf:Feature>");
  EXPECT_EQ(lines[5], " <psf:Feature name=\"psk:PageOrientation\"><psf:Option name=\"psk:Portrait\"/></psf:Feature>");
  EXPECT_EQ(lines[6], "</psf:PrintTicket>");

  // Copies are held to 1 through 999: 0 is written as 1, 1000 as 999, and 7 stays 7. The ">" and
  // "<" around the number make the search match element content, not the quoted version="1" of the
  // root.
  for (auto [copies, written] : {std::pair{0u, "1"}, {1000u, "999"}, {7u, "7"}}) {
    options.copies = copies;
    EXPECT_NE(write_print_ticket(options, false, DuplexLevel::Job, false).find(std::string(">") + written + "<"), std::string::npos);
  }
  options.duplex = DuplexMode::TwoSidedShortEdge;
  options.monochrome = true;
  options.collate = false;
  lines = lines_of(write_print_ticket(options, true, DuplexLevel::Document, true));
  // The duplex and colour lines come between collate and scaling, so seven lines become nine and
  // orientation moves from index 5 to 7.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[3], " <psf:Feature name=\"psk:DocumentCollate\"><psf:Option name=\"psk:Uncollated\"/></psf:Feature>");
  EXPECT_EQ(lines[4], " <psf:Feature name=\"psk:DocumentDuplex\"><psf:Option name=\"psk:TwoSidedShortEdge\"/></psf:Feature>");
  EXPECT_EQ(lines[5], " <psf:Feature name=\"psk:PageOutputColor\"><psf:Option name=\"psk:Grayscale\"/></psf:Feature>");
  EXPECT_EQ(lines[7], " <psf:Feature name=\"psk:PageOrientation\"><psf:Option name=\"psk:Landscape\"/></psf:Feature>");
  // The empty ticket is the root line alone, closed in place with "/>" and without the XML
  // declaration.
  EXPECT_EQ(empty_print_ticket(), lines[1].substr(0, lines[1].size() - 1) + "/>");
}

// Binds the keyword namespace to the prefix "k" where the writer uses "psk", so the stripper
// passes only if it goes by namespace URI and not by prefix.
std::string dialog_ticket(std::string_view body, std::string_view root = "PrintTicket") {
  return "<?xml version=\"1.0\"?>\n<psf:" + std::string(root) + " xmlns:psf=\"" + std::string(kPsfUri) + "\" xmlns:k=\"" +
         std::string(kPskUri) + "\" xmlns:p=\"urn:private\">" + std::string(body) + "</psf:" + std::string(root) + ">";
}

TEST(TicketWrite, StripControlledFeatures) {
  const std::string size = "<psf:Feature name=\"k:PageMediaSize\"><psf:Option name=\"k:ISOA4\"/></psf:Feature>";
  const std::string init = "<psf:ParameterInit name=\"k:PageMediaSizeMediaSizeWidth\"><psf:Value>1</psf:Value></psf:ParameterInit>";
  const std::string keep = "\n <psf:Feature name=\"k:PageResolution\"/><!-- é -->\n <psf:Feature name=\"k:JobStapleAllDocuments\"/>";
  // Same local name as a controlled feature but in a foreign namespace, so it has to survive both
  // strips.
  const std::string private_orientation = "<psf:Feature name=\"p:PageOrientation\"/>";
  const std::string duplex = "<psf:Feature name=\"k:DocumentDuplex\"/>";
  const std::string color = "<psf:Feature name=\"k:PageOutputColor\"/>";
  PrintOptions options = default_print_options();
  const std::string all = size + "\n " + init + keep + private_orientation + duplex + color;
  // Only the elements are cut: the line feed and space between size and init stay. Duplex and
  // colour stay too, as the default options do not set them.
  EXPECT_EQ(strip_controlled_features(dialog_ticket(all), options), dialog_ticket("\n " + keep + private_orientation + duplex + color));
  // Once the options decide duplex and colour themselves, the dialog's own entries for both must
  // go as well.
  options.duplex = DuplexMode::OneSided;
  options.monochrome = true;
  EXPECT_EQ(strip_controlled_features(dialog_ticket(all), options), dialog_ticket("\n " + keep + private_orientation));
  EXPECT_EQ(strip_controlled_features(dialog_ticket(size, "PrintCapabilities"), options), std::unexpected(std::string(kStripFailure)));
  EXPECT_EQ(strip_controlled_features("<psf:PrintTicket", options), std::unexpected(std::string(kStripFailure)));
  // 300 Feature elements are opened and none is closed; the result must be the ordinary failure
  // text.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<psf:Feature>";
  EXPECT_EQ(strip_controlled_features(dialog_ticket(deep), options), std::unexpected(std::string(kStripFailure)));
}

}  // namespace
}  // namespace brisa::print
