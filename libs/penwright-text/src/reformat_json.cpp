// reformat_json: one pass to cut tokens, one recursive check over them, one pass to write.
#include "penwright-text/reformat_json.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>
#include <penwright-text/large_store.hpp>

namespace penwright::text {

namespace {

using JsonTokens = std::vector<JsonToken>;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The whole character at `offset`, for "Unexpected '{}'".
std::string_view character_at(std::string_view text, std::size_t offset) {
  std::size_t end = offset + 1;
  while (end < text.size() && end - offset < 4 && is_continuation(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(offset, end - offset);
}

bool is_number_byte(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_json_number(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0')
    ++i;
  else if (!digits())
    return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

std::unexpected<std::string> fail(std::string_view text, std::string_view what, std::uint64_t offset) {
  return std::unexpected(fmt::format("{} at {}", what, json_position_text(text, offset)));
}

// The token at or after `i` (blanks skipped) into `token`, moving `i` past it; false at the end of the text.
std::expected<bool, std::string> next_token(std::string_view text, std::size_t& i, JsonToken& token) {
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  if (i >= n) return false;
  const char c = text[i];
  switch (c) {
    case '{':
    case '[': token = {i, 1, JsonTokenKind::Open, c, false}; ++i; return true;
    case '}':
    case ']': token = {i, 1, JsonTokenKind::Close, c, false}; ++i; return true;
    case ':': token = {i, 1, JsonTokenKind::Colon, 0, false}; ++i; return true;
    case ',': token = {i, 1, JsonTokenKind::Comma, 0, false}; ++i; return true;
    default: break;
  }
  if (c == '"') {
    std::size_t j = i + 1;
    while (j < n) {
      const char d = text[j];
      if (d == '\\') {
        j += 2;  // escapes are not checked; a final backslash runs past the end
        continue;
      }
      if (d == '\n') return fail(text, "Line break inside a string", j);
      if (d == '"') break;
      ++j;
    }
    if (j >= n) return fail(text, "Unterminated string", i);
    token = {i, static_cast<std::uint32_t>(j + 1 - i), JsonTokenKind::Scalar, 0, true};
    i = j + 1;
    return true;
  }
  if (c == '-' || is_digit(c)) {
    std::size_t j = i + 1;
    while (j < n && is_number_byte(text[j])) ++j;
    const std::string_view run = text.substr(i, j - i);
    if (!is_json_number(run)) return fail(text, fmt::format("Invalid number {}", run), i);
    token = {i, static_cast<std::uint32_t>(j - i), JsonTokenKind::Scalar, 0, false};
    i = j;
    return true;
  }
  if (is_letter(c)) {
    std::size_t j = i + 1;
    while (j < n && is_letter(text[j])) ++j;
    const std::string_view word = text.substr(i, j - i);
    if (word == "true" || word == "false" || word == "null") {
      token = {i, static_cast<std::uint32_t>(j - i), JsonTokenKind::Scalar, 0, false};
      i = j;
      return true;
    }
  }
  return fail(text, fmt::format("Unexpected '{}'", character_at(text, i)), i);
}

bool is_close(const JsonToken& t, char bracket) { return t.kind == JsonTokenKind::Close && t.bracket == bracket; }

std::string_view token_text(std::string_view text, const JsonToken& t) { return text.substr(t.position, t.length); }

// A small object is cheaper to search in place than to hash.
constexpr std::size_t kLinearKeys = 8;

template <typename Word>
Word load(const char* at) {
  Word w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

// Equal bytes. Most keys are 4 to 16 bytes with their quotes: two loads from each end cover them
// without a call.
template <typename Word>
bool same_ends(std::string_view a, std::string_view b) {
  const std::size_t last = a.size() - sizeof(Word);
  return load<Word>(a.data()) == load<Word>(b.data()) && load<Word>(a.data() + last) == load<Word>(b.data() + last);
}
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() >= 4 && a.size() <= 8) return same_ends<std::uint32_t>(a, b);
  if (a.size() > 8 && a.size() <= 16) return same_ends<std::uint64_t>(a, b);
  return a == b;
}

class KeySet {
 public:
  // False when the key was seen before in this object.
  bool insert(std::string_view key) {
    if (keys_.size() < kLinearKeys) {
      for (std::string_view k : keys_)
        if (same_key(k, key)) return false;
      keys_.push_back(key);
      if (keys_.size() == kLinearKeys) hashed_.insert(keys_.begin(), keys_.end());
      return true;
    }
    return hashed_.insert(key).second;
  }
  // Keeps the storage for the next object at the same depth.
  void clear() {
    if (keys_.size() >= kLinearKeys) hashed_.clear();
    keys_.clear();
  }

 private:
  std::vector<std::string_view> keys_;  // views into the text, which outlives the check
  std::unordered_set<std::string_view> hashed_;
};

// The tokens of a vector, from an index.
struct TokenList {
  const JsonTokens& tokens;
  std::size_t& index;
  std::expected<bool, std::string> next(JsonToken& token) {
    if (index >= tokens.size()) return false;
    token = tokens[index++];
    return true;
  }
};

// The tokens cut from the text as they are asked for.
struct TokenScan {
  std::string_view text;
  std::size_t at = 0;
  std::expected<bool, std::string> next(JsonToken& token) { return next_token(text, at, token); }
};

struct NoWriter {
  void operator()(const JsonToken&) {}
};

// A write cursor over a string's buffer: the bytes go in by plain copies and the string's length is
// set once at the end, as appending token by token costs more than the check itself.
class RawOutput {
 public:
  // Bytes a short copy may read past its piece and write past the cursor.
  static constexpr std::size_t kSlack = 32;

  // Pieces go to `sink` a buffer at a time when there is one; else they stay in `out`.
  RawOutput(std::string& out, std::size_t expected, const JsonSink* sink) : out_(out), sink_(sink) {
    grow(sink == nullptr ? expected : kSinkBuffer);
  }
  // `bytes` must be followed by kSlack readable bytes, as most tokens are in their text.
  void put_padded(std::string_view bytes) {
    if (static_cast<std::size_t>(end_ - at_) < bytes.size() + kSlack) grow(bytes.size() + kSlack);
    if (bytes.size() <= kSlack)
      std::memcpy(at_, bytes.data(), kSlack);  // a fixed size compiles to two moves, not a call
    else
      std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  void put(std::string_view bytes) {
    if (static_cast<std::size_t>(end_ - at_) < bytes.size()) grow(bytes.size());
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  void put(char c) {
    if (at_ == end_) grow(1);
    *at_++ = c;
  }
  void finish() {
    out_.resize(static_cast<std::size_t>(at_ - out_.data()));
    if (sink_ == nullptr) return;
    if (!out_.empty()) (*sink_)(out_);
    out_.clear();
  }

 private:
  // Small enough to stay in the cache and to need no fresh memory after the first pass.
  static constexpr std::size_t kSinkBuffer = std::size_t{1} << 17;

  void grow(std::size_t more) {
    std::size_t used = at_ == nullptr ? out_.size() : static_cast<std::size_t>(at_ - out_.data());
    if (sink_ != nullptr && used > 0) {
      (*sink_)(std::string_view(out_.data(), used));
      used = 0;
    }
    const std::size_t size =
        sink_ != nullptr ? std::max(more, out_.size()) : std::max(used + more, used + used / 2 + 4096);
    // Everything past `used` is written before it is read, or cut off by `finish`.
    out_.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
    text::advise_huge_pages(out_.data(), out_.size());
    at_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }
  std::string& out_;
  const JsonSink* sink_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// Writes each checked token again with a regular layout; an empty bracket pair stays on one line.
class LayoutWriter {
 public:
  LayoutWriter(std::string_view text, RawOutput& out, bool pretty, std::string_view indent, std::string_view line_break)
      : text_(text), out_(out), pretty_(pretty), break_width_(line_break.size()), indent_width_(indent.size()) {
    breaks_ = line_break;
    for (std::uint32_t d = 0; d < kReformatMaxDepth; ++d) breaks_ += indent;
    breaks_.append(RawOutput::kSlack, '\0');
  }
  void operator()(const JsonToken& t) {
    if (opened_ && t.kind != JsonTokenKind::Close) line_break();
    const bool after_open = opened_;
    opened_ = false;
    switch (t.kind) {
      case JsonTokenKind::Open:
        out_.put(t.bracket);
        ++depth_;
        opened_ = pretty_;
        break;
      case JsonTokenKind::Close:
        if (depth_ > 0) --depth_;
        if (!after_open) line_break();
        out_.put(t.bracket);
        break;
      case JsonTokenKind::Colon: out_.put(pretty_ ? std::string_view(": ") : std::string_view(":")); break;
      case JsonTokenKind::Comma:
        out_.put(',');
        line_break();
        break;
      case JsonTokenKind::Scalar:
        if (t.position + t.length + RawOutput::kSlack <= text_.size())
          out_.put_padded(token_text(text_, t));
        else
          out_.put(token_text(text_, t));
        break;
    }
  }

 private:
  void line_break() {
    if (pretty_) out_.put_padded(std::string_view(breaks_).substr(0, break_width_ + indent_width_ * depth_));
  }
  std::string_view text_;
  RawOutput& out_;
  bool pretty_;
  std::size_t break_width_;
  std::size_t indent_width_;
  std::string breaks_;  // the line break, then the indent as often as the deepest nesting needs
  std::uint32_t depth_ = 0;
  bool opened_ = false;  // an open bracket whose line break waits for the next token
};

enum class Expect : std::uint8_t { Value, ValueOrClose, KeyOrClose, Key, Colon, CommaOrClose };

// Checks one value against the grammar, without recursion: `open` holds the brackets around the
// position and one key set per open object. Each checked token goes to `write`.
template <typename Source, typename Writer>
std::expected<void, std::string> check_value(std::string_view text, Source& source, Writer& write,
                                             std::vector<std::string>& notes, std::uint32_t depth) {
  std::vector<char> open;
  std::vector<KeySet> keys;
  Expect expect = Expect::Value;
  JsonToken t;
  while (true) {
    auto got = source.next(t);
    if (!got) return std::unexpected(std::move(got.error()));
    const bool have = *got;
    bool complete = false;  // a value ended with this token
    const auto close = [&] {
      open.pop_back();
      write(t);
      complete = true;
    };
    switch (expect) {
      case Expect::ValueOrClose:
        if (have && is_close(t, ']')) {
          close();
          break;
        }
        [[fallthrough]];
      case Expect::Value:
        if (!have) return fail(text, "Expected a value", text.size());
        if (t.kind == JsonTokenKind::Scalar) {
          write(t);
          complete = true;
        } else if (t.kind == JsonTokenKind::Open) {
          if (depth + open.size() >= kReformatMaxDepth) return fail(text, "Nesting is too deep", t.position);
          open.push_back(t.bracket);
          if (keys.size() < open.size()) keys.resize(open.size());
          keys[open.size() - 1].clear();
          write(t);
          expect = t.bracket == '[' ? Expect::ValueOrClose : Expect::KeyOrClose;
        } else {
          return fail(text, "Expected a value", t.position);
        }
        break;
      case Expect::KeyOrClose:
        if (have && is_close(t, '}')) {
          close();
          break;
        }
        [[fallthrough]];
      case Expect::Key:
        if (!have) return fail(text, "Expected a key string", text.size());
        if (t.kind != JsonTokenKind::Scalar || !t.string) return fail(text, "Expected a key string", t.position);
        if (!keys[open.size() - 1].insert(token_text(text, t)))
          notes.push_back(fmt::format("Duplicate key {} at {}", token_text(text, t), json_position_text(text, t.position)));
        write(t);
        expect = Expect::Colon;
        break;
      case Expect::Colon:
        if (!have) return fail(text, "Expected ':'", text.size());
        if (t.kind != JsonTokenKind::Colon) return fail(text, "Expected ':'", t.position);
        write(t);
        expect = Expect::Value;
        break;
      case Expect::CommaOrClose: {
        const bool array = open.back() == '[';
        const std::string_view message = array ? "Expected ',' or ']'" : "Expected ',' or '}'";
        if (!have) return fail(text, message, text.size());
        if (t.kind == JsonTokenKind::Comma) {
          write(t);
          expect = array ? Expect::Value : Expect::Key;
        } else if (is_close(t, array ? ']' : '}')) {
          close();
        } else {
          return fail(text, message, t.position);
        }
        break;
      }
    }
    if (complete) {
      if (open.empty()) return {};
      expect = Expect::CommaOrClose;
    }
  }
}

}  // namespace

std::string json_position_text(std::string_view text, std::uint64_t offset) {
  const std::size_t end = std::min<std::size_t>(offset, text.size());
  std::uint64_t line = 1, column = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < end; ++i)
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  for (std::size_t i = line_start; i < end; ++i)
    if (!is_continuation(static_cast<unsigned char>(text[i]))) ++column;
  return fmt::format("line {}, column {}", line, column);
}

std::expected<void, std::string> parse_json_value(std::string_view text, const std::vector<JsonToken>& tokens,
                                                  std::size_t& index, std::vector<std::string>& notes,
                                                  std::uint32_t depth) {
  TokenList source{tokens, index};
  NoWriter write;
  return check_value(text, source, write, notes, depth);
}

namespace {

// One pass: tokens are cut, checked and written as they come. A fault the grammar finds still
// yields to a malformed token later in the text, as when the whole text is cut first.
std::expected<void, std::string> reformat(std::string_view text, bool pretty, std::string_view indent,
                                          std::string_view line_break, ReformatOutput& output, const JsonSink* sink) {
  TokenScan source{text};
  RawOutput out(output.text, pretty ? text.size() + text.size() / 2 : text.size(), sink);
  LayoutWriter write(text, out, pretty, indent, line_break);
  JsonToken t;
  {
    std::size_t probe = 0;
    auto first = next_token(text, probe, t);
    if (!first) return std::unexpected(std::move(first.error()));
    if (!*first) return std::unexpected(std::string("No JSON value found"));
  }
  auto checked = check_value(text, source, write, output.notes, 0);
  if (checked) {
    auto more = source.next(t);
    if (!more) return std::unexpected(std::move(more.error()));
    if (*more) checked = fail(text, "Unexpected content after the value", t.position);
  }
  if (!checked) {
    while (true) {
      auto more = source.next(t);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return std::unexpected(std::move(checked.error()));
    }
  }
  // The document's final line break stays, in either layout.
  if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) out.put(line_break);
  out.finish();
  return {};
}

}  // namespace

std::expected<ReformatOutput, std::string> reformat_json(std::string_view text, bool pretty, std::string_view indent,
                                                         std::string_view line_break) {
  ReformatOutput output;
  if (auto done = reformat(text, pretty, indent, line_break, output, nullptr); !done)
    return std::unexpected(std::move(done.error()));
  return output;
}

std::expected<std::vector<std::string>, std::string> reformat_json_to(std::string_view text, bool pretty,
                                                                      std::string_view indent,
                                                                      std::string_view line_break,
                                                                      const JsonSink& sink) {
  ReformatOutput output;
  if (auto done = reformat(text, pretty, indent, line_break, output, &sink); !done)
    return std::unexpected(std::move(done.error()));
  return std::move(output.notes);
}

}  // namespace penwright::text
