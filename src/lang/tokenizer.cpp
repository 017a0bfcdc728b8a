// The line tokenizer: one pass over the chars of a line with a fixed look-ahead, driven by the record.
#include "lang/tokenizer.hpp"

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "lang/chars.hpp"
#include "lang/word_table.hpp"

namespace penwright::lang {
namespace {

// Turns a line into tokens by decoding it to code points and letting `Scanner` walk them from left
// to right. At each step the current state picks a handler, which emits a token, may change the
// state and returns the position just after the token. A sink type chosen at compile time decides
// whether tokens are stored or dropped, so the full and the exit-only scan share one set of rules.
// Lines are linked just by the entry and exit states, so a caller must pass them in document
// order. `code_mask` is derived from the finished tokens.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// The few rules tied to one language id, and the ASCII chars that may start a rule other than a
// number, a word, punctuation or a run of text (a comment or string marker, a variable sign).
struct Rules {
  bool rust = false;
  bool powershell = false;
  bool batch = false;
  bool yaml = false;
  bool makefile = false;
  bool dollar_variables = false;
  char32_t escape = '\\';  // 0: strings have no escape
  std::array<bool, 128> special{};
  explicit Rules(const LanguageDef& lang) {
    std::string_view id = lang.id;
    rust = id == "rust";
    powershell = id == "powershell";
    batch = id == "batch";
    yaml = id == "yaml";
    makefile = id == "makefile";
    // Reads `makefile` and `powershell`, so it must come after both are set.
    dollar_variables = id == "php" || id == "perl" || id == "shell" || makefile || powershell || id == "dockerfile";
    // Without an escape, a backslash is ordinary text: `"a\"` closes at its second quote.
    if (id == "vb" || id == "sql" || batch || id == "pascal" || id == "applescript") escape = 0;
    if (powershell) escape = '`';
    // Chars from 128 up have no slot and need none: `normal` takes its shortcut for ASCII chars
    // alone, so the others still go through the full list of tests.
    auto mark = [this](char32_t c) {
      if (c < 128) special[c] = true;
    };
    // `front()` needs a non-empty marker, so a language without block comments must leave the
    // optional unset rather than hold an empty string.
    if (lang.block_open) mark(static_cast<unsigned char>(lang.block_open->front()));
    if (lang.line_comment) mark(static_cast<unsigned char>(lang.line_comment->front()));
    for (char32_t q : lang.quotes) mark(q);
    if (rust) mark('\'');
    if (dollar_variables) mark('$');
    if (batch) mark('%');
    if (powershell) mark('-');
  }
};

// The table is built once, on the first call, and then shared. A record outside it gets its rules
// built in `own`, so the returned reference lives only as long as the caller's optional.
const Rules& rules_for(const LanguageDef& lang, std::optional<Rules>& own) {
  static const std::array<Rules, language_count> table = [] {
    return [&]<std::size_t... i>(std::index_sequence<i...>) {
      return std::array<Rules, language_count>{Rules(LANGUAGES[i])...};
    }(std::make_index_sequence<language_count>());
  }();
  std::size_t index = language_index(lang);
  if (index < language_count) return table[index];
  return own.emplace(lang);
}

// Where tokens go: a list, or nowhere when only the exit state is wanted (then words are not looked up).
struct TokenSink {
  // Makes `word` look words up; the exit-only sink turns this off because a word's kind does not
  // affect the state.
  static constexpr bool classify = true;
  std::vector<Token>& out;
  void operator()(std::size_t a, std::size_t b, TokenKind k) { out.push_back({a, b, k}); }
};
struct NullSink {
  static constexpr bool classify = false;
  void operator()(std::size_t, std::size_t, TokenKind) {}
};

class Scanner {
public:
  Scanner(const LanguageDef& lang, const char32_t* c, std::size_t n)
      : lang_(lang), rules_(rules_for(lang, own_rules_)), c_(c), n_(n) {}

