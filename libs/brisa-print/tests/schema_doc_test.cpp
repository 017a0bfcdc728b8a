// The document model read and written back, the None option of a feature and the page-scaling filter.
#include "brisa-print/ticket/schema_doc.hpp"

#include <string>

#include <gtest/gtest.h>

#include "brisa-print/ticket/printer_xml.hpp"

namespace brisa::print {
namespace {

std::vector<SchemaFeature> features_of(const std::string& body) {
  const std::string xml = "<psf:PrintCapabilities xmlns:psf=\"" + std::string(kPsfUri) + "\" xmlns:psk=\"" +
                          std::string(kPskUri) + "\" xmlns:p=\"urn:p\">" + body + "</psf:PrintCapabilities>";
  const auto tree = check_printer_xml(xml);
  EXPECT_TRUE(tree);
  return tree ? read_schema_features(*tree) : std::vector<SchemaFeature>{};
}

std::vector<std::string> locals(const std::vector<SchemaFeature>& features) {
  std::vector<std::string> out;
  for (const SchemaFeature& f : features) out.push_back((f.name.uri == kPskUri ? "psk:" : "") + f.name.local);
  return out;
}

TEST(SchemaDoc, FeaturesOptionsAndSubFeatures) {
  const auto features = features_of(
      "<psf:Feature name=\"psk:A\"><psf:Option name=\"psk:X\"><psf:ScoredProperty name=\"psk:W\"><psf:Value>3</psf:Value>"
      "</psf:ScoredProperty></psf:Option><psf:Feature name=\"psk:B\"><psf:Feature name=\"psk:C\"/></psf:Feature>"
      "<psf:Option/></psf:Feature><p:Feature name=\"psk:Z\"/><psf:Feature name=\"p:D\"/>");
  ASSERT_EQ(locals(features), (std::vector<std::string>{"psk:A", "D"}));
  ASSERT_EQ(features[0].options.size(), 2u);
  EXPECT_EQ(features[0].options[0].properties.at(0).value->value.local, "3");
  EXPECT_FALSE(features[0].options[1].name);
  ASSERT_EQ(locals(features[0].sub_features), (std::vector<std::string>{"psk:B"}));
  EXPECT_EQ(locals(features[0].sub_features[0].sub_features), (std::vector<std::string>{"psk:C"}));
  EXPECT_EQ(features[1].name.uri, "urn:p");
}

TEST(SchemaDoc, NoneOptionOf) {
  const auto features = features_of(
      "<psf:Feature name=\"psk:PageScaling\"><psf:Option name=\"None\"/></psf:Feature>"
      "<psf:Feature name=\"p:PageScaling\"><psf:Option name=\"p:None\"/></psf:Feature>"
      "<psf:Feature name=\"psk:PageScaling\"><psf:Option name=\"psk:FitToPage\"/><psf:Option name=\"psk:None\"/></psf:Feature>"
      "<psf:Feature name=\"PageScaling\"><psf:Option name=\"psk:None\"/></psf:Feature>");
  const auto psk = none_option_of(features, "PageScaling", kPskUri);
  ASSERT_TRUE(psk);
  EXPECT_EQ(psk->name->uri, kPskUri);  // the first feature's None has no namespace
  EXPECT_EQ(none_option_of(features, "PageScaling", "urn:p")->name->uri, "urn:p");
  EXPECT_EQ(none_option_of(features, "PageScaling", std::nullopt)->name->uri, kPskUri);
  EXPECT_FALSE(none_option_of(features, "PageOrientation", kPskUri));
}

TEST(SchemaDoc, RemovePageScalingFeatures) {
  auto features = features_of(
      "<psf:Feature name=\"psk:PageScaling\"/><psf:Feature name=\"psk:A\"><psf:Feature name=\"psk:PageScaling\"/></psf:Feature>"
      "<psf:Feature name=\"p:PageScaling\"/><psf:Feature name=\"PageScaling\"/><psf:Feature name=\"psk:PageScalingX\"/>"
      "<psf:Feature name=\"psk:pagescaling\"/><psf:Feature name=\"psk:B\"/><psf:Feature name=\"psk:PageScaling\"/>");
  remove_page_scaling_features(features);
  EXPECT_EQ(locals(features),
            (std::vector<std::string>{"psk:A", "PageScaling", "PageScaling", "psk:PageScalingX", "psk:pagescaling", "psk:B"}));
  EXPECT_EQ(features[0].sub_features.size(), 1u);
  std::vector<SchemaFeature> empty;
  remove_page_scaling_features(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(SchemaDoc, DocumentKindAndFaults) {
  const std::string ns = " xmlns:psf=\"" + std::string(kPsfUri) + "\" xmlns:k=\"" + std::string(kPskUri) + "\" xmlns=\"urn:d\"";
  const std::string ticket = "<psf:PrintTicket" + ns + "><psf:Feature name=\"k:A\"/></psf:PrintTicket>";
  const auto doc = read_schema_document(ticket, SchemaRoot::PrintTicket);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->declarations, (std::vector<NamespaceDecl>{{"psf", std::string(kPsfUri)}, {"k", std::string(kPskUri)}}));
  EXPECT_EQ(doc->features.at(0).name.local, "A");
  EXPECT_EQ(read_schema_document(ticket, SchemaRoot::PrintCapabilities).error(),
            "Wrong document type: expected PrintCapabilities but found PrintTicket");
  EXPECT_EQ(read_schema_document("<Other/>", SchemaRoot::PrintTicket).error(), "Wrong document type: expected PrintTicket but found Other");
  EXPECT_EQ(read_schema_document("<!DOCTYPE x><x/>", SchemaRoot::PrintTicket).error(), "Invalid xml");
  const std::string nameless = "<psf:PrintTicket" + ns + "><psf:Feature name=\"k:A\"/><x/><psf:Feature name=\"k:B\"/>"
                               "<psf:Feature name=\"k:C\"><psf:Feature name=\"k:D\"/><psf:Feature/></psf:Feature></psf:PrintTicket>";
  EXPECT_EQ(read_schema_document(nameless, SchemaRoot::PrintTicket).error(),
            "Invalid print schema: (at psf:PrintTicket/psf:Feature[3]/psf:Feature[2]) the feature has no name");
}

const std::string kCaps = "<psf:PrintCapabilities xmlns:psf=\"" + std::string(kPsfUri) + "\" xmlns:psk=\"" + std::string(kPskUri) +
                          "\" xmlns:xsi=\"" + std::string(kXsiUri) + "\" xmlns:xsd=\"" + std::string(kXsdUri) +
                          "\" xmlns:p=\"urn:p\" version=\"1\">"
                          "<psf:Property name=\"psf:Version\"><psf:Value xsi:type=\"xsd:integer\"> 007 </psf:Value></psf:Property>"
                          "<psf:Feature name=\"psk:PageMediaSize\"><psf:Property name=\"psf:SelectionType\">"
                          "<psf:Value xsi:type=\"xsd:QName\">psk:PickOne</psf:Value></psf:Property>"
                          "<psf:Option name=\"p:Roll\" constrained=\"psk:None\"><psf:Property name=\"psk:DisplayName\">"
                          "<psf:Value xsi:type=\"xsd:string\">A &amp; B &lt;roll&gt;</psf:Value></psf:Property>"
                          "<psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:ParameterRef name=\"psk:RollWidth\"/>"
                          "</psf:ScoredProperty><psf:ScoredProperty name=\"psk:Outer\"><psf:ScoredProperty name=\"p:Inner\">"
                          "<psf:Value>x</psf:Value><psf:Property name=\"p:Deep\"/></psf:ScoredProperty></psf:ScoredProperty>"
                          "</psf:Option><psf:Option/></psf:Feature>"
                          "<psf:ParameterDef name=\"psk:RollWidth\"><psf:Property name=\"psf:DefaultValue\">"
                          "<psf:Value xsi:type=\"xsd:integer\">210000</psf:Value></psf:Property></psf:ParameterDef>"
                          "<psf:ParameterInit name=\"p:Init\"><psf:Value xsi:type=\"xsd:QName\">p:On</psf:Value></psf:ParameterInit>"
                          "</psf:PrintCapabilities>";

TEST(SchemaDoc, PropertiesParametersAndValues) {
  const auto doc = read_schema_document(kCaps, SchemaRoot::PrintCapabilities);
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->properties.size(), 1u);
  EXPECT_EQ(doc->properties[0].value->value.local, "007");  // the model keeps the text as written, trimmed
  EXPECT_FALSE(doc->properties[0].value->is_text());
  const SchemaFeature& media = doc->features.at(0);
  EXPECT_EQ(media.properties.at(0).value->value, (ResolvedName{std::string(kPskUri), "PickOne"}));
  const SchemaOption& roll = media.options.at(0);
  ASSERT_EQ(roll.properties.size(), 3u);
  EXPECT_EQ(roll.properties[0].value->value.local, "A & B <roll>");
  EXPECT_TRUE(roll.properties[0].value->is_text());
  EXPECT_TRUE(roll.properties[1].scored);
  EXPECT_FALSE(roll.properties[1].value);
  EXPECT_EQ(roll.properties[1].parameter, (ResolvedName{std::string(kPskUri), "RollWidth"}));
  const SchemaProperty& inner = roll.properties[2].properties.at(0);
  EXPECT_EQ(inner.name, (ResolvedName{"urn:p", "Inner"}));
  EXPECT_EQ(inner.properties.at(0).name.local, "Deep");
  EXPECT_FALSE(media.options.at(1).name);
  ASSERT_EQ(doc->parameter_defs.size(), 1u);
  EXPECT_EQ(doc->parameter_defs[0].properties.at(0).value->value.local, "210000");
  EXPECT_EQ(doc->parameter_inits.at(0).value->value, (ResolvedName{"urn:p", "On"}));
}

TEST(SchemaDoc, NamelessElementsArePlaced) {
  const std::string head = "<psf:PrintTicket xmlns:psf=\"" + std::string(kPsfUri) + "\">";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<psf:ParameterInit name=\"a\"/><psf:ParameterInit/>", "psf:PrintTicket/psf:ParameterInit[2]) the parameter init"},
      {"<psf:Feature name=\"a\"><psf:Option/><psf:Option><psf:ScoredProperty name=\"s\"/><psf:Property/></psf:Option></psf:Feature>",
       "psf:PrintTicket/psf:Feature[1]/psf:Option[2]/psf:Property[1]) the property"},
      {"<psf:Property name=\"a\"><psf:Property><psf:Value/></psf:Property></psf:Property>",
       "psf:PrintTicket/psf:Property[1]/psf:Property[1]) the property"},
  };
  for (const auto& [body, where] : cases)
    EXPECT_EQ(read_schema_document(head + body + "</psf:PrintTicket>", SchemaRoot::PrintTicket).error(),
              "Invalid print schema: (at " + where + " has no name") << body;
}

