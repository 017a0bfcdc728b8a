// The conversion tables of the East Asian and EBCDIC converters: each is parsed from its embedded
// records on first use, once per process, and then shared read-only by every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace penwright::io {

struct ConversionTable {
  std::unordered_map<std::uint16_t, std::string_view> forward;  // code to text (one or more characters)
  std::unordered_map<std::string_view, std::uint16_t> reverse;  // text to code
  std::size_t max_chars = 1;  // the most characters of a text of the main body
};

// Parses record bodies (code high byte, code low byte, text length, UTF-8 text, repeated). In the
// main body the first code of a text wins the reverse map; encode-only records override it. The
// texts refer into the bodies. A text that is not UTF-8, or runs past its body, stops the program.
ConversionTable parse_cjk_table(std::string_view main, std::string_view encode_only);

const ConversionTable& gb2312_table();
const ConversionTable& iso_ir_165_table();
const ConversionTable& ks_x_1001_table();
const ConversionTable& jis_x_0208_table();
const ConversionTable& jis_x_0212_table();
const ConversionTable& jis_x_0213_plane_1_table();
const ConversionTable& jis_x_0213_plane_2_table();
const ConversionTable& ibm930_table();
const ConversionTable& ibm933_table();
const ConversionTable& ibm935_table();
const ConversionTable& ibm937_table();
const ConversionTable& ibm939_table();
const ConversionTable& ibm1364_table();

// CNS 11643 planes 1 to 7 and 15; null for any other plane.
const ConversionTable* cns_plane_table(int plane);

}  // namespace penwright::io