  // Every handler returns a position past the one it was given, which ends the loop and makes the
  // tokens join without gaps. Handlers change `st` through the reference, so the next round
  // dispatches on the new state.
  template <typename Sink>
  LineState run(LineState st, Sink& emit) {
    st = readable(st);
    std::size_t p = 0;
    while (p < n_) {
      if (is_string_state(st)) {
        p = continued_string(p, static_cast<char32_t>(st), st, emit);
      } else if (st == LineState::BlockComment) {
        // `readable` admits BlockComment just for a language with a closing marker, so the
        // optional has a value here. The search includes p itself, so a line that begins with the
        // marker closes at once.
        std::size_t close = find(p, *lang_.block_close);
        if (close == npos) {
          emit(p, n_, TokenKind::Comment);
          return st;
        }
        std::size_t end = close + lang_.block_close->size();
        emit(p, end, TokenKind::Comment);
        st = LineState::Normal;
        p = end;
      } else if (st == LineState::InTag) {
        p = in_tag(p, st, emit);
      } else {
        p = normal(p, st, emit);
      }
    }
    return st;
  }

private:
  const LanguageDef& lang_;
  std::optional<Rules> own_rules_;  // for a record outside the table
  // Must stay declared after `own_rules_`: members are initialised in declaration order, and
  // `rules_for` may build into that optional while this reference is being bound.
  const Rules& rules_;
  const char32_t* c_;
  std::size_t n_;

  // Keeps a state just if the scanner can act on it for this language; a string state passes for
  // all of them, as its value already names the quote to look for.
  LineState readable(LineState st) const {
    if (is_string_state(st)) return st;
    if (st == LineState::BlockComment && lang_.block_close) return st;
    if (st == LineState::InTag && lang_.markup) return st;
    return LineState::Normal;
  }

  bool at(std::size_t i, std::string_view marker) const {
    // Needs i <= n_, since the unsigned difference would wrap otherwise. Writing it as a
    // subtraction also avoids an overflow of i plus the marker size.
    if (marker.size() > n_ - i) return false;
    for (std::size_t k = 0; k < marker.size(); ++k)
      if (c_[i + k] != static_cast<unsigned char>(marker[k])) return false;
    return true;
  }
  std::size_t find(std::size_t from, std::string_view marker) const {
    // `from` may equal n_, as when a comment opener ends the line; the loop then does not run and
    // the result is npos.
    for (std::size_t i = from; i < n_ && marker.size() <= n_ - i; ++i)
      if (at(i, marker)) return i;
    return npos;
  }
  std::size_t find_char(std::size_t from, char32_t ch) const {
    for (std::size_t i = from; i < n_; ++i)
      if (c_[i] == ch) return i;
    return npos;
  }
  bool is_quote(char32_t ch) const { return lang_.quotes.find(ch) != std::u32string_view::npos; }
  bool is_space_at(std::size_t i) const { return i < n_ && is_white_space(c_[i]); }

  template <typename Sink>
  std::size_t continued_string(std::size_t p, char32_t quote, LineState& st, Sink& emit) {
    // Starts at p, not p + 1, because the opening quote is on an earlier line. A backslash as the
    // last char moves i past the end, which just ends the loop; the token then stops at n_ and the
    // state stays as it was.
    for (std::size_t i = p; i < n_; ++i) {
      if (c_[i] == '\\') {
        ++i;
      } else if (c_[i] == quote) {
        emit(p, i + 1, TokenKind::String);
        st = LineState::Normal;
        return i + 1;
      }
    }
    emit(p, n_, TokenKind::String);
    return n_;
  }

