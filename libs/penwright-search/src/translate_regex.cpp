// The Caret and Unix dialects: a reader per dialect over one token emitter that tracks groups,
// the repeatable item and the position map.
#include <fmt/format.h>

#include "penwright-search/translate.hpp"
#include "utf8_chars.hpp"

namespace penwright::search {
namespace {

using detail::decode_at;
using detail::Utf8Char;

// Caret and Unix templates, and Unix back references, name a group with a single digit from 1 to
// 9.
constexpr std::size_t max_capture_groups = 9;
constexpr std::string_view any_but_line_break = "[^\\r\\n]";

std::unexpected<TranslateError> fail(std::string message, std::size_t position) {
  return std::unexpected(TranslateError{std::move(message), position});
}

// Adds text as plain members of an open class. A `-` is escaped here, so a caller that wants a
// range must write the dash itself.
void add_class_member(std::string& out, std::string_view member) {
  for (char c : member) {
    if (c == '[' || c == '\\' || c == ']' || c == '^' || c == '-') out += '\\';
    out += c;
  }
}

// The pattern as characters, each with its bytes and its index.
class Reader {
public:
  explicit Reader(std::string_view pattern) : text_(pattern) {}
  bool at_end() const { return at_ >= text_.size(); }
  bool has_next() const { return at_ + current().size < text_.size(); }
  Utf8Char current() const { return decode_at(text_, at_); }
  Utf8Char next() const { return decode_at(text_, at_ + current().size); }
  std::string_view current_text() const { return text_.substr(at_, current().size); }
  std::string_view next_text() const { return text_.substr(at_ + current().size, next().size); }
  std::size_t position() const { return index_; }
  void advance() {
    at_ += current().size;
    ++index_;
  }

private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t index_ = 0;
};

using Step = std::expected<void, TranslateError>;

// Builds the PCRE2 pattern token by token. `item_` is the output offset where the last repeatable
// token starts, and is empty where a quantifier has nothing to repeat. `quantified_` tells whether
// that token already carries a quantifier.
class Emitter {
public:
  // For tokens that cannot be repeated. Clearing `item_` makes a quantifier right after one an
  // error, so `^*` is rejected, as is `a|*`, because the Unix `|` comes through here too.
  void anchor(std::string_view text, std::size_t source) {
    record(source);
    item_.reset();
    quantified_ = false;
    out_ += text;
  }

  void item(std::string_view text, std::size_t source) {
    record(source);
    item_ = out_.size();
    quantified_ = false;
    out_ += text;
  }

  void literal(std::string_view text, std::size_t source) {
    const std::string escaped = escape_regex_text(text);
    // Longer text is grouped so that a quantifier repeats all of it: a CR LF line break followed
    // by `+` must not repeat the LF alone. Empty text becomes `(?:)`, which can still be
    // quantified. The test uses the text before escaping, so `.` counts as one character although
    // it is written `\.`.
    const bool one_char = !text.empty() && decode_at(text, 0).size == text.size();
    item(one_char ? escaped : "(?:" + escaped + ")", source);
  }

  // Offsets of open groups need no shift when a wrapper is inserted, because those groups begin
  // before the item.
  Step quantifier(char q, std::size_t source) {
    if (!item_) return fail("quantifier does not follow anything it can repeat", source);
    // `a+*` becomes `(?:a+)*`. `item_` now marks the start of the wrapper, so a third quantifier
    // wraps once more.
    if (quantified_) {
      // A second quantifier repeats the quantified item, never turning it lazy or possessive.
      out_.insert(*item_, "(?:");
      // Entries from the item onward move by the three bytes of `(?:`: in `a+*` the entry for `+`
      // goes from offset 1 to 4.
      for (auto& pair : map_)
        if (pair.output_offset >= *item_) pair.output_offset += 3;
      out_ += ')';
    }
    record(source);
    out_ += q;
    quantified_ = true;
    return {};
  }

  Step open_capture(std::size_t source) {
    // Groups are counted when they open, which is also the order in which PCRE2 numbers them.
    if (++capture_count_ > max_capture_groups)
      return fail(fmt::format("more than {} capture groups", max_capture_groups), source);
    record(source);
    item_.reset();
    quantified_ = false;
    stack_.push_back({out_.size(), source, true});
    out_ += '(';
    return {};
  }

  // Adjacent alternative groups merge into one: in Caret with `%` as the escape character,
  // `%{a%}%{b%}` becomes `(?:a|b)`, not two groups in a row.
  void open_alternative(std::size_t source) {
    // `alternative_` survives only until the next recorded token, so a quantifier or any text
    // between the two groups starts a new group instead.
    if (alternative_ && alternative_->close_offset + 1 == out_.size()) {
      // Directly after an alternative group: reopen it as a further alternative.
      const Alternative closed = *alternative_;
      out_.pop_back();
      // This path does not call record, so it clears `alternative_` and adds its map entry itself.
      // The `|` takes the offset of the removed `)`, and the later entry for that offset wins in
      // the lookup.
      alternative_.reset();
      map_.push_back({closed.close_offset, source});
      out_ += '|';
      // Keeps the offset and source of the first `%{`, so a quantifier after the last alternative
      // repeats the whole group and an unclosed group is reported where it began.
      stack_.push_back({closed.group_offset, closed.group_source, false});
    } else {
      record(source);
      stack_.push_back({out_.size(), source, false});
      out_ += "(?:";
    }
    item_.reset();
    quantified_ = false;
  }

