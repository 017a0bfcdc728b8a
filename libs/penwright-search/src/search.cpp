// Compiling a query on PCRE2, mapping its errors onto the pattern as typed, and the find primitives.
#include "penwright-search/search.hpp"
#include "penwright-search/search_valid.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "matcher.hpp"
#include "utf8_chars.hpp"

namespace penwright::search {

namespace detail {
namespace {

// Room for a long line: PCRE2's own default JIT stack (32 KiB) overflows on a few tens of thousands
// of characters. The stack is reserved, not touched, until a match needs it.
constexpr std::size_t jit_stack_start = 32 * 1024;
constexpr std::size_t jit_stack_max = 64 * 1024 * 1024;

// One per thread: a CompiledSearch is shared between threads, so it cannot own a JIT stack.
class ThreadMatchContext {
public:
  ThreadMatchContext()
      : context_(pcre2_match_context_create(nullptr)),
        stack_(pcre2_jit_stack_create(jit_stack_start, jit_stack_max, nullptr)) {
    if (context_ != nullptr && stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, stack_);
  }
  ThreadMatchContext(const ThreadMatchContext&) = delete;
  ThreadMatchContext& operator=(const ThreadMatchContext&) = delete;
  ~ThreadMatchContext() {
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(stack_);
  }
  pcre2_match_context* get() const { return context_; }

private:
  pcre2_match_context* context_;
  pcre2_jit_stack* stack_;
};

const CompiledCode* code_of(const CompiledSearch& search) {
  if (!search.code) std::abort();
  return search.code.get();
}

pcre2_match_context* thread_match_context() {
  thread_local ThreadMatchContext context;
  return context.get();
}

}  // namespace

std::string pcre2_message(int error_code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  const int length = pcre2_get_error_message(error_code, buffer.data(), buffer.size());
  if (length < 0) return fmt::format("PCRE2 error {}", error_code);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

std::size_t limit_to_boundary(std::string_view text, std::size_t position) {
  position = std::min(position, text.size());
  while (position < text.size() && is_continuation(static_cast<unsigned char>(text[position]))) ++position;
  return position;
}

std::size_t step_past_empty(std::string_view text, std::size_t position) {
  if (position + 1 < text.size() && text[position] == '\r' && text[position + 1] == '\n') return position + 2;
  return next_char_boundary(text, position);
}

Matcher::Matcher(const CompiledSearch& search, std::string_view subject, bool subject_valid)
    : search_code_(code_of(search)),
      code_(search_code_->code),
      jit_(search_code_->jit),
      subject_(subject),
      data_(pcre2_match_data_create_from_pattern(code_, nullptr)),
      context_(thread_match_context()),
      group_count_(search.group_count),
      validated_(subject_valid) {
  if (data_ == nullptr) std::abort();
}

Matcher::~Matcher() { pcre2_match_data_free(data_); }

CompiledCode::CompiledCode(pcre2_code* compiled, bool jit_compiled) : code(compiled), jit(jit_compiled) {
  std::uint32_t options = 0;
  pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &options);
  matches_invalid_utf = (options & PCRE2_MATCH_INVALID_UTF) != 0;
  std::uint32_t lookbehind = 0;
  pcre2_pattern_info(code, PCRE2_INFO_MAXLOOKBEHIND, &lookbehind);
  max_lookbehind = lookbehind;
}

bool Matcher::subject_is_valid(std::size_t from) const {
  if (search_code_->matches_invalid_utf) return true;
  // PCRE2 reads no further back than the longest lookbehind.
  for (std::size_t back = 0; back < search_code_->max_lookbehind && from > 0; ++back) {
    --from;
    while (from > 0 && is_continuation(static_cast<unsigned char>(subject_[from]))) --from;
  }
  return valid_utf8(subject_.substr(from));
}

bool Matcher::find(std::size_t from, SearchMatch& match) {
  static constexpr char no_text = 0;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(subject_.empty() ? &no_text : subject_.data());
  // The subject's UTF-8 is checked once, here rather than by PCRE2, which would check it again on
  // every call and make counting matches quadratic. A bad text is left to PCRE2 to report.
  int rc = 0;
  if (!validated_ && !subject_is_valid(from)) {
    rc = pcre2_match(code_, subject, subject_.size(), from, 0, data_, context_);
  } else if (jit_) {
    rc = pcre2_jit_match(code_, subject, subject_.size(), from, 0, data_, context_);
  } else {
    rc = pcre2_match(code_, subject, subject_.size(), from, PCRE2_NO_UTF_CHECK, data_, context_);
  }
  validated_ = true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) {
    error_ = SearchError::stopped(pcre2_message(rc));
    return false;
  }
  read_match(rc, match);
  return true;
}

Matcher::Found Matcher::find_in_window(std::size_t from, SearchMatch& match) {
  static constexpr char no_text = 0;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(subject_.empty() ? &no_text : subject_.data());
  // The JIT code is compiled for complete matches only; the interpreter serves partial ones.
  const int rc = pcre2_match(code_, subject, subject_.size(), from, PCRE2_NO_UTF_CHECK | PCRE2_PARTIAL_HARD, data_,
                             context_);
  if (rc == PCRE2_ERROR_PARTIAL) return Found::partial;
  if (rc == PCRE2_ERROR_NOMATCH) return Found::none;
  if (rc < 0) {
    error_ = SearchError::stopped(pcre2_message(rc));
    return Found::none;
  }
  read_match(rc, match);
  return Found::match;
}

void Matcher::read_match(int rc, SearchMatch& match) const {
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
  match.start = ovector[0];
  match.end = ovector[1];
  match.captures.resize(group_count_);
  for (std::size_t n = 1; n <= group_count_; ++n) {
    const bool set = n < static_cast<std::size_t>(rc) && ovector[2 * n] != PCRE2_UNSET;
    match.captures[n - 1] = set ? std::optional<MatchSpan>(MatchSpan{ovector[2 * n], ovector[2 * n + 1]}) : std::nullopt;
  }
}

}  // namespace detail