  template <typename Sink>
  std::size_t in_tag(std::size_t p, LineState& st, Sink& emit) {
    char32_t ch = c_[p];
    if (ch == '>') {
      emit(p, p + 1, TokenKind::Tag);
      st = LineState::Normal;
      return p + 1;
    }
    // Takes `/>` as one Tag token; on its own, the slash would come out as Punctuation.
    if (ch == '/' && p + 1 < n_ && c_[p + 1] == '>') {
      emit(p, p + 2, TokenKind::Tag);
      st = LineState::Normal;
      return p + 2;
    }
    if (is_quote(ch)) {
      // Values have no escapes and do not change the state, so an unclosed one runs to the line
      // end and the next line resumes inside the tag.
      std::size_t close = find_char(p + 1, ch);
      std::size_t end = close == npos ? n_ : close + 1;
      emit(p, end, TokenKind::String);
      return end;
    }
    if (is_alphanumeric(ch) || ch == '-' || ch == ':' || ch == '_') {
      std::size_t end = name_run(p + 1);
      emit(p, end, TokenKind::Attribute);
      return end;
    }
    emit(p, p + 1, TokenKind::Punctuation);
    return p + 1;
  }

  // Alphanumeric chars and - . : _ (tag and attribute names).
  std::size_t name_run(std::size_t i) const {
    while (i < n_ && (is_alphanumeric(c_[i]) || c_[i] == '-' || c_[i] == '.' || c_[i] == ':' || c_[i] == '_')) ++i;
    return i;
  }

  template <typename Sink>
  std::size_t normal(std::size_t p, LineState& st, Sink& emit) {
    char32_t ch = c_[p];
    // Shortcut for the common chars that can start no marker. Markup is kept out of it because `<`
    // and `&` are not in `special`.
    if (ch < 128 && !rules_.special[ch] && !lang_.markup) return plain(p, emit);
    // Must be tested before the line comment, because one marker can begin with the other: Lua's
    // `--[[` would otherwise match `--` and swallow the rest of the line.
    if (lang_.block_open && at(p, *lang_.block_open)) {
      std::size_t close = find(p + lang_.block_open->size(), *lang_.block_close);
      if (close == npos) {
        emit(p, n_, TokenKind::Comment);
        st = LineState::BlockComment;
        return n_;
      }
      std::size_t end = close + lang_.block_close->size();
      emit(p, end, TokenKind::Comment);
      return end;
    }
    if (lang_.line_comment && at(p, *lang_.line_comment)) {
      emit(p, n_, TokenKind::Comment);
      return n_;
    }
    // Returns before the quote test, so quotes in the text between tags stay Text.
    if (lang_.markup) return markup_normal(p, st, emit);
    // When no literal is found the quote falls through to the later rules, which is how a lifetime
    // such as `'a` is reached.
    if (rules_.rust && ch == '\'') {
      if (std::size_t end = rust_char_literal(p); end != npos) {
        emit(p, end, TokenKind::String);
        return end;
      }
    }
    if (is_quote(ch)) return string(p, st, emit);
    // `dollar_variable` reads the next char without a check of its own, so p + 1 < n_ is its
    // precondition; a lone sign at the line end becomes Punctuation.
    if (ch == '$' && rules_.dollar_variables && p + 1 < n_) {
      if (std::size_t end = dollar_variable(p); end != npos) {
        emit(p, end, TokenKind::Type);
        return end;
      }
    }
    if (ch == '%' && rules_.batch && p + 1 < n_) {
      if (std::size_t end = percent_variable(p); end != npos) {
        emit(p, end, TokenKind::Type);
        return end;
      }
    }
    // Looking back one char tells a parameter from a subtraction: in `x -eq` the dash follows a
    // space, in `1-2` a digit.
    if (ch == '-' && rules_.powershell && p + 1 < n_ && is_letter(c_[p + 1]) && (p == 0 || !is_alphanumeric(c_[p - 1]))) {
      std::size_t end = p + 1;
      while (end < n_ && is_alphanumeric(c_[end])) ++end;
      emit(p, end, is_powershell_operator(lower_word(p, end)) ? TokenKind::Keyword : TokenKind::Attribute);
      return end;
    }
    return plain(p, emit);
  }