  // The kind must match the innermost open group, so `%(a%}` is an error and groups always nest.
  Step close_group(bool capturing, std::size_t source) {
    if (stack_.empty() || stack_.back().capturing != capturing)
      return fail("closing group without a matching opening", source);
    const OpenGroup group = stack_.back();
    stack_.pop_back();
    record(source);
    // Must follow record, which clears `alternative_`; and must precede the `)`, so that the
    // offset is the parenthesis's own.
    if (!capturing) alternative_ = Alternative{out_.size(), group.output_offset, group.source};
    out_ += ')';
    // A quantifier after the group repeats all of it, from its opening parenthesis.
    item_ = group.output_offset;
    quantified_ = false;
    return {};
  }

  std::size_t capture_count() const { return capture_count_; }

  // Moves the results out, so the emitter is finished with after this. Of several open groups, the
  // innermost one is reported.
  Translation finish() {
    if (!stack_.empty()) return fail("group is not closed", stack_.back().source);
    return TranslatedPattern{std::move(out_), std::move(map_), capture_count_};
  }

private:
  struct OpenGroup {
    std::size_t output_offset;
    std::size_t source;
    bool capturing;
  };
  struct Alternative {
    std::size_t close_offset;
    std::size_t group_offset;
    std::size_t group_source;
  };

  // Called before the token's text is added, so each pair holds the offset where that text starts.
  // The offsets never decrease, which the binary search in compile_error depends on.
  void record(std::size_t source) {
    map_.push_back({out_.size(), source});
    alternative_.reset();
  }

