// Case conversions on ICU's case-mapping tables (root locale, so no Turkish or Lithuanian rules).
#include "commands/case_map.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unicode/ucasemap.h>

#include "editor/char_class.hpp"

namespace penwright::commands {
namespace {

// Converts text in two ways that meet in map_into, which appends ICU's output to a string.
// map_whole hands over the text in one call, so ICU sees the context of each char; map_each goes
// char by char and lets a callback choose the mapping. Each conversion opens its own case map and
// closes it through CaseMap, and an ICU failure ends the program, so callers get no error result.
struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};
using CaseMap = std::unique_ptr<UCaseMap, CaseMapCloser>;

// Never returns a null map, so callers use it unchecked.
CaseMap open_case_map() {
  UErrorCode error = U_ZERO_ERROR;
  CaseMap map(ucasemap_open("", 0, &error));
  if (U_FAILURE(error)) {
    std::fprintf(stderr, "penwright: internal error: ICU case mapping unavailable: %s\n", u_errorName(error));
    std::abort();
  }
  return map;
}

using Mapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Grows the output until ICU fits; one char maps to at most three, each at most four bytes.
void map_into(const UCaseMap* map, Mapper mapper, std::string_view text, std::string& out) {
  std::size_t at = out.size();
  // Resized rather than reserved, because ICU writes straight into the string's storage. One byte
  // of input gets 19 bytes of room.
  out.resize(at + text.size() * 3 + 16);
  UErrorCode error = U_ZERO_ERROR;
  int32_t n = mapper(map, out.data() + at, static_cast<int32_t>(out.size() - at), text.data(),
                     static_cast<int32_t>(text.size()), &error);
  // On overflow ICU returns the length it needs, so the second call fits exactly. The error must
  // be reset first, since ICU functions do nothing when handed a failure code.
  if (error == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(at + static_cast<std::size_t>(n));
    error = U_ZERO_ERROR;
    n = mapper(map, out.data() + at, n, text.data(), static_cast<int32_t>(text.size()), &error);
  }
  if (U_FAILURE(error)) {
    std::fprintf(stderr, "penwright: internal error: ICU case mapping failed: %s\n", u_errorName(error));
    std::abort();
  }
  // Cuts off the unused room, so the next append starts right after the mapped text.
  out.resize(at + static_cast<std::size_t>(n));
}

int32_t to_upper(const UCaseMap* m, char* d, int32_t c, const char* s, int32_t n, UErrorCode* e) {
  return ucasemap_utf8ToUpper(m, d, c, s, n, e);
}
int32_t to_lower(const UCaseMap* m, char* d, int32_t c, const char* s, int32_t n, UErrorCode* e) {
  return ucasemap_utf8ToLower(m, d, c, s, n, e);
}

std::string map_whole(std::string_view text, Mapper mapper) {
  CaseMap map = open_case_map();
  std::string out;
  map_into(map.get(), mapper, text, out);
  return out;
}

// Maps char by char, so no mapping sees its neighbours; a null mapper copies the char.
template <typename Choose>
std::string map_each(std::string_view text, Choose choose) {
  // Opened once and shared by all chars of the text.
  CaseMap map = open_case_map();
  std::string out;
  out.reserve(text.size());
  std::string one;
  for (char32_t c : editor::to_u32(text)) {
    one.clear();
    editor::append_utf8(one, c);
    if (Mapper mapper = choose(c)) map_into(map.get(), mapper, one, out);
    else out += one;
  }
  return out;
}

}  // namespace

std::string to_upper_full(std::string_view text) { return map_whole(text, to_upper); }

std::string to_lower_full(std::string_view text) { return map_whole(text, to_lower); }

std::string capitalize_text(std::string_view text) {
  // Captured by reference, so it carries the word state from one char to the next. An apostrophe
  // ends a word: "don't" becomes "Don'T".
  bool word_start = true;
  return map_each(text, [&](char32_t c) -> Mapper {
    if (!editor::is_alphanumeric(c)) {
      word_start = true;
      return nullptr;
    }
    Mapper mapper = word_start ? to_upper : to_lower;
    // A digit uses up the word start as well: "3RD" becomes "3rd".
    word_start = false;
    return mapper;
  });
}

std::string invert_case_text(std::string_view text) {
  // Never returns null, so chars without case also go through ICU, which leaves them unchanged.
  return map_each(text, [](char32_t c) -> Mapper { return editor::is_uppercase(c) ? to_lower : to_upper; });
}

}  // namespace penwright::commands
