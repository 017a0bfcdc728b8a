// Template slots, expansion and date formatting.
#include "penwright-automation/templates.hpp"

#include <array>
#include <chrono>
#include <ctime>
#include <span>

#include <fmt/format.h>
#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

#include "name_parts.hpp"

namespace penwright::automation {

namespace {

constexpr std::array<std::string_view, 12> month_names{"January", "February", "March",     "April",   "May",      "June",
                                                       "July",    "August",   "September", "October", "November", "December"};
// Sunday comes first because tm_wday counts from 0 at Sunday.
constexpr std::array<std::string_view, 7> day_names{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};

// tm_year counts from 1900 and tm_mon from 0, so 125 and 0 become year 2025, month 1.
TemplateTime from_tm(const std::tm& tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// An index outside the list gives an empty text instead of reading past it. Three letters give the
// short form, "Jan"; longer runs give the full name.
std::string_view name_of(std::span<const std::string_view> names, std::int32_t i, std::size_t letters) {
  if (i < 0 || static_cast<std::size_t>(i) >= names.size()) return {};
  const std::string_view name = names[static_cast<std::size_t>(i)];
  return letters == 3 ? name.substr(0, 3) : name;
}

void append_number(std::string& out, std::int32_t value, bool two_digits) {
  if (two_digits)
    fmt::format_to(std::back_inserter(out), "{:02}", value);
  else
    fmt::format_to(std::back_inserter(out), "{}", value);
}

// The run length picks the form: for 5 March, "M" gives 3, "MM" 03, "MMM" Mar and "MMMM" March.
void append_token(std::string& out, char letter, std::size_t count, const TemplateTime& t) {
  const bool two = count >= 2;
  switch (letter) {
    case 'd':
      if (count >= 3)
        out += name_of(day_names, t.weekday, count);
      else
        append_number(out, t.day, two);
      break;
    case 'M':
      if (count >= 3)
        out += name_of(month_names, t.month - 1, count);
      else
        append_number(out, t.month, two);
      break;
    case 'y':
      if (count >= 3)
        fmt::format_to(std::back_inserter(out), "{:04}", t.year);
      else
        append_number(out, ((t.year % 100) + 100) % 100, two);
      // % keeps the sign of its left side, so 100 is added before the second %: year -5 gives 95
      // rather than -5.
      break;
    // On the 12-hour clock both 0 and 12 show as 12, and 13 shows as 1.
    case 'h': append_number(out, t.hour % 12 == 0 ? 12 : t.hour % 12, two); break;
    case 'H': append_number(out, t.hour, two); break;
    case 'm': append_number(out, t.minute, two); break;
    case 's': append_number(out, t.second, two); break;
    case 't':
      out += t.hour < 12 ? 'A' : 'P';
      if (two) out += 'M';
      break;
    default: break;
  }
}

// A start marker, its end marker, and whether its pattern takes the UTC time.
struct DateMarker {
  std::string_view start;
  std::string_view end;
  bool system;
};
// The closing bracket belongs to each start marker, so "[DATE_USER]" is no prefix of
// "[DATE_USER_SYS]". At most one entry fits at a position, whatever their order.
constexpr std::array<DateMarker, 4> date_markers{{{"[DATE_USER_SYS]", "[DATE_USER_SYS_END]", true},
                                                  {"[TIME_USER_SYS]", "[TIME_USER_SYS_END]", true},
                                                  {"[DATE_USER]", "[DATE_USER_END]", false},
                                                  {"[TIME_USER]", "[TIME_USER_END]", false}}};

// Finds an end marker from a position, remembering the last hit and from where it is absent, so
// many start markers cost one pass over the body.
class EndMarkerSearch {
 public:
  explicit EndMarkerSearch(std::string_view body) : body_(body) {}
  // Positions for one marker must not go backwards. A remembered hit at 80 answers a search from
  // 50 only because the earlier search from, say, 30 found nothing before 80; a later search from
  // 10 could miss a nearer one. Expansion only moves forward, so this holds.
  std::size_t find(std::size_t marker, std::size_t from) {
    Memo& m = memo_[marker];
    if (from >= m.absent_from) return std::string_view::npos;
    if (m.found != std::string_view::npos && m.found >= from) return m.found;
    m.found = body_.find(date_markers[marker].end, from);
    if (m.found == std::string_view::npos) m.absent_from = from;
    return m.found;
  }

 private:
  struct Memo {
    std::size_t found = std::string_view::npos;
    // npos here means not known to be absent, as no real position reaches it. Once a search from
    // 40 fails, each one from 40 or later fails without scanning.
    std::size_t absent_from = std::string_view::npos;
  };
  std::string_view body_;
  std::array<Memo, date_markers.size()> memo_{};
};

}  // namespace

TemplateSlots new_template_slots(const std::optional<Template>& slot, std::size_t n) { return TemplateSlots(n, slot); }

TemplateSlots default_template_slots() { return new_template_slots(std::nullopt, template_slot_count); }

void set_template_slot(TemplateSlots& slots, std::size_t n, Template t) {
  // Writing past the end grows the list and leaves the slots between empty: setting slot 12 in a
  // list of 10 makes it 13 long.
  if (n >= slots.size()) slots.resize(n + 1);
  slots[n] = std::move(t);
}

// The second ten reuse the digits with Shift, so slot 13 gets Alt+Shift+3. From slot 20 on there
// is no default.
std::optional<std::string> default_template_shortcut(std::size_t n) {
  if (n < 10) return fmt::format("Alt+{}", n);
  if (n < 20) return fmt::format("Alt+Shift+{}", n - 10);
  return std::nullopt;
}

TemplateTime local_template_time(std::int64_t seconds) {
  // Times before 1970 are treated as 1970-01-01 00:00 UTC.
  const std::time_t t = static_cast<std::time_t>(seconds < 0 ? 0 : seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  return from_tm(tm);
}

TemplateTime utc_template_time(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds < 0 ? 0 : seconds);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return {};
  return from_tm(tm);
}

TemplateContext make_template_context(const std::filesystem::path* path, std::string_view selection) {
  // The clock is read once, so the local and the UTC time describe the same second. The path is
  // kept as a pointer and has to outlive the context; a null one makes the file placeholders
  // expand to nothing.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return {selection, path, local_template_time(now), utc_template_time(now)};
}

std::string format_template_date(std::string_view pattern, const TemplateTime& time) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\'') {
      // Quoted text is copied without reading its letters as tokens, and a doubled quote inside it
      // stands for one: at three o'clock "h 'o''clock'" gives "3 o'clock". A quote left open runs
      // to the end of the pattern.
      ++i;
      while (i < pattern.size()) {
        if (pattern[i] == '\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += pattern[i++];
      }
      continue;
    }
    if (std::string_view("dMyhHmst").find(c) != std::string_view::npos) {
      std::size_t count = 0;
      while (i < pattern.size() && pattern[i] == c) ++count, ++i;
      append_token(out, c, count, time);
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Converts the path to UTF-16 and back so that bytes which are not valid UTF-8 come out as U+FFFD;
// the result is valid UTF-8 even for a file name that is not.
std::string template_path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t units = 0;
  // This first call has no buffer and only measures. ICU reports that as an overflow error, and
  // its functions do nothing when handed a failed status, hence the reset before each following
  // call.
  u_strFromUTF8WithSub(nullptr, 0, &units, bytes.data(), static_cast<std::int32_t>(bytes.size()), 0xFFFD, nullptr,
                       &status);
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), units, nullptr, bytes.data(), static_cast<std::int32_t>(bytes.size()), 0xFFFD,
                       nullptr, &status);
  // One UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair takes four for its
  // two units, so this size suffices.
  std::string out(static_cast<std::size_t>(units) * 3, '\0');
  std::int32_t length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &length, wide.data(), units, &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::string template_upper_case(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale selects ICU's root rules, so the result does not depend on the user's
  // language. If the map cannot be opened the text is returned unchanged.
  UCaseMap* map = ucasemap_open("", 0, &status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out(text.size() * 3 + 4, '\0');
  // Upper-casing can change the length, as "ß" becomes "SS". If the first guess is too small, ICU
  // returns the size it needs and the second round uses exactly that.
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const std::int32_t n = ucasemap_utf8ToUpper(map, out.data(), static_cast<std::int32_t>(out.size()), text.data(),
                                                static_cast<std::int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
    break;
  }
  ucasemap_close(map);
  return out;
}

// Reads the body once from left to right and appends to the result. Inserted values are not
// scanned again, so a selection that contains "[TIME]" or "^" appears literally and cannot move
// the caret.
ExpandedTemplate expand_template(std::string_view body, const TemplateContext& context) {
  ExpandedTemplate result;
  std::string& out = result.text;
  out.reserve(body.size());
  const std::string path_text = context.path ? template_path_text(*context.path) : std::string();
  const NameParts parts = split_path_text(path_text);
  EndMarkerSearch ends(body);
  // Fills value and returns how many characters of the body the placeholder takes, or 0 when none
  // fits. The lengths are written by hand and must equal the spelling, 6 for "[TIME]"; a wrong one
  // would swallow or leave behind text of the body.
  const auto placeholder = [&](std::string_view rest, std::string& value) -> std::size_t {
    const auto is = [&](std::string_view p) { return rest.starts_with(p); };
    if (is("[DATE_DMY]")) return value = format_template_date("dd/MM/yyyy", context.local), 10;
    if (is("[DATE_MDY]")) return value = format_template_date("MM/dd/yyyy", context.local), 10;
    if (is("[DATE_TEXT]")) return value = format_template_date("d MMMM yyyy", context.local), 11;
    if (is("[TIME]")) return value = format_template_date("HH:mm:ss", context.local), 6;
    if (is("[FULL_FILE_NAME]")) return value = path_text, 16;
    if (is("[FILE_PATH]")) return value = parts.folder, 11;
    if (is("[FILE_NAME]")) return value = parts.stem, 11;
    // For an extension "txt" this form gives "txt" and the next one ".txt". Without an extension
    // both are empty, so no stray dot appears.
    if (is("[FILE_EXTENSION_NP]")) return value = parts.extension.value_or(""), 19;
    if (is("[FILE_EXTENSION]"))
      return value = parts.extension ? "." + std::string(*parts.extension) : std::string(), 16;
    if (is("[$REPLACE$]")) return value = template_upper_case(context.selection), 11;
    if (is("[$replace$]")) return value = context.selection, 11;
    return 0;
  };
  std::string value;
  std::size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '[') {
      const std::string_view rest = body.substr(i);
      bool done = false;
      for (std::size_t m = 0; m < date_markers.size() && !done; ++m) {
        const DateMarker& marker = date_markers[m];
        if (!rest.starts_with(marker.start)) continue;
        const std::size_t from = i + marker.start.size();
        // The user's pattern runs up to the nearest end marker. If there is none, the start marker
        // is no placeholder either and ends up in the output as plain text.
        const std::size_t end = ends.find(m, from);
        if (end != std::string_view::npos) {
          out += format_template_date(body.substr(from, end - from), marker.system ? context.system : context.local);
          i = end + marker.end.size();
          done = true;
        }
        break;
      }
      if (done) continue;
      if (const std::size_t length = placeholder(rest, value)) {
        out += value;
        i += length;
        continue;
      }
      // Only the bracket itself is consumed, so the text after it is still examined: "[x[TIME]"
      // keeps "[x" and expands the time.
      out += '[';
      ++i;
      continue;
    }
    if (c == '^') {
      if (i + 1 < body.size() && body[i + 1] == '^') {
        out += '^';
        i += 2;
        continue;
      }
      // The first single "^" sets the caret, as a byte offset into the expanded text rather than
      // the body, and later ones are dropped: "a^b^c" gives "abc" with the caret at 1. "^^^" gives
      // one literal "^" with the caret after it.
      if (!result.caret) result.caret = out.size();
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  return result;
}

}  // namespace penwright::automation
