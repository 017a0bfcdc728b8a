/*
 * Checks HTML in one forward pass and returns findings with their lines and columns. `scan` jumps
 * from '<' to '<' in a lowercased copy and hands finished tags to `start_tag` and `end_tag`, which
 * keep a stack of open elements. Findings collect with byte offsets; `run` then adds unclosed
 * elements and page warnings, and `place` sorts them and works out positions. Lowercasing changes
 * only ASCII letters, so an offset fits both the copy and the original, from which attribute
 * values are cut to keep their case.
 */
#include "web_tools/html_checker.hpp"

#include <penwright-text/chars.hpp>
#include <penwright-text/unicode.hpp>

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <unordered_map>
#include <unordered_set>

namespace penwright::web_tools {
namespace {

using namespace std::string_view_literals;

// Elements that may be left open: no error is given for them at the end of the text or when an
// outer element closes over them.
constexpr std::array kOptionalEnd = {"p"sv,     "li"sv,    "dt"sv,    "dd"sv,    "tr"sv,       "td"sv,
                                     "th"sv,    "html"sv,  "head"sv,  "body"sv,  "thead"sv,    "tbody"sv,
                                     "tfoot"sv, "option"sv, "optgroup"sv, "colgroup"sv};
// These are never put on the stack, so they need no end tag.
constexpr std::array kVoid = {"br"sv,   "hr"sv,   "col"sv,   "img"sv,   "wbr"sv,   "area"sv,  "base"sv,
                              "link"sv, "meta"sv, "embed"sv, "input"sv, "param"sv, "track"sv, "source"sv};
// A start tag closes an open element of the same name only. A <dd> after a <dt> leaves the <dt> on
// the stack, which is harmless because its end tag is optional.
constexpr std::array kClosedBySibling = {"p"sv, "li"sv, "dt"sv, "dd"sv, "tr"sv, "td"sv, "th"sv, "option"sv};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

bool is_attribute_separator(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_ascii_space(char c) { return is_attribute_separator(c) || c == '\v'; }

bool is_white_space_at(std::string_view text, std::size_t pos) {
  return text::is_white_space(text::next_char(text, pos));
}

// `pos` moves only once a character has proved to be white space, so it ends on the first other
// character or at the end of the text.
void skip_white_space(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!text::is_white_space(text::next_char(text, next))) return;
    pos = next;
  }
}

// Must keep the byte length: the scan uses offsets found in this copy to cut pieces from the
// original text.
std::string ascii_lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// A finding before its position is known: positions are worked out in one sweep at the end.
struct PendingFinding {
  std::size_t offset;
  std::string message;
  bool is_error;
};

// The name is a view into Scan::lower_, and the offset is that of the tag's '<'.
struct OpenElement {
  std::string_view name;
  std::size_t offset;
};

class Scan {
 public:
  explicit Scan(std::string_view text) : text_(text), lower_(ascii_lowercase(text)) {}

  HtmlCheck run() {
    scan();
    for (const OpenElement& open : stack_)
      if (!among(kOptionalEnd, open.name) && !full()) error(open.offset, fmt::format("<{}> is never closed", open.name));
    // A fragment without <html or <body gets no page warnings. These two skip the cap, so a check
    // can return up to kMaxHtmlFindings + 2 findings.
    if (lower_.find("<html") != std::string::npos || lower_.find("<body") != std::string::npos) {
      if (!doctype_seen_) pending_.push_back({0, "The document has no <!DOCTYPE html>", false});
      if (!title_seen_) pending_.push_back({0, "The document has no <title>", false});
    }
    return {place(), capped_};
  }

 private:
  bool full() const { return pending_.size() >= kMaxHtmlFindings; }
  void error(std::size_t offset, std::string message) { pending_.push_back({offset, std::move(message), true}); }
  void warning(std::size_t offset, std::string message) { pending_.push_back({offset, std::move(message), false}); }
  bool starts_at(std::size_t pos, std::string_view prefix) const {
    return std::string_view(lower_).substr(pos).starts_with(prefix);
  }
  // Without a '>' this gives the text's length, which ends the scan.
  std::size_t past_next_gt(std::size_t from) const {
    const std::size_t gt = lower_.find('>', from);
    return gt == std::string::npos ? lower_.size() : gt + 1;
  }

  // The first '>' outside quotes from `from`; npos when the tag never ends.
  std::size_t tag_end(std::size_t from) const {
    // Holds the quote character that is open, or 0. In <div title='a>b'> the first '>' is passed
    // over, and a quote of the other kind inside a value changes nothing.
    char quote = 0;
    for (std::size_t i = from; i < text_.size(); ++i) {
      const char c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return i;
      }
    }
    return std::string::npos;
  }

