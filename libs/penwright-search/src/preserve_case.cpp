// Carrying the letter case of a match over to its replacement, on ICU's properties and full case
// mapping (root locale).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include "penwright-search/replace.hpp"

namespace penwright::search {
namespace {

// Gives a replacement the letter case of the text it replaces. The matched text is first sorted
// into one of four shapes by counting its upper and lower case letters; the shape then decides
// whether the replacement is mapped whole, mapped in two parts or returned as typed. The mappings
// share one ICU case map, opened on first use and kept until the program ends.
struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

const UCaseMap& case_map() {
  static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> m(ucasemap_open("", 0, &error));
    if (U_FAILURE(error)) {
      std::fprintf(stderr, "penwright: internal error: ICU case mapping unavailable: %s\n", u_errorName(error));
      std::abort();
    }
    return m;
  }();
  return *map;
}

using Mapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(Mapper mapper, std::string_view text) {
  if (text.empty()) return {};
  // Full case mapping can lengthen text: U+0390 grows from 2 bytes to 6 in upper case. Ten bytes
  // of input get a 38-byte buffer.
  std::string out(text.size() * 3 + 8, '\0');
  UErrorCode error = U_ZERO_ERROR;
  int32_t n = mapper(&case_map(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                     static_cast<int32_t>(text.size()), &error);
  // On overflow ICU returns the length it needs. The error must be cleared before the second call,
  // since ICU functions do nothing when handed a failure code.
  if (error == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(n));
    error = U_ZERO_ERROR;
    n = mapper(&case_map(), out.data(), n, text.data(), static_cast<int32_t>(text.size()), &error);
  }
  if (U_FAILURE(error)) return std::string(text);  // invalid UTF-8: left as typed
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string to_upper(std::string_view text) { return map_case(ucasemap_utf8ToUpper, text); }
std::string to_lower(std::string_view text) { return map_case(ucasemap_utf8ToLower, text); }

enum class Shape : std::uint8_t { AsTyped, Upper, Lower, Capitalised };

Shape case_shape(std::string_view matched) {
  std::size_t letters = 0, upper = 0, lower = 0;
  bool first_upper = false;
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(matched.size()); i < n;) {
    UChar32 c = 0;
    U8_NEXT(matched.data(), i, n, c);
    // Digits, punctuation and ill-formed bytes, which U8_NEXT reports as negative, do not affect
    // the shape: "foo_1" is Lower and "42" is AsTyped.
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
    const bool is_upper = u_hasBinaryProperty(c, UCHAR_UPPERCASE);
    if (letters == 0) first_upper = is_upper;
    ++letters;
    upper += is_upper ? 1 : 0;
    lower += u_hasBinaryProperty(c, UCHAR_LOWERCASE) ? 1 : 0;
  }
  if (letters == 0) return Shape::AsTyped;
  // A single capital says too little to count as Upper, so "F" becomes Capitalised, like "Foo";
  // "fooBar" fits no shape and is AsTyped.
  if (letters >= 2 && upper == letters) return Shape::Upper;
  if (lower == letters) return Shape::Lower;
  if (first_upper && upper == 1) return Shape::Capitalised;
  return Shape::AsTyped;
}

}  // namespace

std::string apply_preserve_case(std::string_view matched, std::string_view replacement) {
  switch (case_shape(matched)) {
    case Shape::Upper: return to_upper(replacement);
    case Shape::Lower: return to_lower(replacement);
    case Shape::Capitalised: {
      if (replacement.empty()) return {};
      std::int32_t first_end = 0;
      // Moves past one whole code point, so the cut never splits a multi-byte character: "hELLO"
      // is cut at 1 and becomes "Hello".
      U8_FWD_1(replacement.data(), first_end, static_cast<std::int32_t>(replacement.size()));
      const auto cut = static_cast<std::size_t>(first_end);
      return to_upper(replacement.substr(0, cut)) + to_lower(replacement.substr(cut));
    }
    case Shape::AsTyped: break;
  }
  return std::string(replacement);
}

}  // namespace penwright::search
