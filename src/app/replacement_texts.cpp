// Attribute summaries and replacement texts.
#include "app/replacement_texts.hpp"

namespace penwright::app {
namespace {

constexpr std::size_t summary_value_chars = 24;

// UTF-8 continuation bytes have the form 10xxxxxx: in C3 A9, A9 & C0 is 80 and matches, while C3 &
// C0 is C0 and does not.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool on_boundary(std::string_view text, std::size_t at) {
  // The end of the text is a boundary, and testing it first keeps text[at] in range.
  return at <= text.size() && (at == text.size() || !continuation(text[at]));
}

// The first `count` characters of a UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i) {
    // `seen` grows on lead bytes alone. For the bytes 61 C3 A9 62 and a count of 2, it is 2 on
    // reaching 62, so the loop stops at i = 3 and three bytes are kept, with no character split. A
    // shorter text runs to its end and is returned whole.
    if (!continuation(text[i]) && seen++ == count) break;
  }
  return text.substr(0, i);
}

}  // namespace

std::vector<std::string> attribute_summaries(const std::vector<std::pair<std::string, std::string>>& attributes,
                                             std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < attributes.size() && i < n; ++i) {
    const auto& [name, value] = attributes[i];
    out.push_back(name + "=\"" + std::string(first_chars(value, summary_value_chars)) + "\"");
  }
  return out;
}

std::expected<std::vector<std::string>, search::SearchError> replacement_texts(
    const search::ParsedReplacement& replacement, std::string_view subject,
    const std::vector<search::SearchMatch>& matches, bool preserve_case) {
  std::vector<std::string> out;
  out.reserve(matches.size());
  for (const search::SearchMatch& m : matches) {
    // Replacing such a match would leave bytes that are not UTF-8 in the document.
    if (m.start > m.end || !on_boundary(subject, m.start) || !on_boundary(subject, m.end))
      return std::unexpected(search::SearchError::stopped("a match is not on the text's characters"));
    std::string text = search::apply_replacement(replacement, subject, m);
    // Applied to the expanded text, so what the replacement took from the match is recased as
    // well.
    if (preserve_case) text = search::apply_preserve_case(subject.substr(m.start, m.end - m.start), text);
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace penwright::app
