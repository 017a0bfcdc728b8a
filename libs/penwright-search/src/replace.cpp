// Parsing replacement templates in each dialect, applying them, and replacing all matches of a range.
#include "penwright-search/replace.hpp"

#include <fmt/format.h>

#include <charconv>

#include "matcher.hpp"
#include "utf8_chars.hpp"

namespace penwright::search {
namespace {

using detail::decode_at;
using Parsed = std::expected<ParsedReplacement, SearchError>;

std::unexpected<SearchError> fail(std::string message) {
  return std::unexpected(SearchError::replacement(std::move(message)));
}

// `token` is quoted as typed: `$3` against two groups reads "$3 refers to group 3, but the
// expression has 2".
std::unexpected<SearchError> no_such_group(std::string_view token, std::uint64_t group, std::size_t group_count) {
  return fail(fmt::format("{} refers to group {}, but the expression has {}", token, group, group_count));
}

// Digits 1 to 9 after the escape character become group references; each other pair goes through
// expand_context_escapes, which copies it unchanged if it is unknown. With `%` as the escape
// character and one group, `a%1%n` gives the text "a", group 1 and a line feed.
Parsed parse_caret(std::string_view text, char32_t escape_char, std::size_t group_count,
                   const SearchContext& context) {
  ParsedReplacement out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto ch = decode_at(text, i);
    // An escape character that ends the template has nothing to pair with and stays as text.
    if (ch.code != escape_char || i + ch.size >= text.size()) {
      out.append_text(text.substr(i, ch.size));
      i += ch.size;
      continue;
    }
    const auto next = decode_at(text, i + ch.size);
    const std::string_view pair = text.substr(i, ch.size + next.size);
    if (next.code >= U'1' && next.code <= U'9') {
      const std::size_t group = next.code - U'0';
      if (group > group_count) return no_such_group(pair, group, group_count);
      out.append_group(group);
    } else {
      out.append_text(expand_context_escapes(pair, escape_char, context));
    }
    i += pair.size();
  }
  return out;
}

// Walks bytes, not characters: the special ones are all ASCII, and no byte of a longer UTF-8
// character can equal one of them. append_text joins the single bytes again.
Parsed parse_unix(std::string_view text, std::size_t group_count, const SearchContext& context) {
  ParsedReplacement out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end is kept as text, so the read of the next byte below stays inside
    // the template.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.append_text(text.substr(i, 1));
      continue;
    }
    const char d = text[++i];
    switch (d) {
      case '0': out.append_group(0); break;
      case 'f': out.append_text("\f"); break;
      case 'n': out.append_text("\n"); break;
      case 'p': out.append_text(context.line_break); break;
      case 'r': out.append_text("\r"); break;
      case 't': out.append_text("\t"); break;
      case 'v': out.append_text("\v"); break;
      default:
        if (d >= '1' && d <= '9') {
          const std::size_t group = static_cast<std::size_t>(d - '0');
          // `i` already stands on the digit, so the token for the message starts one byte earlier,
          // at the backslash.
          if (group > group_count) return no_such_group(text.substr(i - 1, 2), group, group_count);
          out.append_group(group);
        } else {
          out.append_text(text.substr(i, 1));  // bytes of a longer character follow as they are
        }
    }
  }
  return out;
}

// True for an empty view as well, so parse_perl rejects `${}` before it asks.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A group number written in a Perl template: `token` is the reference as typed, for messages.
Parsed perl_number(ParsedReplacement& out, std::string_view digits, std::string_view token, std::string_view lead,
                   std::string_view tail, std::size_t group_count) {
  // Wider than a template needs, so that a long number is compared with the group count rather
  // than cut down to a wrong group. Leading zeros are harmless: `$007` is group 7.
  std::uint64_t group = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), group);
  // from_chars reports a number that does not fit 64 bits, such as one of 30 digits, through
  // `error`.
  if (error != std::errc() || end != digits.data() + digits.size())
    return fail(fmt::format("{}{}{} is too large", lead, digits, tail));
  if (group > group_count) return no_such_group(token, group, group_count);
  out.append_group(static_cast<std::size_t>(group));
  // The group has been added to `out` itself; callers look at this result only for its error.
  return out;
}