  // Numbers, words, punctuation and runs of other chars: what is left when no marker starts at p.
  template <typename Sink>
  std::size_t plain(std::size_t p, Sink& emit) {
    char32_t ch = c_[p];
    if (is_ascii_digit(ch)) {
      // The run is not validated: hex digits, suffixes and repeated dots all stay in one token, so
      // `1.2.3` is a single Number.
      std::size_t end = p + 1;
      while (end < n_ && (is_ascii_letter(c_[end]) || is_ascii_digit(c_[end]) || c_[end] == '.' || c_[end] == '_')) ++end;
      emit(p, end, TokenKind::Number);
      return end;
    }
    // `#` can start a word but not continue one, so `#include` is looked up whole. Languages that
    // use it as a comment marker have already matched it before this point.
    if (is_letter(ch) || ch == '_' || ch == '#') return word(p, emit);
    if (is_ascii_punctuation(ch)) {
      emit(p, p + 1, TokenKind::Punctuation);
      return p + 1;
    }
    // Takes the first char unconditionally, since it may itself be alphanumeric without being a
    // letter, such as a superscript digit; testing it as well would give an empty token and no
    // progress.
    std::size_t end = p + 1;
    while (end < n_ && !(is_alphanumeric(c_[end]) || c_[end] == '_' || is_ascii_punctuation(c_[end]))) ++end;
    emit(p, end, TokenKind::Text);
    return end;
  }

  template <typename Sink>
  std::size_t markup_normal(std::size_t p, LineState& st, Sink& emit) {
    char32_t ch = c_[p];
    if (ch == '<') {
      std::size_t end = p + 1;
      if (end < n_ && (c_[end] == '!' || c_[end] == '/' || c_[end] == '?')) ++end;
      end = name_run(end);
      emit(p, end, TokenKind::Tag);
      // Set even if no name follows, so a bare `<` in text also opens a tag.
      st = LineState::InTag;
      return end;
    }
    if (ch == '&') {
      std::size_t end = p + 1;
      while (end < n_ && c_[end] != ';' && !is_white_space(c_[end])) ++end;
      // The closing `;` belongs to the token, while an entity cut off by the line end stops at n_.
      end = end < n_ ? end + 1 : n_;
      emit(p, end, TokenKind::Keyword);
      return end;
    }
    std::size_t end = p + 1;
    while (end < n_ && c_[end] != '&' && c_[end] != '<') ++end;
    emit(p, end, TokenKind::Text);
    return end;
  }

  // The end of a Rust char literal at p, or npos when the quote starts none (a lifetime).
  std::size_t rust_char_literal(std::size_t p) const {
    // The plain form is exactly three chars, as in `'a'`; a lifetime has no quote at p + 2.
    if (p + 2 < n_ && c_[p + 1] != '\\' && c_[p + 2] == '\'') return p + 3;
    // The scan begins at p + 3 so that the escaped char is skipped: in `'\''` the quote at p + 2
    // is content and the one at p + 3 closes.
    if (p + 3 < n_ && c_[p + 1] == '\\')
      for (std::size_t i = p + 3; i <= p + 12 && i < n_; ++i)
        if (c_[i] == '\'') return i + 1;
    return npos;
  }

  template <typename Sink>
  std::size_t string(std::size_t p, LineState& st, Sink& emit) {
    char32_t quote = c_[p];
    for (std::size_t i = p + 1; i < n_; ++i) {
      // Tested before the quote so that an escaped quote does not close the string. As the last
      // char of the line, the escape moves i past the end and the string counts as unclosed.
      if (rules_.escape != 0 && c_[i] == rules_.escape) {
        ++i;
      } else if (c_[i] == quote) {
        emit(p, i + 1, TokenKind::String);
        return i + 1;
      }
    }
    // The rest of the line is String in either case; for other quotes the state stays Normal, so
    // the next line starts as code.
    emit(p, n_, TokenKind::String);
    // Only Rust strings, template literals and raw strings go on past the end of a line.
    if ((rules_.rust && quote == '"') || quote == '`') st = string_state(quote);
    return n_;
  }

