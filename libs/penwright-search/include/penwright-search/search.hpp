// Compiled searches on PCRE2 and the primitives every find and replace rests on.
//
// Texts are UTF-8 and every position in and out is a byte offset. A position given to a find
// operation is limited to the text and moved forward to a character boundary. Each call validates
// the UTF-8 of its text once (an invalid text stops the search with PCRE2's UTF-8 error), then
// matches without re-checking, so counting many matches stays linear.
//
// Threads: a CompiledSearch is immutable; copies share the compiled code, and any number of
// threads may search with it at once. Each call uses its own match data; the JIT stack belongs to
// the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-search/query.hpp"
#include "penwright-search/translate.hpp"

namespace penwright::search {

struct SearchError {
  enum class Kind : std::uint8_t {
    Empty,        // the pattern is empty
    Invalid,      // it does not translate or compile
    Replacement,  // a replacement template is wrong
    Stopped,      // PCRE2 failed while matching (match limit, JIT stack, bad UTF-8): the result is incomplete
  };
  Kind kind = Kind::Empty;
  std::optional<std::size_t> position;  // Invalid: characters of the typed pattern, from 0
  std::string message;

  static SearchError empty() { return {Kind::Empty, std::nullopt, {}}; }
  static SearchError invalid(std::optional<std::size_t> position, std::string message) {
    return {Kind::Invalid, position, std::move(message)};
  }
  static SearchError replacement(std::string message) { return {Kind::Replacement, std::nullopt, std::move(message)}; }
  static SearchError stopped(std::string message) { return {Kind::Stopped, std::nullopt, std::move(message)}; }
  bool operator==(const SearchError&) const = default;
};

// The message the user sees, shown unchanged by every caller.
std::string search_error_text(const SearchError& error);

struct MatchSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const MatchSpan&) const = default;
};

// One match. Group 0 is the whole match (start, end); capture group n is captures[n - 1], absent
// when the group took no part. Kept this small so that a list of millions of matches stays cheap.
struct SearchMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::optional<MatchSpan>> captures;

  std::size_t group_slots() const { return captures.size() + 1; }  // group_count + 1
  std::optional<MatchSpan> group(std::size_t n) const {
    if (n == 0) return MatchSpan{start, end};
    return n <= captures.size() ? captures[n - 1] : std::nullopt;
  }
  bool empty() const { return start == end; }
  bool operator==(const SearchMatch&) const = default;
};

using GroupNames = std::map<std::string, std::size_t, std::less<>>;

namespace detail {
struct CompiledCode;  // the PCRE2 code with its JIT code; defined by the search source

// Append-only storage in fixed blocks: growing never copies, and blocks stay small enough for the
// allocator to reuse them.
template <typename T>
class BlockStore {
public:
  std::size_t size() const { return size_; }
  const T& operator[](std::size_t i) const { return blocks_[i >> block_bits][i & (block_size - 1)]; }
  void push_back(const T& value) {
    if ((size_ & (block_size - 1)) == 0) blocks_.push_back(std::make_unique<T[]>(block_size));
    blocks_.back()[size_ & (block_size - 1)] = value;
    ++size_;
  }

private:
  static constexpr std::size_t block_bits = 12;
  static constexpr std::size_t block_size = std::size_t{1} << block_bits;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};
}  // namespace detail

// Made only by compile_query; searching with a default-constructed one aborts.
struct CompiledSearch {
  std::shared_ptr<const detail::CompiledCode> code;
  GroupNames group_names;  // for a name several groups share, the highest number
  std::size_t group_count = 0;
  char32_t escape_char = U'^';
  Dialect dialect = Dialect::Literal;
};

std::expected<CompiledSearch, SearchError> compile_query(const SearchQuery& query, const SearchContext& context);

// One match or none. A matching error is a Stopped error: the answer is unknown, not "no match".
using FoundMatch = std::expected<std::optional<SearchMatch>, SearchError>;

// The first match at or after `from`.
FoundMatch find_first_from(const CompiledSearch& search, std::string_view text, std::size_t from);

// A list of matches of one search, kept compactly: a dense range can hold millions of them, so
// whole-match spans and capture spans live in separate block storage that grows without copying.
class MatchList {
public:
  explicit MatchList(std::size_t group_count = 0) : group_count_(group_count) {}

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.size() == 0; }
  MatchSpan span(std::size_t i) const { return spans_[i]; }  // the whole match, without copying captures
  SearchMatch operator[](std::size_t i) const;
  void push_back(const SearchMatch& match);

  class iterator {
  public:
    using value_type = SearchMatch;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const MatchList* list, std::size_t i) : list_(list), i_(i) {}
    SearchMatch operator*() const { return (*list_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const iterator&) const = default;

  private:
    const MatchList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

private:
  std::size_t group_count_;
  detail::BlockStore<MatchSpan> spans_;
  detail::BlockStore<std::optional<MatchSpan>> captures_;  // group_count_ per match
};

// Every successive match inside [start, end); the range end acts as the end of the text. After an
// empty match the scan moves on one character, CR LF counting as one.
struct FoundMatches {
  MatchList matches;
  std::optional<SearchError> stop;  // Stopped: the matches above are only those found before it
};
FoundMatches find_in_range(const CompiledSearch& search, std::string_view text, std::size_t start, std::size_t end);

// The matches of find_in_range, all of them counted but only the first `keep` stored: a view that
// shows a bounded number of them need not hold millions.
struct CountedMatches {
  MatchList first;
  std::size_t count = 0;
  std::optional<SearchError> stop;  // Stopped: count and first cover only the matches before it
};
CountedMatches count_in_range(const CompiledSearch& search, std::string_view text, std::size_t start, std::size_t end,
                              std::size_t keep);

// The match that ends at or before `before` and starts last.
FoundMatch find_last_before(const CompiledSearch& search, std::string_view text, std::size_t before);

// The offset just after the character at `position` (a boundary); the length + 1 at the end.
std::size_t next_char_boundary(std::string_view text, std::size_t position);

}  // namespace penwright::search