  std::string out_;
  std::vector<PositionPair> map_;
  std::vector<OpenGroup> stack_;
  std::size_t capture_count_ = 0;
  std::optional<std::size_t> item_;
  bool quantified_ = false;
  std::optional<Alternative> alternative_;
};

// Reads the "[" and the negation mark that may follow it.
std::string open_class(Reader& in, char32_t negation) {
  in.advance();
  if (in.at_end() || in.current().code != negation) return "[";
  in.advance();
  return "[^";
}

// A Caret class from its "["; the reader is left after the closing "]".
std::expected<std::string, TranslateError> caret_class(Reader& in, char32_t escape_char,
                                                       const SearchContext& context) {
  const std::size_t start = in.position();
  std::string out = open_class(in, U'~');
  // `first` holds only for the first member, where `]` and `-` stand for themselves: `[]a]`
  // becomes `[\]a]`.
  for (bool first = true;; first = false) {
    if (in.at_end()) return fail("character class is not closed", start);
    const Utf8Char ch = in.current();
    if (ch.code == escape_char) {
      if (!in.has_next()) return fail("character class is not closed", start);
      const char32_t d = in.next().code;
      // Clipboard and selection are not expanded inside a class; there the pair just means its
      // letter.
      const bool takes_text = d != U'c' && d != U'C' && d != U's' && d != U'S';
      const auto expanded = takes_text ? expand_escape(d, escape_char, context) : std::nullopt;
      add_class_member(out, expanded ? std::string_view(*expanded) : in.next_text());
      in.advance();
      in.advance();
      continue;
    }
    if (ch.code == U']' && !first) break;
    // A dash is a range only between two members: `[a-z]` is kept, while `[a-]` becomes `[a\-]`.
    if (ch.code == U'-' && !first && !(in.has_next() && in.next().code == U']')) {
      out += '-';
    } else {
      add_class_member(out, in.current_text());
    }
    in.advance();
  }
  in.advance();
  return out + "]";
}

// A Unix class from its "["; the reader is left after the closing "]".
std::expected<std::string, TranslateError> unix_class(Reader& in, const SearchContext& context) {
  const std::size_t start = in.position();
  std::string out = open_class(in, U'^');
  for (bool first = true;; first = false) {
    if (in.at_end()) return fail("character class is not closed", start);
    const char32_t c = in.current().code;
    if (c == U']' && !first) break;
    if (c == U'-') {
      out += first || (in.has_next() && in.next().code == U']') ? "\\-" : "-";
    } else if (c == U'\\') {
      // A backslash takes the next character with it, so `\]` is a member and does not close the
      // class.
      if (!in.has_next()) return fail("character class is not closed", start);
      const char32_t d = in.next().code;
      switch (d) {
        case U'D': case U'S': case U'W': case U'd': case U'f': case U'n': case U'r': case U't': case U'w':
          out += '\\';
          out += static_cast<char>(d);
          break;
        // A CR LF line break adds two separate members, since a class matches one character at a
        // time.
        case U'p': add_class_member(out, context.line_break); break;
        // Spelled out as members because the brackets are already open here.
        case U's': out += " \\t\\f\\x0B"; break;
        // In PCRE2 `\v` stands for all vertical white space, line ends included; only the vertical
        // tab is meant here.
        case U'v': out += "\\x0B"; break;
        default: add_class_member(out, in.next_text()); break;
      }
      // Passes the backslash; the advance at the end of the loop passes the character after it.
      in.advance();
    } else {
      add_class_member(out, in.current_text());
    }
    in.advance();
  }
  in.advance();
  return out + "]";
}

bool is_ascii_alnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

}  // namespace

Translation translate_caret(std::string_view pattern, char32_t escape_char, const SearchContext& context) {
  Emitter emit;
  Reader in(pattern);
  while (!in.at_end()) {
    const std::size_t at = in.position();
    const char32_t c = in.current().code;
    // Starts out as success, so calls that cannot fail need not set it.
    Step step;
    if (c == escape_char) {
      if (!in.has_next()) return fail("escape character at the end of the pattern", at);
      const char32_t d = in.next().code;
      if (d == U'(') {
        step = emit.open_capture(at);
      } else if (d == U')') {
        step = emit.close_group(true, at);
      } else if (d == U'{') {
        emit.open_alternative(at);
      } else if (d == U'}') {
        step = emit.close_group(false, at);
      } else {
        const auto expanded = expand_escape(d, escape_char, context);
        // An escape with no meaning of its own makes its character literal, so `%?` matches a
        // question mark. Inserted clipboard or selection text is escaped as one item and cannot
        // act as pattern syntax.
        emit.literal(expanded ? std::string_view(*expanded) : in.next_text(), at);
      }
      if (!step) return std::unexpected(step.error());
      in.advance();
      in.advance();
      continue;
    }
    switch (c) {
      case U'%': emit.anchor("^", at); break;
      case U'$': emit.anchor("$", at); break;
      case U'?': emit.item(any_but_line_break, at); break;
      case U'*':
        emit.item(any_but_line_break, at);
        step = emit.quantifier('*', at);
        break;
      case U'+':
        // `++` is this dialect's "zero or more": `a++` becomes `a*`. The extra advance passes the
        // first plus, and the shared one below passes the second.
        if (in.has_next() && in.next().code == U'+') {
          in.advance();
          step = emit.quantifier('*', at);
        } else {
          step = emit.quantifier('+', at);
        }
        break;
      case U'[': {
        auto cls = caret_class(in, escape_char, context);
        if (!cls) return std::unexpected(cls.error());
        emit.item(*cls, at);
        // The class reader has already passed the `]`, so the shared advance would skip a
        // character.
        continue;
      }
      default: emit.literal(in.current_text(), at); break;
    }
    if (!step) return std::unexpected(step.error());
    in.advance();
  }
  return emit.finish();
}

// The escape character is unnamed because this dialect always uses the backslash.
Translation translate_unix(std::string_view pattern, char32_t, const SearchContext& context) {
  Emitter emit;
  Reader in(pattern);
  while (!in.at_end()) {
    const std::size_t at = in.position();
    const char32_t c = in.current().code;
    Step step;
    switch (c) {
      case U'^': case U'$': case U'|': emit.anchor(in.current_text(), at); break;
      case U'(': step = emit.open_capture(at); break;
      case U')': step = emit.close_group(true, at); break;
      case U'*': case U'+': case U'?': step = emit.quantifier(static_cast<char>(c), at); break;
      case U'.': emit.item(any_but_line_break, at); break;
      case U'[': {
        auto cls = unix_class(in, context);
        if (!cls) return std::unexpected(cls.error());
        emit.item(*cls, at);
        continue;
      }
      case U'\\': {
        if (!in.has_next()) return fail("backslash at the end of the pattern", at);
        const char32_t d = in.next().code;
        switch (d) {
          case U'd': case U'D': case U'w': case U'W': case U'f': case U'n': case U'r': case U't':
            emit.item(fmt::format("\\{}", static_cast<char>(d)), at);
            break;
          // Leaves out CR and LF, so `\s+` does not run over a line end.
          case U's': emit.item("[ \\t\\f\\x0B]", at); break;
          case U'S': emit.item("[^ \\t\\f\\x0B]", at); break;
          case U'v': emit.item("\\x0B", at); break;
          case U'p': emit.literal(context.line_break, at); break;
          default:
            if (d >= U'1' && d <= U'9') {
              const auto n = static_cast<std::size_t>(d - U'0');
              // Only groups opened so far count, so `\1(a)` is an error.
              if (n > emit.capture_count())
                return fail(fmt::format("back reference \\{} names a group that does not exist", n), at);
              // The group keeps a following digit apart: `\1` and then `0` must not be read as
              // `\10`.
              emit.item(fmt::format("(?:\\{})", n), at);
            } else if (is_ascii_alnum(d)) {
              return fail(fmt::format("unknown escape \\{}", static_cast<char>(d)), at);
            } else {
              emit.literal(in.next_text(), at);
            }
        }
        in.advance();
        break;
      }
      default: emit.literal(in.current_text(), at); break;
    }
    if (!step) return std::unexpected(step.error());
    in.advance();
  }
  return emit.finish();
}

}  // namespace penwright::search