  std::size_t dollar_variable(std::size_t p) const {
    if (c_[p + 1] == '{' || (rules_.makefile && c_[p + 1] == '(')) {
      std::size_t close = find_char(p + 2, c_[p + 1] == '{' ? U'}' : U')');
      // Without a closing bracket, the rest of the line counts as the variable.
      return close == npos ? n_ : close + 1;
    }
    std::size_t end = p + 1;
    while (end < n_) {
      char32_t ch = c_[end];
      // A colon needs a letter after it, so `$env:TEMP` is one token but `$a:` ends before the
      // colon.
      if (is_alphanumeric(ch) || ch == '_' || (ch == ':' && end + 1 < n_ && is_letter(c_[end + 1])))
        ++end;
      else
        break;
    }
    return end > p + 1 ? end : npos;
  }

  std::size_t percent_variable(std::size_t p) const {
    auto ascii_alnum = [](char32_t ch) { return is_ascii_letter(ch) || is_ascii_digit(ch); };
    char32_t next = c_[p + 1];
    if (next == '~' || next == '%' || is_ascii_digit(next)) {
      std::size_t q = p + 1;
      // Steps over the second sign of a doubled one, so `%%i` is read like `%1` from here on, and
      // a bare `%%` is a token by itself.
      if (next == '%') ++q;
      if (q < n_ && c_[q] == '~') {
        ++q;
        while (q < n_ && is_ascii_letter(c_[q]) && q + 1 < n_ && ascii_alnum(c_[q + 1])) ++q;
      }
      // The loop above stops at the last letter or digit so that it is taken here: in `%~dp0` it
      // passes `d` and `p`, and this takes `0`. Without a tilde, just one char is taken, so `%10`
      // gives `%1` and then a number.
      if (q < n_ && ascii_alnum(c_[q])) ++q;
      return q;
    }
    std::size_t end = p + 1;
    while (end < n_) {
      char32_t ch = c_[end];
      if (is_alphanumeric(ch) || ch == ',' || ch == ':' || ch == '=' || ch == '_' || ch == '~')
        ++end;
      else
        break;
    }
    // A named variable needs both a name and the closing sign; `100%` and `%a b%` therefore give
    // npos and the sign becomes Punctuation.
    return end < n_ && end > p + 1 && c_[end] == '%' ? end + 1 : npos;
  }

  template <typename Sink>
  std::size_t word(std::size_t p, Sink& emit) {
    std::size_t end = p + 1;
    auto word_run = [&] {
      while (end < n_ && (is_alphanumeric(c_[end]) || c_[end] == '_')) ++end;
    };
    word_run();
    if (rules_.powershell) {
      bool extended = false;
      // Joins further parts while a letter follows the dash, so `Get-ChildItem` is one Tag token,
      // but `a-1` ends after `a`.
      while (end + 1 < n_ && c_[end] == '-' && is_letter(c_[end + 1])) {
        end += 2;
        while (end < n_ && is_alphanumeric(c_[end])) ++end;
        extended = true;
      }
      if (extended) {
        emit(p, end, TokenKind::Tag);
        return end;
      }
    }
    // `rem` must be the whole word. This stays outside the lookup below because it takes the rest
    // of the line, which both sinks must skip alike.
    if (rules_.batch && end - p == 3 && (end == n_ || is_white_space(c_[end])) && lower_word(p, end) == "rem") {
      emit(p, n_, TokenKind::Comment);
      return n_;
    }
    if constexpr (Sink::classify) {
      TokenKind kind = classify_word(lang_, lang_.case_insensitive ? lower_word(p, end) : ascii_word(p, end));
      // Promotes just words that matched no list, so a YAML key that is also a keyword keeps its
      // kind.
      if (kind == TokenKind::Text && rules_.yaml && end < n_ && c_[end] == ':' && (end + 1 == n_ || is_white_space(c_[end + 1])))
        kind = TokenKind::Attribute;
      emit(p, end, kind);
    }
    return end;
  }

