// Parsing the embedded conversion tables and the once-only cells that hold them.
#include "penwright-io/cjk_tables.hpp"

#include <cstdio>
#include <cstdlib>

#include "cjk_tables_data.hpp"
#include "utf8.hpp"

namespace penwright::io {
namespace {

// Turns packed byte strings into lookup tables between 16-bit codes and UTF-8 text, and keeps one
// table per character set. A record is a code, a length byte and that many bytes of text; the
// parser walks the records and fills both directions. A table is parsed on the first call of its
// accessor and shared from then on. Malformed data ends the process after printing its offset, so
// callers get no error to handle.
[[noreturn]] void fail(const char* what, std::size_t at) {
  std::fprintf(stderr, "%s: invalid text at body offset %zu\n", what, at);
  std::abort();
}

struct Record {
  std::uint16_t code;
  std::string_view text;
};

// Calls `take` for each record; one or two bytes left over at the end are ignored.
template <typename Take>
void each_record(std::string_view body, Take take) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(body.data());
  std::size_t p = 0;
  while (body.size() - p >= 3) {
    // High byte first: 0x21 0x30 gives 0x2130. The bytes are read as unsigned because a plain char
    // may be signed, and a negative low byte would spoil the upper bits.
    const auto code = static_cast<std::uint16_t>((s[p] << 8) | s[p + 1]);
    const std::size_t length = s[p + 2];
    // Subtracting from the size cannot wrap, since the loop has ensured three bytes here. Passing
    // this check also keeps p within the body after the step below.
    if (body.size() - p - 3 < length) fail("table record runs past its body", p);
    if (utf8::valid_prefix(s + p + 3, length) != length) fail("table text is UTF-8", p + 3);
    take(Record{code, body.substr(p + 3, length)});
    p += 3 + length;
  }
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so E3 81 82 counts as one. A base
  // letter with a separate combining mark counts as two.
  for (const char ch : text) n += (static_cast<std::uint8_t>(ch) & 0xC0) != 0x80;
  return n;
}

}  // namespace

ConversionTable parse_cjk_table(std::string_view main, std::string_view encode_only) {
  ConversionTable table;
  table.forward.reserve(main.size() / 5);
  table.reverse.reserve(main.size() / 5);
  each_record(main, [&](Record r) {
    // For a code listed twice the last text wins, but for a text listed twice the reverse map
    // keeps the first code.
    table.forward.insert_or_assign(r.code, r.text);
    table.reverse.emplace(r.text, r.code);
    if (const std::size_t n = count_chars(r.text); n > table.max_chars) table.max_chars = n;
  });
  // Must run after the main body, because its codes replace those already stored for the same
  // text. Decoding is unaffected, and so is max_chars.
  each_record(encode_only, [&](Record r) { table.reverse.insert_or_assign(r.text, r.code); });
  return table;
}

// A function-local static is initialised once, even when several threads race to the first call.
#define PENWRIGHT_CJK_TABLE(accessor, main, encode_only)           \
  const ConversionTable& accessor() {                             \
    static const ConversionTable table = parse_cjk_table(main, encode_only); \
    return table;                                                 \
  }

PENWRIGHT_CJK_TABLE(gb2312_table, cjk_data::gb2312, {})
PENWRIGHT_CJK_TABLE(iso_ir_165_table, cjk_data::iso_ir_165, {})
PENWRIGHT_CJK_TABLE(ks_x_1001_table, cjk_data::ks_x_1001, cjk_data::ks_x_1001_encode_only)
PENWRIGHT_CJK_TABLE(jis_x_0208_table, cjk_data::jis_x_0208, {})
PENWRIGHT_CJK_TABLE(jis_x_0212_table, cjk_data::jis_x_0212, {})
PENWRIGHT_CJK_TABLE(jis_x_0213_plane_1_table, cjk_data::jis_x_0213_plane_1, {})
PENWRIGHT_CJK_TABLE(jis_x_0213_plane_2_table, cjk_data::jis_x_0213_plane_2, {})
PENWRIGHT_CJK_TABLE(ibm930_table, cjk_data::ibm930, cjk_data::ibm930_encode_only)
PENWRIGHT_CJK_TABLE(ibm933_table, cjk_data::ibm933, cjk_data::ibm933_encode_only)
PENWRIGHT_CJK_TABLE(ibm935_table, cjk_data::ibm935, cjk_data::ibm935_encode_only)
PENWRIGHT_CJK_TABLE(ibm937_table, cjk_data::ibm937, cjk_data::ibm937_encode_only)
PENWRIGHT_CJK_TABLE(ibm939_table, cjk_data::ibm939, cjk_data::ibm939_encode_only)
PENWRIGHT_CJK_TABLE(ibm1364_table, cjk_data::ibm1364, cjk_data::ibm1364_encode_only)

namespace {
PENWRIGHT_CJK_TABLE(cns_1, cjk_data::cns_plane_1, {})
PENWRIGHT_CJK_TABLE(cns_2, cjk_data::cns_plane_2, {})
PENWRIGHT_CJK_TABLE(cns_3, cjk_data::cns_plane_3, {})
PENWRIGHT_CJK_TABLE(cns_4, cjk_data::cns_plane_4, {})
PENWRIGHT_CJK_TABLE(cns_5, cjk_data::cns_plane_5, {})
PENWRIGHT_CJK_TABLE(cns_6, cjk_data::cns_plane_6, {})
PENWRIGHT_CJK_TABLE(cns_7, cjk_data::cns_plane_7, {})
PENWRIGHT_CJK_TABLE(cns_15, cjk_data::cns_plane_15, {})
}  // namespace

#undef PENWRIGHT_CJK_TABLE

// Asking for one plane parses that plane alone. Any number without a case, such as 8, gives null,
// so callers must test the result.
const ConversionTable* cns_plane_table(int plane) {
  switch (plane) {
    case 1: return &cns_1();
    case 2: return &cns_2();
    case 3: return &cns_3();
    case 4: return &cns_4();
    case 5: return &cns_5();
    case 6: return &cns_6();
    case 7: return &cns_7();
    case 15: return &cns_15();
    default: return nullptr;
  }
}

}  // namespace penwright::io
