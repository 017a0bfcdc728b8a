// Generic values in the compact form, and the text of doubles.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "brisa-json/writer.hpp"

namespace brisa::json {

// Turns generic values into compact JSON appended to a string, and doubles into their shortest
// text that reads back as the same number. write_json_value is the entry: it lets write_value
// recurse through the value and cuts the output back when that fails. Floating values go through
// format_double, which expects a finite number; write_value tests for that and writes null
// otherwise.
std::string format_double(double value) {
  // Shortest digits from to_chars' scientific form "d.ddde±x", laid out as fixed or exponent.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, result.ptr);
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  // The exponent text has a sign and at least two digits, such as +00 or -05, which atoi reads as
  // it stands.
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  // For 1.25e20 the digits are 125, so k is 20 - 2 = 18 and kk is 3 + 18 = 21.
  const int k = exponent - (length - 1);  // value = digits × 10^k
  const int kk = length + k;              // position of the decimal point
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    // The added .0 keeps a whole number floating when it is read again. 1e15 has kk = 16 and is
    // written out in full; 1e16 has kk = 17 and takes the exponent form.
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // k is negative here, so kk is below the number of digits and at least one digit follows the
    // point: 1.5 has kk = 1.
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.00001 has kk = -4 and gets four zeros after the point; 0.000001 has kk = -5 and becomes
    // 1e-6.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits.front();
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

namespace {

// Returns false at the first part that cannot be written and leaves the text so far in `out`,
// which the caller has to remove.
bool write_value(std::string& out, const nlohmann::ordered_json& value) {
  using Kind = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Kind::null:
    case Kind::discarded:
      out += "null";
      return true;
    case Kind::boolean:
      out += value.get<bool>() ? "true" : "false";
      return true;
    case Kind::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return true;
    case Kind::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return true;
    case Kind::number_float: {
      const double d = value.get<double>();
      out += std::isfinite(d) ? format_double(d) : "null";
      return true;
    }
    case Kind::string: {
      const auto& text = value.get_ref<const std::string&>();
      // Tested before anything of the string is appended, and likewise for keys below.
      if (!is_utf8(text)) return false;
      append_json_string(out, text);
      return true;
    }
    case Kind::binary:
      return false;
    case Kind::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        if (!write_value(out, element)) return false;
      }
      out += ']';
      return true;
    }
    case Kind::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        if (!is_utf8(key)) return false;
        append_json_string(out, key);
        out += ':';
        if (!write_value(out, member)) return false;
      }
      out += '}';
      return true;
    }
  }
  return false;
}

}  // namespace

std::expected<void, std::string> write_json_value(std::string& out, const nlohmann::ordered_json& value) {
  // Text that was in `out` before the call survives a failure, since only what lies after this
  // point is cut off.
  const std::size_t start = out.size();
  if (write_value(out, value)) return {};
  out.resize(start);
  return std::unexpected(std::string("text contains invalid UTF-8 characters"));
}

}  // namespace brisa::json