  // The chars p..end as text for the word lists: empty when they are not ASCII (no listed word
  // matches then), lower-cased in full for the case-insensitive languages.
  std::string_view ascii_word(std::size_t p, std::size_t end) {
    // An empty result stands for no match, for long and non-ASCII words alike.
    if (end - p > word_buffer_.size()) return {};
    for (std::size_t i = p; i < end; ++i) {
      if (c_[i] >= 0x80) return {};
      word_buffer_[i - p] = static_cast<char>(c_[i]);
    }
    // The view points into the shared buffer, so it must be used before the next lookup overwrites
    // it.
    return {word_buffer_.data(), end - p};
  }
  std::string_view lower_word(std::size_t p, std::size_t end) {
    bool ascii = true;
    for (std::size_t i = p; i < end; ++i) ascii &= c_[i] < 0x80;
    if (ascii) {
      std::string_view w = ascii_word(p, end);
      // `w` views `word_buffer_`, so lowering the buffer in place also changes the returned text.
      for (std::size_t i = 0; i < w.size(); ++i)
        if (w[i] >= 'A' && w[i] <= 'Z') word_buffer_[i] = static_cast<char>(w[i] + 32);
      return w;
    }
    // Full lower-casing may turn a non-ASCII char into ASCII (the Kelvin sign becomes k).
    lowered_ = lower_case(std::u32string_view(c_ + p, end - p));
    // Read as unsigned because a signed char would be negative for such bytes and pass the test.
    for (unsigned char b : lowered_)
      if (b >= 0x80) return {};
    return lowered_;
  }

  std::array<char, 32> word_buffer_{};  // longer words match nothing in any list
  // Backs the view that `lower_word` returns for a word with non-ASCII chars, so that view is
  // valid until the next such word.
  std::string lowered_;
};

// Decodes into a stack buffer for the usual short line and runs the scanner over it.
template <typename Sink>
LineState scan_line(const LanguageDef& lang, std::string_view line, LineState entry, Sink& sink) {
  constexpr std::size_t small = 512;
  char32_t stack[small];
  std::unique_ptr<char32_t[]> heap;
  char32_t* chars = stack;
  // A char takes at least one byte in UTF-8, so a buffer of `line.size()` elements fits any
  // decoded line.
  if (line.size() > small) {
    heap = std::make_unique_for_overwrite<char32_t[]>(line.size());
    chars = heap.get();
  }
  std::size_t n = decode_utf8_into(line, chars);
  return Scanner(lang, chars, n).run(entry, sink);
}

}  // namespace

std::string_view token_kind_name(TokenKind kind) {
  // Indexed by the enum's value, so the order must follow `TokenKind`.
  static constexpr std::string_view names[] = {"Text", "Keyword", "Type",      "String",     "Comment",
                                               "Number", "Tag",   "Attribute", "Punctuation"};
  return names[static_cast<std::size_t>(kind)];
}

TokenizedLine tokenize_line(const LanguageDef& lang, std::string_view line, LineState entry) {
  TokenizedLine out;
  if (lang.id == "text") {
    if (!line.empty()) out.tokens.push_back({0, count_chars(line), TokenKind::Text});
    return out;
  }
  // An empty line passes its entry state on unchanged, which keeps a comment or string open across
  // blank lines.
  if (line.empty()) {
    out.exit = entry;
    return out;
  }
  out.tokens.reserve(line.size() / 3 + 2);
  TokenSink sink{out.tokens};
  out.exit = scan_line(lang, line, entry, sink);
  return out;
}

// The two early returns must match those of `tokenize_line`, or the exit states of the two would
// differ.
LineState line_exit_state(const LanguageDef& lang, std::string_view line, LineState entry) {
  if (lang.id == "text") return LineState::Normal;
  if (line.empty()) return entry;
  NullSink sink;
  return scan_line(lang, line, entry, sink);
}

std::vector<bool> code_mask(const LanguageDef& lang, std::string_view line, LineState entry) {
  TokenizedLine t = tokenize_line(lang, line, entry);
  // Starts as all code and clears the tokens' ranges. Its size comes from `count_chars`, so it
  // must agree with the char positions the tokens use.
  std::vector<bool> mask(count_chars(line), true);
  for (const Token& tok : t.tokens)
    if (tok.kind == TokenKind::String || tok.kind == TokenKind::Comment)
      for (std::size_t i = tok.start; i < tok.end; ++i) mask[i] = false;
  return mask;
}

}  // namespace penwright::lang
