// The message-template filler with directional isolation of the values.
#include "brisa-keymap/template.hpp"

#include <unicode/uchar.h>

#include <fmt/format.h>

#include "brisa-keymap/texts.hpp"
#include "utf8.hpp"

namespace brisa::keymap {
namespace {

// Fills {name} placeholders in translated messages and keeps values of another writing direction
// from disturbing the text around them. fill_template cuts the template into parts, decides once
// for the whole message whether isolation is needed, and then joins the parts. Values are wrapped
// by wrap_in_isolate, which also balances directional controls inside them, so that none reaches
// past its value. Messages that need no isolation come out without added controls.
constexpr char32_t kLri = 0x2066, kRli = 0x2067, kFsi = 0x2068, kPdi = 0x2069;
constexpr char32_t kLre = 0x202A, kRle = 0x202B, kPdf = 0x202C, kLro = 0x202D, kRlo = 0x202E;
constexpr char32_t kLrm = 0x200E, kRlm = 0x200F, kAlm = 0x061C;

bool is_isolate_opener(char32_t c) { return c == kLri || c == kRli || c == kFsi; }
bool is_embedding_opener(char32_t c) { return c == kLre || c == kRle || c == kLro || c == kRlo; }

bool is_directional_control(char32_t c) {
  return is_isolate_opener(c) || is_embedding_opener(c) || c == kPdi || c == kPdf || c == kLrm ||
         c == kRlm || c == kAlm;
}

// Plain ASCII holds no right-to-left character, so most Latin text skips the ICU lookups.
bool has_strong_rtl(std::string_view text) {
  if (!detail::has_non_ascii(text)) return false;
  for (std::size_t i = 0; i < text.size();) {
    const UCharDirection dir = u_charDirection(static_cast<UChar32>(detail::next_char(text, i)));
    if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) return true;
  }
  return false;
}

bool has_directional_control(std::string_view text) {
  if (!detail::has_non_ascii(text)) return false;
  for (std::size_t i = 0; i < text.size();)
    if (is_directional_control(detail::next_char(text, i))) return true;
  return false;
}

// Every opener and PDI is three bytes in UTF-8.
constexpr std::size_t kControlBytes = 3;
// Call only when wrapped_in_isolate is true. A text under six bytes would make the length wrap
// around.
std::string_view strip_isolate(std::string_view wrapped) {
  return wrapped.substr(kControlBytes, wrapped.size() - 2 * kControlBytes);
}

// The text is a view into the template or a value, both of which outlive the parts.
struct Part {
  std::string_view text;
  bool value;
};

}  // namespace

bool wrapped_in_isolate(std::string_view text) {
  if (text.empty()) return false;
  std::size_t i = 0;
  if (!is_isolate_opener(detail::next_char(text, i))) return false;
  int depth = 1;
  while (i < text.size()) {
    const char32_t c = detail::next_char(text, i);
    if (is_isolate_opener(c)) {
      ++depth;
    } else if (c == kPdi && --depth == 0) {
      // The isolate opened first must close at the very end. In LRI a PDI b LRI c PDI the depth
      // reaches 0 after a, so the text is not one wrapped whole.
      return i == text.size();
    }
  }
  return false;
}

std::string wrap_in_isolate(char32_t opener, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2 * kControlBytes);
  detail::append_utf8(out, opener);
  // true: an isolate; false: an embedding.
  std::vector<bool> open;
  int isolates = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = detail::next_char(text, i);
    if (is_embedding_opener(c)) {
      open.push_back(false);
    } else if (c == kPdf) {
      // A PDF with nothing to close, or one that would have to reach across an isolate, is
      // dropped.
      if (open.empty() || open.back()) continue;
      open.pop_back();
    } else if (is_isolate_opener(c)) {
      open.push_back(true);
      ++isolates;
    } else if (c == kPdi) {
      // A stray PDI would close the wrapper itself, so it is dropped. The count of true entries in
      // open equals isolates, which guarantees that the loop below finds one.
      if (isolates == 0) continue;
      while (!open.back()) {
        open.pop_back();
        detail::append_utf8(out, kPdf);
      }
      open.pop_back();
      --isolates;
    }
    // Copies the source bytes, so a malformed sequence passes through unchanged.
    out.append(text.substr(start, i - start));
  }
  // Closes what is still open, innermost first. PDI a RLE b wrapped with FSI becomes FSI a RLE b
  // PDF PDI.
  for (auto it = open.rbegin(); it != open.rend(); ++it) detail::append_utf8(out, *it ? kPdi : kPdf);
  detail::append_utf8(out, kPdi);
  return out;
}

std::string fill_template(std::string_view templ, std::vector<TemplateValue> values) {
  std::vector<Part> parts;
  std::size_t pos = 0;
  while (pos < templ.size()) {
    const std::size_t open = templ.find('{', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = templ.find('}', open + 1);
    // Without a closing brace the rest of the template is literal text.
    if (close == std::string_view::npos) break;
    if (open > pos) parts.push_back({templ.substr(pos, open - pos), false});
    const std::string_view name = templ.substr(open + 1, close - open - 1);
    const TemplateValue* found = nullptr;
    for (const TemplateValue& v : values) {
      if (v.first == name) {
        found = &v;
        break;
      }
    }
    if (found) {
      parts.push_back({found->second, true});
    } else {
      // An unknown placeholder stays visible, braces included.
      parts.push_back({templ.substr(open, close + 1 - open), false});
    }
    pos = close + 1;
  }
  if (pos < templ.size()) parts.push_back({templ.substr(pos), false});

  bool isolate = false;
  for (const Part& part : parts) {
    // One right-to-left character anywhere, in the template or in a value, isolates all non-empty
    // values.
    if (has_strong_rtl(part.text)) {
      isolate = true;
      break;
    }
    if (part.value) {
      // A value's own outer isolate does not count as a reason, only controls inside it.
      const std::string_view inner = wrapped_in_isolate(part.text) ? strip_isolate(part.text) : part.text;
      if (has_directional_control(inner)) {
        isolate = true;
        break;
      }
    }
  }

  std::string out;
  out.reserve(templ.size());
  for (const Part& part : parts) {
    if (!part.value) {
      out += part.text;
    } else if (!isolate) {
      out += wrapped_in_isolate(part.text) ? strip_isolate(part.text) : part.text;
    } else if (!part.text.empty()) {
      if (wrapped_in_isolate(part.text)) {
        std::size_t i = 0;
        // A value that came wrapped keeps its own opener, and so its declared direction. Others
        // get FSI, which takes the direction from the text.
        const char32_t opener = detail::next_char(part.text, i);
        out += wrap_in_isolate(opener, strip_isolate(part.text));
      } else {
        out += wrap_in_isolate(kFsi, part.text);
      }
    }
  }
  return out;
}

std::string default_plural(std::uint64_t n, std::string_view singular, std::string_view plural) {
  const std::string digits = fmt::format("{}", n);
  // Knows two forms only: 1 takes the singular, and 0 takes the plural like the rest.
  return fill_template(n == 1 ? singular : plural, {{"n", digits}});
}

std::string KeymapTexts::plural(std::uint64_t n, std::string_view singular, std::string_view plural) const {
  return default_plural(n, singular, plural);
}

}  // namespace brisa::keymap