namespace {

using detail::CompiledCode;

struct CompileFailure {
  int code = 0;
  std::size_t offset = 0;
};

std::expected<pcre2_code*, CompileFailure> compile_pcre2(std::string_view pattern, std::uint32_t options) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) std::abort();
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                   &offset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) return std::unexpected(CompileFailure{error, offset});
  return code;
}

std::uint32_t compile_options(const SearchQuery& query) {
  // \C matches one code unit, which can be half a character: every match must stay on characters.
  std::uint32_t options = PCRE2_UTF | PCRE2_MULTILINE | PCRE2_NEVER_BACKSLASH_C;
  if (!query.match_case) options |= PCRE2_CASELESS;
  if (query.dialect == Dialect::Perl) {
    if (query.dot_all) options |= PCRE2_DOTALL;
    if (query.unicode_classes) options |= PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  }
  return options;
}

Translation translate(const SearchQuery& query, const SearchContext& context) {
  switch (query.dialect) {
    case Dialect::Literal: return translate_literal(query.pattern, query.escape_char, context);
    case Dialect::Caret: return translate_caret(query.pattern, query.escape_char, context);
    case Dialect::Unix: return translate_unix(query.pattern, query.escape_char, context);
    case Dialect::Perl: break;
  }
  return TranslatedPattern{query.pattern, {{0, 0}}, 0};
}

// PCRE2's error as the user sees it: the message's last part, at the character typed.
SearchError compile_error(const SearchQuery& query, const TranslatedPattern& translated, CompileFailure failure,
                          std::size_t prefix_length) {
  std::string message = detail::pcre2_message(failure.code);
  if (const auto colon = message.rfind(": "); colon != std::string::npos) message.erase(0, colon + 2);
  const std::size_t offset = failure.offset > prefix_length ? failure.offset - prefix_length : 0;
  std::optional<std::size_t> position;
  if (query.dialect == Dialect::Perl) {
    position = detail::count_chars(query.pattern, std::min(offset, query.pattern.size()));
  } else {
    const auto& map = translated.position_map;
    const auto after = std::upper_bound(map.begin(), map.end(), offset,
                                        [](std::size_t value, const PositionPair& pair) { return value < pair.output_offset; });
    if (after != map.begin()) position = std::prev(after)->source_position;
  }
  return SearchError::invalid(position, std::move(message));
}

GroupNames read_group_names(const pcre2_code* code) {
  std::uint32_t count = 0;
  std::uint32_t entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  GroupNames names;
  for (std::uint32_t i = 0; i < count; ++i) {
    PCRE2_SPTR entry = table + static_cast<std::size_t>(i) * entry_size;
    const std::size_t number = (static_cast<std::size_t>(entry[0]) << 8) | entry[1];
    std::string name(reinterpret_cast<const char*>(entry + 2));
    auto& slot = names[std::move(name)];
    slot = std::max(slot, number);
  }
  return names;
}

}  // namespace

std::string search_error_text(const SearchError& error) {
  switch (error.kind) {
    case SearchError::Kind::Empty: return "the search expression is empty";
    case SearchError::Kind::Invalid:
      if (error.position) return fmt::format("invalid expression at character {}: {}", *error.position + 1, error.message);
      return fmt::format("invalid expression: {}", error.message);
    case SearchError::Kind::Replacement: return fmt::format("invalid replacement: {}", error.message);
    case SearchError::Kind::Stopped: return fmt::format("the search stopped: {}", error.message);
  }
  return error.message;
}