  void scan() {
    const std::size_t size = lower_.size();
    std::size_t pos = 0;
    while (pos < size) {
      // Tested before looking for the next '<', so `capped_` means that text was left when the
      // limit was reached, not that more findings were certain.
      if (full()) {
        capped_ = true;
        return;
      }
      pos = lower_.find('<', pos);
      if (pos == std::string::npos) return;
      const std::size_t left = size - pos;
      if (left >= 4 && starts_at(pos, "<!--")) {
        // The search starts at the '<' itself, so <!--> closes at once: "-->" is found two bytes
        // in and the scan goes on after it.
        const std::size_t close = lower_.find("-->", pos);
        if (close == std::string::npos) return error(pos, "This comment is never closed");
        pos = close + 3;
        continue;
      }
      if (left >= 9 && starts_at(pos, "<!doctype")) {
        if (tag_seen_) warning(pos, "The doctype should come before any element");
        doctype_seen_ = true;
        pos = past_next_gt(pos);
        continue;
      }
      if (left == 1) return;
      if (starts_at(pos, "<!") || starts_at(pos, "<?")) {
        pos = past_next_gt(pos);
        continue;
      }
      const bool is_end = lower_[pos + 1] == '/';
      const std::size_t name_start = pos + (is_end ? 2 : 1);
      const std::string_view name = text::leading_tag_name(std::string_view(lower_).substr(name_start));
      // A '<' before white space is plain text and "</" without a name is passed over, but "a <=
      // b" gets the warning. The scan resumes one byte on.
      if (name.empty()) {
        if (!is_end && !is_white_space_at(text_, pos + 1))
          warning(pos, "A '<' that does not start a tag should be written &lt;");
        ++pos;
        continue;
      }
      const std::size_t name_end = name_start + name.size();
      const std::size_t gt = name_end == size ? std::string::npos : tag_end(name_end);
      // Everything after an unfinished tag could belong to its attributes, so the scan ends here.
      // `run` still reports the elements opened earlier.
      if (gt == std::string::npos) return error(pos, fmt::format("The <{}> tag is never finished with '>'", name));
      tag_seen_ = true;
      if (is_end) {
        end_tag(name, pos);
        pos = gt + 1;
        continue;
      }
      const std::optional<std::size_t> next = start_tag(name, pos, name_end, gt);
      if (!next) return;
      pos = *next;
    }
  }

  void end_tag(std::string_view name, std::size_t at) {
    // open_count_ holds how many elements of each name are on the stack. A nonzero count proves
    // that the loop below will meet the name before the stack is empty; an end tag without a match
    // leaves the stack alone.
    const auto count = open_count_.find(name);
    if (count == open_count_.end() || count->second == 0)
      return error(at, fmt::format("</{}> has no matching start tag", name));
    while (true) {
      // A copy, as pop_back destroys the element. For <div><span></div> this pops the span,
      // reports it at its own offset, then pops the div and returns.
      const OpenElement top = stack_.back();
      stack_.pop_back();
      --open_count_[top.name];
      if (top.name == name) return;
      if (!among(kOptionalEnd, top.name) && !full())
        error(top.offset, fmt::format("<{}> is not closed before </{}>", top.name, name));
    }
  }

