// The snippets of the HTML toolbar: elements around the selection, lists, images, links, form controls.
#include <string>
#include <vector>

#include "penwright-text/html.hpp"
#include "penwright-text/lines.hpp"
#include "white_space.hpp"

namespace penwright::text {

namespace {

// Builds pieces of HTML as text plus a caret, a byte offset from the start of the piece. Except
// for the list, the functions gather attributes and go through one helper that writes the start
// tag; elements with content add it and their end tag afterwards. Attribute values are escaped,
// while tags, attribute names and the selection are written as given, so markup inside the
// selection survives.
std::string attribute_text(std::span<const HtmlAttribute> attributes) {
  std::string out;
  for (const HtmlAttribute& a : attributes) out.append(" ").append(a.name).append("=\"").append(escape_html(a.value)).append("\"");
  return out;
}

// "<tag attributes>" with the caret at the end.
HtmlSnippet empty_element(std::string_view tag, std::span<const HtmlAttribute> attributes) {
  std::string text = "<" + std::string(tag) + attribute_text(attributes) + ">";
  // Read before text is moved from, as its size is unspecified afterwards.
  const std::uint64_t caret = text.size();
  return {std::move(text), caret};
}

}  // namespace

HtmlSnippet wrap_html_element(std::string_view selection, std::string_view tag, std::span<const HtmlAttribute> attributes) {
  HtmlSnippet out = empty_element(tag, attributes);
  out.text.append(selection).append("</").append(tag).append(">");
  // An empty selection keeps the caret after the start tag: "<b></b>" has it at 3, while wrapping
  // "x" puts it at 8, after "</b>".
  if (!selection.empty()) out.caret = out.text.size();
  return out;
}

HtmlSnippet html_align(std::string_view selection, HtmlAlignment alignment) {
  // Indexed by the enumerator's value, so the order must match HtmlAlignment, and a new enumerator
  // needs a name here.
  static constexpr const char* names[] = {"left", "right", "center", "justify"};
  const HtmlAttribute style{"style", std::string("text-align: ") + names[static_cast<int>(alignment)]};
  return wrap_html_element(selection, "div", {&style, 1});
}

HtmlSnippet html_color_span(std::string_view selection, std::string_view property, std::string_view color) {
  const HtmlAttribute style{"style", std::string(property) + ": " + std::string(color)};
  return wrap_html_element(selection, "span", {&style, 1});
}

HtmlSnippet html_list(std::string_view selection, bool ordered, std::string_view indent) {
  const std::string_view terminator = majority_line_terminator(selection);
  const std::string_view tag = ordered ? "ol" : "ul";
  std::string text;
  text.append("<").append(tag).append(">").append(terminator);
  for (const Line& line : split_lines(selection)) {
    const std::string_view item = trim_white_space(line.content);
    // Blank lines yield no item: the lines "a", "" and " b" give two items, a and b, without the
    // space.
    if (!item.empty()) text.append(indent).append("<li>").append(item).append("</li>").append(terminator);
  }
  text.append("</").append(tag).append(">");
  // A selection that took in its last line ending gets one back, or the text after it would move
  // up behind the closing tag.
  if (!selection.empty() && (selection.back() == '\n' || selection.back() == '\r')) text += terminator;
  const std::uint64_t caret = text.size();
  return {std::move(text), caret};
}

HtmlSnippet html_image(std::string_view source, std::string_view alternative, std::optional<std::uint32_t> width,
                       std::optional<std::uint32_t> height) {
  // The alt attribute is written even when empty; a missing width or height leaves its attribute
  // out.
  std::vector<HtmlAttribute> attributes{{"src", std::string(source)}, {"alt", std::string(alternative)}};
  if (width) attributes.push_back({"width", std::to_string(*width)});
  if (height) attributes.push_back({"height", std::to_string(*height)});
  return empty_element("img", attributes);
}

// The selection becomes the link's content as it is, while link_text is used only for an empty
// selection and is escaped. An absent address or id leaves its attribute out, but an empty one is
// still written.
HtmlSnippet html_anchor(std::string_view selection, std::optional<std::string_view> address,
                        std::optional<std::string_view> id, std::string_view link_text) {
  std::vector<HtmlAttribute> attributes;
  if (address) attributes.push_back({"href", std::string(*address)});
  if (id) attributes.push_back({"id", std::string(*id)});
  // An empty link leaves the caret between the tags, where the link text is to be typed.
  return wrap_html_element(selection.empty() ? escape_html(link_text) : std::string(selection), "a", attributes);
}

HtmlSnippet html_input(HtmlInputType type, std::string_view name, std::string_view value) {
  // The order must match HtmlInputType, whose value is the index.
  static constexpr const char* types[] = {"button", "checkbox", "hidden", "image", "password", "radio", "text"};
  std::vector<HtmlAttribute> attributes{{"type", types[static_cast<int>(type)]}};
  if (!name.empty()) attributes.push_back({"name", std::string(name)});
  if (!value.empty()) attributes.push_back({"value", std::string(value)});
  return empty_element("input", attributes);
}

HtmlSnippet html_textarea(std::string_view name, std::optional<std::uint32_t> rows, std::optional<std::uint32_t> columns,
                          std::string_view content) {
  std::vector<HtmlAttribute> attributes;
  if (!name.empty()) attributes.push_back({"name", std::string(name)});
  if (rows) attributes.push_back({"rows", std::to_string(*rows)});
  if (columns) attributes.push_back({"cols", std::to_string(*columns)});
  HtmlSnippet out = empty_element("textarea", attributes);
  out.text += escape_html(content);
  // Taken before the end tag is added, so the caret stands inside the element, after the content.
  out.caret = out.text.size();
  out.text += "</textarea>";
  return out;
}

}  // namespace penwright::text