std::expected<CompiledSearch, SearchError> compile_query(const SearchQuery& query, const SearchContext& context) {
  if (query.pattern.empty()) return std::unexpected(SearchError::empty());
  auto translated = translate(query, context);
  if (!translated) return std::unexpected(SearchError::invalid(translated.error().position, translated.error().message));
  const std::uint32_t options = compile_options(query);

  std::string text = translated->pcre2_pattern;
  std::size_t prefix_length = 0;
  if (query.whole_word) {
    if (query.dialect == Dialect::Perl) {
      // A Perl pattern may end inside \Q or a (?x) comment, which would swallow the suffix. Checked
      // alone first, so that a dangling escape cannot pair up with the closing text and compile.
      auto alone = compile_pcre2(text, options);
      if (!alone) return std::unexpected(compile_error(query, *translated, alone.error(), 0));
      pcre2_code_free(*alone);
      // \E ends a quote (and is ignored elsewhere); "(?#" LF "(?#)" is one comment group unless a
      // "#" comment is open, which the LF then ends before an empty comment group.
      text += "\\E(?#\n(?#)";
    }
    auto wrapped = wrap_whole_word(text, query.extra_word_chars.value_or(""));
    text = std::move(wrapped.text);
    prefix_length = wrapped.prefix_length;
  }

  auto compiled = compile_pcre2(text, options);
  if (!compiled) return std::unexpected(compile_error(query, *translated, compiled.error(), prefix_length));
  // Without JIT code the interpreter serves.
  const bool jit = pcre2_jit_compile(*compiled, PCRE2_JIT_COMPLETE) == 0;

  CompiledSearch search;
  search.code = std::make_shared<const CompiledCode>(*compiled, jit);
  std::uint32_t capture_count = 0;
  pcre2_pattern_info(*compiled, PCRE2_INFO_CAPTURECOUNT, &capture_count);
  search.group_count = capture_count;
  search.group_names = read_group_names(*compiled);
  search.escape_char = query.escape_char;
  search.dialect = query.dialect;
  return search;
}

std::size_t next_char_boundary(std::string_view text, std::size_t position) {
  if (position >= text.size()) return text.size() + 1;
  std::size_t next = position + 1;
  while (next < text.size() && detail::is_continuation(static_cast<unsigned char>(text[next]))) ++next;
  return next;
}

namespace {

FoundMatch first_match(detail::Matcher& matcher, std::string_view text, std::size_t from) {
  SearchMatch match;
  if (matcher.find(detail::limit_to_boundary(text, from), match)) return match;
  if (matcher.error()) return std::unexpected(*matcher.error());
  return std::nullopt;
}

}  // namespace

FoundMatch find_first_from(const CompiledSearch& search, std::string_view text, std::size_t from) {
  detail::Matcher matcher(search, text);
  return first_match(matcher, text, from);
}

FoundMatch find_first_from_valid(const CompiledSearch& search, std::string_view text, std::size_t from) {
  detail::Matcher matcher(search, text, true);
  return first_match(matcher, text, from);
}

SearchMatch MatchList::operator[](std::size_t i) const {
  SearchMatch match{spans_[i].start, spans_[i].end, {}};
  match.captures.reserve(group_count_);
  for (std::size_t n = 0; n < group_count_; ++n) match.captures.push_back(captures_[i * group_count_ + n]);
  return match;
}

void MatchList::push_back(const SearchMatch& match) {
  spans_.push_back({match.start, match.end});
  for (std::size_t n = 0; n < group_count_; ++n) captures_.push_back(n < match.captures.size() ? match.captures[n] : std::nullopt);
}

FoundMatches find_in_range(const CompiledSearch& search, std::string_view text, std::size_t start, std::size_t end) {
  FoundMatches found{MatchList(search.group_count), std::nullopt};
  found.stop = detail::scan_range(search, text, start, end,
                                  [&](const SearchMatch& match) { found.matches.push_back(match); });
  return found;
}

CountedMatches count_in_range(const CompiledSearch& search, std::string_view text, std::size_t start, std::size_t end,
                              std::size_t keep) {
  CountedMatches counted{MatchList(search.group_count), 0, std::nullopt};
  counted.stop = detail::scan_range(search, text, start, end, [&](const SearchMatch& match) {
    if (counted.count++ < keep) counted.first.push_back(match);
  });
  return counted;
}

FoundMatch find_last_before(const CompiledSearch& search, std::string_view text, std::size_t before) {
  const std::size_t limit = detail::limit_to_boundary(text, before);
  detail::Matcher matcher(search, text);
  std::optional<SearchMatch> result;
  SearchMatch match;
  std::size_t p = 0;
  // No attempt starts at the limit: what it finds does not count, and its matching error would
  // stand in for an answer already known.
  while (p < limit && matcher.find(p, match)) {
    if (match.start >= limit) break;
    if (match.end <= limit) result = match;
    // Restarting one character after the start also finds matches overlapping earlier ones; past
    // an empty match CR LF is one step, so the answer never sits between CR and LF.
    p = match.empty() ? detail::step_past_empty(text, match.start) : next_char_boundary(text, match.start);
  }
  if (matcher.error()) return std::unexpected(*matcher.error());
  return result;
}

}  // namespace penwright::search