// Each recognized form moves `i` past itself and continues. Whatever is left, such as a `$` before
// a letter or at the end, falls through to the bottom, where one byte is copied as text.
Parsed parse_perl(std::string_view text, std::size_t group_count, const GroupNames& group_names) {
  ParsedReplacement out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool has_next = i + 1 < text.size();
    if (c == '$' && has_next) {
      const char d = text[i + 1];
      if (d == '$') {
        out.append_text("$");
        i += 2;
        continue;
      }
      if (d == '&') {
        out.append_group(0);
        i += 2;
        continue;
      }
      if (d >= '0' && d <= '9') {
        // Takes the longest run of digits: `$12` is group 12 even when only one group exists, and
        // is then an error. `${1}2` writes group 1 followed by a "2".
        std::size_t end = i + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        const std::string_view digits = text.substr(i + 1, end - i - 1);
        if (auto step = perl_number(out, digits, text.substr(i, end - i), "$", "", group_count); !step)
          return std::unexpected(step.error());
        i = end;
        continue;
      }
      if (d == '{') {
        // The search starts behind `${` and stops at the first `}`, so a name cannot contain one.
        const std::size_t close = text.find('}', i + 2);
        if (close == std::string_view::npos) return fail("`${` is not closed with `}`");
        const std::string_view inner = text.substr(i + 2, close - i - 2);
        if (inner.empty()) return fail("`${}` names no group");
        // Digits alone are a number, so `${2}` takes the same checks as `$2`; anything else is
        // looked up as a name.
        if (all_digits(inner)) {
          if (auto step = perl_number(out, inner, text.substr(i, close + 1 - i), "${", "}", group_count); !step)
            return std::unexpected(step.error());
        } else {
          const auto found = group_names.find(inner);
          // Doubled braces are how fmt prints a single one, so for the name `year` the message
          // starts with "${year}".
          if (found == group_names.end()) return fail(fmt::format("${{{}}} names a group the expression does not have", inner));
          out.append_group(found->second);
        }
        i = close + 1;
        continue;
      }
    }
    if (c == '\\' && has_next) {
      const char d = text[i + 1];
      // Null means the pair is not an escape; the backslash is then copied as text and the next
      // character is read on its own.
      const char* escaped = d == '\\' ? "\\" : d == 'n' ? "\n" : d == 'r' ? "\r" : d == 't' ? "\t" : nullptr;
      if (escaped != nullptr) {
        out.append_text(escaped);
        i += 2;
        continue;
      }
    }
    out.append_text(text.substr(i, 1));
    ++i;
  }
  return out;
}

// Appends to `out` instead of returning a string, so that replacing many matches fills one buffer.
// A group that took no part in the match has no span and adds nothing. Spans are offsets into
// `text`, which must be the text that was searched.
void append_replacement(std::string& out, const ParsedReplacement& replacement, std::string_view text,
                        const SearchMatch& match) {
  for (const auto& piece : replacement.pieces) {
    if (const auto* literal = std::get_if<LiteralText>(&piece)) {
      out += literal->text;
    } else if (const auto span = match.group(std::get<GroupRef>(piece).group)) {
      out.append(text.substr(span->start, span->end - span->start));
    }
  }
}

}  // namespace

// Joins text onto a preceding literal piece, so two literals never stand side by side when pieces
// are added through here. The parsers rely on this to add text one character or byte at a time:
// `abc` ends up as one piece, not three.
void ParsedReplacement::append_text(std::string_view text) {
  if (text.empty()) return;
  if (!pieces.empty())
    if (auto* last = std::get_if<LiteralText>(&pieces.back())) {
      last->text += text;
      return;
    }
  pieces.emplace_back(LiteralText{std::string(text)});
}

void ParsedReplacement::append_group(std::size_t group) { pieces.emplace_back(GroupRef{group}); }

