// The three listing orders, with ICU's full lower-casing.
#include "settings/listing_order.hpp"

#include <unicode/ustring.h>
#include <vector>

namespace penwright::settings {

namespace {

// Orders listing entries: folders go ahead of the rest where the listing asks for it, then names
// are compared after lower-casing by ICU. Names are decoded to UTF-16 here, with U+FFFD for
// invalid sequences, then pass through lower16 to compare16. The comparisons keep no state and
// convert both names at each call. The project walk skips ICU and compares bytes.
std::u16string to_utf16(std::string_view text) {
  // UTF-8 never yields more UTF-16 units than it has bytes, so one pass is enough.
  std::u16string out(text.size() + 1, u'\0');
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length, text.data(),
                       static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::u16string lower16(std::string_view text) {
  std::u16string source = to_utf16(text);
  std::u16string out(source.size() + 8, u'\0');
  // Lower-casing can lengthen text: U+0130 becomes two units. Ten of them get 18 units of room but
  // need 20, so the first try reports 20 and the second fits.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = u_strToLower(out.data(), static_cast<std::int32_t>(out.size()), source.data(),
                                       static_cast<std::int32_t>(source.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
  }
  return source;
}

// Code point order, which is the order of the UTF-8 bytes.
int compare16(const std::u16string& a, const std::u16string& b) {
  return u_strCompare(a.data(), static_cast<std::int32_t>(a.size()), b.data(), static_cast<std::int32_t>(b.size()),
                      true);
}

// char_traits<char> compares as unsigned char, so this is the order of the bytes.
bool bytes_before(std::string_view a, std::string_view b) { return a < b; }

bool is_folder_row(const RemoteListingEntry& e) {
  if (e.kind == RemoteEntryKind::Folder) return true;
  // back() needs a non-empty target, so the order of these tests matters.
  return e.kind == RemoteEntryKind::Link && e.link_target && !e.link_target->empty() && e.link_target->back() == '/';
}

}  // namespace

std::string lower_cased(std::string_view text) {
  std::u16string lower = lower16(text);
  // One UTF-16 unit takes at most 3 bytes, and a surrogate pair takes 4 for its two units.
  std::string out(lower.size() * 3, '\0');
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &length, lower.data(),
              static_cast<std::int32_t>(lower.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

bool remote_listing_order(const RemoteListingEntry& a, const RemoteListingEntry& b) {
  bool fa = is_folder_row(a), fb = is_folder_row(b);
  if (fa != fb) return fa;
  int c = compare16(lower16(a.name), lower16(b.name));
  if (c != 0) return c < 0;
  // Decides names that differ only in case: "A" comes before "a".
  return bytes_before(a.name, b.name);
}

bool explorer_entry_order(const ExplorerListingEntry& a, const ExplorerListingEntry& b) {
  if (a.is_folder != b.is_folder) return a.is_folder;
  return compare16(lower16(a.name), lower16(b.name)) < 0;
}

bool project_walk_order(std::string_view a, std::string_view b) { return bytes_before(a, b); }

}  // namespace penwright::settings