TEST(SchemaDoc, WrittenBackReadsTheSame) {
  const auto doc = read_schema_document(kCaps, SchemaRoot::PrintCapabilities);
  ASSERT_TRUE(doc);
  const std::string text = write_schema_document(*doc);
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<psf:PrintCapabilities version=\"1\" xmlns:psf="));
  EXPECT_NE(text.find("A &amp; B &lt;roll&gt;"), std::string::npos);
  EXPECT_EQ(text.find("ns0000"), std::string::npos);
  const auto again = read_schema_document(text, SchemaRoot::PrintCapabilities);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(write_schema_document(*again), text);
  EXPECT_EQ(again->features.at(0).options.at(0).properties.at(2).properties.at(0).properties.at(0).name.uri, "urn:p");
}

TEST(SchemaDoc, NamespacesWithoutPrefixGetGeneratedOnes) {
  SchemaDocument doc;
  doc.declarations = {{"ns0000", "urn:taken"}};
  SchemaFeature& f = doc.features.emplace_back();
  f.name = {"urn:a", "F"};
  f.options.push_back({ResolvedName{"urn:b", "O"}, {}});
  f.options.push_back({ResolvedName{"urn:a", "P"}, {}});
  doc.parameter_inits.push_back({{std::nullopt, "plain"}, SchemaValue{ResolvedName{std::string(kXsdUri), "QName"}, {"urn:taken", "v"}}});
  const std::string text = write_schema_document(doc);
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ns0001:PrintTicket version=\"1\" xmlns:ns0000=\"urn:taken\" xmlns:ns0001=\"" +
                std::string(kPsfUri) + "\" xmlns:ns0002=\"urn:a\" xmlns:ns0003=\"urn:b\" xmlns:ns0004=\"" + std::string(kXsiUri) +
                "\" xmlns:ns0005=\"" + std::string(kXsdUri) +
                "\"><ns0001:Feature name=\"ns0002:F\"><ns0001:Option name=\"ns0003:O\"/><ns0001:Option name=\"ns0002:P\"/></ns0001:Feature>"
                "<ns0001:ParameterInit name=\"plain\"><ns0001:Value ns0004:type=\"ns0005:QName\">ns0000:v</ns0001:Value>"
                "</ns0001:ParameterInit></ns0001:PrintTicket>");
  const auto back = read_schema_document(text, SchemaRoot::PrintTicket);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->parameter_inits.at(0).value->value, (ResolvedName{"urn:taken", "v"}));
}

}  // namespace
}  // namespace brisa::print