  // Where the scan goes on, or none when it stops.
  std::optional<std::size_t> start_tag(std::string_view name, std::size_t at, std::size_t name_end, std::size_t gt) {
    const std::string_view lower_attrs = std::string_view(lower_).substr(name_end, gt - name_end);
    const std::string_view attrs = text_.substr(name_end, gt - name_end);
    // Ids are compared as written, so x and X differ, and empty ids are not compared at all.
    if (const auto id = attribute_value(lower_attrs, attrs, "id"); id && !id->empty()) {
      if (!ids_.insert(*id).second) error(at, fmt::format("The id \"{}\" is used more than once", *id));
    }
    if (name == "img" && !attribute_value(lower_attrs, attrs, "alt")) warning(at, "<img> has no alt text");
    if (name == "a" && !attribute_value(lower_attrs, attrs, "href") && !attribute_value(lower_attrs, attrs, "name") &&
        !attribute_value(lower_attrs, attrs, "id"))
      warning(at, "<a> has neither href nor a name");
    if (name == "title") title_seen_ = true;
    // A '/' before the '>' makes any element complete, even one that is not void, so it is not
    // pushed and <script src=x /> has no content to skip.
    std::string_view trimmed = attrs;
    while (!trimmed.empty() && is_ascii_space(trimmed.back())) trimmed.remove_suffix(1);
    const bool self_closing = trimmed.ends_with('/');
    if ((name == "style" || name == "script") && !self_closing) {
      // Script and style content is not scanned for tags, so the '<' in "if (a<b)" does no harm.
      // The search matches a prefix: "</styles>" ends a style element too.
      const std::size_t close = lower_.find(fmt::format("</{}", name), gt);
      if (close == std::string::npos) {
        // These elements are never on the stack, so `run` could not report them later.
        error(at, fmt::format("<{}> is never closed", name));
        return std::nullopt;
      }
      const std::size_t close_gt = lower_.find('>', close);
      // With no '>' left, going on just past the '<' keeps the cut-off end tag from being reported
      // as well.
      return close_gt == std::string::npos ? close + 1 : close_gt + 1;
    }
    if (among(kVoid, name) || self_closing) return gt + 1;
    // Only the top of the stack counts. In <li>a<li>b the second tag replaces the first, while in
    // <li><b><li> both stay open.
    if (among(kClosedBySibling, name) && !stack_.empty() && stack_.back().name == name) {
      stack_.pop_back();
      --open_count_[name];
    }
    stack_.push_back({name, at});
    ++open_count_[name];
    return gt + 1;
  }

  // Offsets to lines and columns in one forward sweep over the stably sorted findings.
  std::vector<HtmlFinding> place() {
    // Stable, so findings at one offset keep the order they were added in, such as the doctype
    // warning before the title warning.
    std::ranges::stable_sort(pending_, {}, &PendingFinding::offset);
    std::vector<HtmlFinding> placed;
    placed.reserve(pending_.size());
    std::size_t cursor = 0;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    for (PendingFinding& finding : pending_) {
      const std::size_t offset = std::min(finding.offset, text_.size());
      for (; cursor < offset; ++cursor) {
        // UTF-8 continuation bytes add no column. In "éé <= x" the '<' is at byte offset 5 but in
        // column 4.
        const auto byte = static_cast<unsigned char>(text_[cursor]);
        if (byte == '\n') {
          ++line;
          column = 1;
        } else if ((byte & 0xC0) != 0x80) {
          ++column;
        }
      }
      placed.push_back({std::move(finding.message), line, column, finding.is_error});
    }
    return placed;
  }

  std::string_view text_;
  std::string lower_;
  std::vector<OpenElement> stack_;
  // The keys are views into lower_, so that string must not change once the scan has begun.
  std::unordered_map<std::string_view, std::size_t> open_count_;
  std::unordered_set<std::string> ids_;
  std::vector<PendingFinding> pending_;
  bool tag_seen_ = false;
  bool doctype_seen_ = false;
  bool title_seen_ = false;
  bool capped_ = false;
};

}  // namespace

// Finds the name as a substring and then checks both sides of it. Both texts must have the same
// length, since offsets found in `lower` cut the value from `original`: " ID=Top" gives "Top".
std::optional<std::string> attribute_value(std::string_view lower, std::string_view original, std::string_view name) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = lower.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + name.size();
    // Rejects a match inside a longer name, such as the "id" in "hid" or "data-id".
    if (at > 0 && !is_attribute_separator(lower[at - 1])) continue;
    std::size_t pos = from;
    skip_white_space(lower, pos);
    // A name at the very end is an attribute without a value: present but empty, so <img src=a.png
    // alt> counts as having alt text.
    if (pos == lower.size()) return std::string();
    if (lower[pos] == '=') {
      ++pos;
      skip_white_space(lower, pos);
      if (pos == lower.size()) return std::string();
      const char quote = lower[pos];
      if (quote == '"' || quote == '\'') {
        const std::size_t close = lower.find(quote, pos + 1);
        return std::string(original.substr(pos + 1, close == std::string_view::npos ? std::string_view::npos : close - pos - 1));
      }
      // An unquoted value ends at white space or '/', so id=a/b gives "a".
      std::size_t end = pos;
      while (end < lower.size() && lower[end] != '/' && !is_white_space_at(lower, end)) end += text::char_length(static_cast<unsigned char>(lower[end]));
      return std::string(original.substr(pos, end - pos));
    }
    std::size_t next = pos;
    const char32_t c = text::next_char(lower, next);
    // The match was only the start of a longer name, such as "idx", so the search goes on behind
    // it.
    if (c == '-' || text::is_alphabetic(c) || text::is_numeric(c)) continue;
    return std::string();
  }
}

HtmlCheck check_html(std::string_view text) { return Scan(text).run(); }

}  // namespace penwright::web_tools
