/*
 * Prepares names and shared state for print jobs. spool_file_name maps the characters of a
 * document name to themselves or to "_", then trims the result and keeps it off device names;
 * sorted_printer_list reduces an enumeration to sorted entries with unique names. commit_job moves
 * a job's cell from running to committed in one atomic step, and provider_lock hands the same
 * mutex to all its callers.
 */
#include "brisa-print/ticket/job.hpp"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace brisa::print {

namespace {

constexpr std::size_t kSpoolNameChars = 100;
// Leaves room for "_" and ".pdf" within a Linux file name's 255 bytes.
constexpr std::size_t kSpoolNameBytes = 250;

bool is_alphanumeric(UChar32 c) {
  const std::int8_t type = u_charType(c);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
         type == U_OTHER_NUMBER;
}

bool keeps_as_is(UChar32 c) {
  return is_alphanumeric(c) || c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '_';
}

bool is_reserved_stem(std::string_view stem) {
  constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  if (std::ranges::find(kDevices, stem) != kDevices.end()) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// A failed exchange loads the cell's current value into `expected`, so a job already committed
// succeeds again and any other state gives the error. No cancel can slip in between the test and
// the write.
std::expected<void, std::string> commit_job(CancelCell& cell) {
  std::uint8_t expected = kJobRunning;
  if (cell.compare_exchange_strong(expected, kJobCommitted) || expected == kJobCommitted) return {};
  return std::unexpected(std::string("the print job was cancelled before anything was sent to the printer"));
}

std::mutex& provider_lock() {
  static std::mutex lock;
  return lock;
}

std::string spool_file_name(std::string_view name) {
  if (name.size() >= 4 && (name.ends_with(".pdf") || name.ends_with(".PDF"))) name.remove_suffix(4);
  std::string kept;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::size_t chars = 0;
  for (std::int32_t at = 0; at < length && chars < kSpoolNameChars; ++chars) {
    const std::int32_t begin = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    const std::string_view piece = c >= 0 && keeps_as_is(c) ? name.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(at - begin))
                                                             : std::string_view("_");
    // Tested before appending, so a character is kept whole or not at all: of four-byte letters 62
    // fit (248 bytes), and the 63rd would make 252.
    if (kept.size() + piece.size() > kSpoolNameBytes) break;
    kept += piece;
  }
  while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) kept.pop_back();
  kept.erase(0, kept.find_first_not_of(' '));  // the only white space the mapping keeps
  if (kept.empty()) return "Print.pdf";
  // Device names count up to the first dot and in either case: "con.tar" gives the stem "CON" and
  // becomes "_con.tar.pdf".
  std::string stem = kept.substr(0, kept.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::ranges::transform(stem, stem.begin(), ascii_upper);
  return (is_reserved_stem(stem) ? "_" : "") + kept + ".pdf";
}

std::vector<PrinterEntry> sorted_printer_list(const std::vector<EnumeratedPrinter>& printers,
                                              const std::optional<std::string>& default_name) {
  std::vector<PrinterEntry> out;
  for (const EnumeratedPrinter& p : printers) {
    if (trim_unicode_space(p.name).empty()) continue;
    const Answer duplex = p.two_sided == 1 ? Answer::Yes : p.two_sided == 0 ? Answer::No : Answer::Unknown;
    out.push_back({p.name, {}, false, duplex});
  }
  // Stable, so of several entries with one name the first enumerated survives, with its duplex
  // answer. The sort must come first, since unique drops only neighbours.
  std::ranges::stable_sort(out, {}, &PrinterEntry::name);
  const auto [first, last] = std::ranges::unique(out, {}, &PrinterEntry::name);
  out.erase(first, last);
  for (PrinterEntry& e : out) e.is_default = default_name && e.name == *default_name;
  return out;
}

}  // namespace brisa::print