std::expected<ParsedReplacement, SearchError> parse_replacement(Dialect dialect, std::string_view template_text,
                                                                char32_t escape_char, std::size_t group_count,
                                                                const GroupNames& group_names,
                                                                const SearchContext& context) {
  // Literal knows no groups, so a pair such as `%1` with `%` as the escape character stays as
  // typed. Unix and Perl have the backslash built in and ignore `escape_char`.
  switch (dialect) {
    case Dialect::Literal: {
      ParsedReplacement out;
      out.append_text(expand_context_escapes(template_text, escape_char, context));
      return out;
    }
    case Dialect::Caret: return parse_caret(template_text, escape_char, group_count, context);
    case Dialect::Unix: return parse_unix(template_text, group_count, context);
    case Dialect::Perl: return parse_perl(template_text, group_count, group_names);
  }
  // Reached only for a value that names none of the dialects.
  return ParsedReplacement{};
}

std::expected<ParsedReplacement, SearchError> parse_replacement_for(const CompiledSearch& search,
                                                                    std::string_view template_text,
                                                                    const SearchContext& context) {
  return parse_replacement(search.dialect, template_text, search.escape_char, search.group_count, search.group_names,
                           context);
}

std::string apply_replacement(const ParsedReplacement& replacement, std::string_view text, const SearchMatch& match) {
  std::string out;
  append_replacement(out, replacement, text, match);
  return out;
}

// Builds the new text from the first match's start to the last match's end, and leaves the text
// outside to the caller. In "a1b2c", replacing each digit with "X" gives start 1, end 4 and the
// text "XbX".
ReplacedSpan replace_span_in_range(const CompiledSearch& search, const ParsedReplacement& replacement,
                                   std::string_view text, std::size_t start, std::size_t end,
                                   const KeepGoingFn& keep_going) {
  constexpr std::size_t matches_per_check = 4096;
  ReplacedSpan span;
  const std::size_t last = std::min(end, text.size());
  // The comparison keeps the unsigned subtraction from wrapping when the range is empty or starts
  // past the end of the text.
  span.text.reserve(start < last ? last - start : 0);
  std::size_t copied = 0;
  bool going = true;
  span.stop = detail::scan_range(search, text, start, end, [&](const SearchMatch& match) {
    // `copied` is how far the source has been dealt with. It begins at the first match, so nothing
    // before that match enters the span.
    if (span.count == 0) span.start = copied = match.start;
    // Copies the unchanged text between the previous match and this one. It needs matches in
    // ascending order that do not overlap, or the subtraction would wrap.
    span.text.append(text.substr(copied, match.start - copied));
    append_replacement(span.text, replacement, text, match);
    copied = match.end;
    // The count goes up for every match, but `keep_going` is asked only at 4096, 8192 and so on,
    // and not at all when it is empty.
    if (++span.count % matches_per_check == 0 && keep_going && !keep_going(match.end)) going = false;
    return going;
  });
  // With no match this is 0 and the count is 0; callers must look at the count before they use the
  // offsets.
  span.end = copied;
  if (span.stop || !going) {
    // A partial replace would pass for a complete one: nothing is replaced.
    span = ReplacedSpan{0, 0, {}, 0, std::move(span.stop), !going};
  }
  return span;
}

ReplacedText replace_all_in_range(const CompiledSearch& search, const ParsedReplacement& replacement,
                                  std::string_view text, std::size_t start, std::size_t end) {
  // Without a `keep_going` function the scan cannot be cancelled, so an early end shows up only in
  // `stop`.
  ReplacedSpan span = replace_span_in_range(search, replacement, text, start, end, {});
  ReplacedText result;
  result.count = span.count;
  result.stop = std::move(span.stop);
  // Covers both no match and a stopped search, whose span was emptied: the text comes back
  // unchanged, with `stop` telling the two apart.
  if (span.count == 0) {
    result.text.assign(text);
    return result;
  }
  // The size left once the old span is out and the new one in. "a1b2c" with each digit turned into
  // "XY" needs 5 - 3 + 5 = 7 bytes.
  result.text.reserve(text.size() - (span.end - span.start) + span.text.size());
  result.text.append(text.substr(0, span.start));
  result.text.append(span.text);
  result.text.append(text.substr(span.end));
  return result;
}

}  // namespace penwright::search
