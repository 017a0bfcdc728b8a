// The three listing grammars and the cutting of a reply into lines.
#include "penwright-remote/ftp_list.hpp"

#include <cstring>

#include "ftp_list_numbers.hpp"
#include "penwright-remote/time.hpp"

namespace penwright::remote {

using namespace listing;

namespace {

struct Field {
  std::string_view text;
  std::size_t start = 0;
  std::size_t end = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void blank_fields(std::string_view line, std::vector<Field>& fields) {
  fields.clear();
  for (std::size_t i = 0; i < line.size();) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    fields.push_back({line.substr(start, i - start), start, i});
  }
}

// The first `count` fields split at white space; fewer when the line has fewer.
std::vector<Field> white_space_fields(std::string_view line, std::size_t count) {
  std::vector<Field> fields;
  std::size_t i = 0;
  while (fields.size() < count && i < line.size()) {
    if (const std::size_t n = white_space_at(line, i)) {
      i += n;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && white_space_at(line, i) == 0) ++i;
    fields.push_back({line.substr(start, i - start), start, i});
  }
  return fields;
}

std::string_view skip_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size())
    if (const std::size_t n = white_space_at(text, i)) i += n;
    else break;
  return text.substr(i);
}

bool white_space_only(std::string_view text) { return skip_white_space(text).empty(); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` equals `lower_word` (lower case) in any ASCII case.
bool iequals(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != lower_word[i]) return false;
  return true;
}
bool istarts_with(std::string_view text, std::string_view lower_word) {
  return text.size() >= lower_word.size() && iequals(text.substr(0, lower_word.size()), lower_word);
}
bool iends_with(std::string_view text, std::string_view lower_word) {
  return text.size() >= lower_word.size() && iequals(text.substr(text.size() - lower_word.size()), lower_word);
}

std::size_t line_count(std::string_view text) {
  std::size_t count = 1;
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
    ++count;
  return count;
}

bool is_month_field(const std::vector<Field>& fields, std::size_t i) {
  return fields[i].text.size() == 3 && month_from_name(fields[i].text) && read_u32(fields[i + 1].text) &&
         (fields[i + 2].text.find(':') != std::string_view::npos || read_i64(fields[i + 2].text)) &&
         read_u64(fields[i - 1].text);
}

// Cuts after every line feed, which goes with one carriage return before it.
template <class Each>
void for_each_line(std::string_view text, Each&& each) {
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    if (feed == std::string_view::npos) {
      each(text);
      return;
    }
    std::string_view line = text.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    text.remove_prefix(feed + 1);
  }
}

// The clock as a listing reads it once: the time and its year.
struct Now {
  explicit Now(RemoteTime t) : time(t), year(utc_year(t)) {}
  RemoteTime time;
  std::int64_t year;
};

// `fields` is only scratch space, kept by a listing for all its lines.
std::optional<RemoteEntry> parse_unix_line(std::string_view line, const Now& now, std::vector<Field>& fields) {
  line = without_line_ends(line);
  if (line.empty()) return std::nullopt;
  RemoteEntry entry;
  bool keeps_size = true, is_link = false;
  switch (line.front()) {
    case '-': entry.kind = EntryKind::File; break;
    case 'd': entry.kind = EntryKind::Folder, keeps_size = false; break;
    case 'l': entry.kind = EntryKind::Symlink, is_link = true; break;
    case 'b': case 'c': case 'p': case 's': entry.kind = EntryKind::Other; break;
    default: return std::nullopt;
  }
  blank_fields(line, fields);
  if (fields.size() < 7) return std::nullopt;
  // The month is field 4 at the earliest (after mode, links and size) and leaves three after it.
  std::size_t month_at = 0;
  for (std::size_t i = 3; i + 3 < fields.size() && month_at == 0; ++i)
    if (is_month_field(fields, i)) month_at = i;
  if (month_at == 0) return std::nullopt;

  if (keeps_size) entry.size = read_u64(fields[month_at - 1].text);
  const std::uint32_t month = *month_from_name(fields[month_at].text);
  const std::uint32_t day = *read_u32(fields[month_at + 1].text);
  const std::string_view when = fields[month_at + 2].text;
  if (const std::size_t colon = when.find(':'); colon != std::string_view::npos) {
    const auto hour = read_u32(when.substr(0, colon));
    const auto minute = read_u32(when.substr(colon + 1));
    if (!hour || !minute) return std::nullopt;
    entry.modified = listing_time(now.year, month, day, *hour, *minute, 0);
    if (!entry.modified) return std::nullopt;
    if (*entry.modified > now.time + std::chrono::seconds(86400))
      entry.modified = listing_time(now.year - 1, month, day, *hour, *minute, 0);
  } else {
    entry.modified = listing_time(*read_i64(when), month, day, 0, 0, 0);
  }

  std::string_view name = line.substr(fields[month_at + 3].start);
  if (is_link) {
    if (const std::size_t arrow = name.find(" -> "); arrow != std::string_view::npos) {
      entry.link_target = std::string(name.substr(arrow + 4));
      name = name.substr(0, arrow);
    }
  }
  if (name == "." || name == ".." || name.empty() || names_a_path(name)) return std::nullopt;
  entry.name = std::string(name);
  entry.permissions = std::string(fields[0].text.substr(1));
  return entry;
}

std::optional<RemoteEntry> parse_line(ListingProfile profile, std::string_view line, const Now& now,
                                      std::vector<Field>& fields) {
  switch (profile) {
    case ListingProfile::Unix: return parse_unix_line(line, now, fields);
    case ListingProfile::Windows: return parse_dos_listing_line(line);
    case ListingProfile::Auto: break;
  }
  if (auto entry = parse_unix_line(line, now, fields)) return entry;
  return parse_dos_listing_line(line);
}

}  // namespace

std::optional<RemoteEntry> parse_unix_listing_line(std::string_view line, RemoteTime now) {
  std::vector<Field> fields;
  return parse_unix_line(line, Now(now), fields);
}

std::optional<RemoteEntry> parse_dos_listing_line(std::string_view line) {
  line = without_line_ends(line);
  const std::vector<Field> fields = white_space_fields(line, 3);
  if (fields.size() < 3) return std::nullopt;

  std::vector<std::string_view> pieces;
  std::string_view date = fields[0].text;
  for (std::size_t start = 0;;) {
    const std::size_t cut = date.find_first_of("-/", start);
    pieces.push_back(date.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  if (pieces.size() != 3) return std::nullopt;
  const auto month = read_u32(pieces[0]);
  const auto day = read_u32(pieces[1]);
  auto year = read_i64(pieces[2]);
  if (!month || !day || !year) return std::nullopt;
  if (*year < 70) *year += 2000;
  else if (*year < 100) *year += 1900;

  std::string_view clock = fields[1].text;
  const bool afternoon = clock.size() >= 2 && (clock.ends_with("PM") || clock.ends_with("pm"));
  if (afternoon) clock.remove_suffix(2);
  else
    while (!clock.empty() && (lower(clock.back()) == 'a' || lower(clock.back()) == 'm')) clock.remove_suffix(1);
  const std::size_t colon = clock.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hour = read_u32(clock.substr(0, colon));
  const auto minute = read_u32(clock.substr(colon + 1));
  if (!hour || !minute) return std::nullopt;
  if (afternoon && *hour < 12) *hour += 12;
  else if (!afternoon && iends_with(fields[1].text, "am") && *hour == 12) *hour = 0;

  const std::string_view name = skip_white_space(line.substr(fields[2].end));
  if (name.empty() || name == "." || name == ".." || names_a_path(name)) return std::nullopt;

  RemoteEntry entry;
  if (iequals(fields[2].text, "<dir>")) {
    entry.kind = EntryKind::Folder;
  } else {
    std::string digits;
    for (const char c : fields[2].text)
      if (c != ',') digits += c;
    entry.size = read_u64(digits);
    if (!entry.size) return std::nullopt;
  }
  entry.name = std::string(name);
  entry.modified = listing_time(*year, *month, *day, *hour, *minute, 0);
  return entry;
}

std::optional<RemoteEntry> parse_mlsd_line(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || space + 1 == line.size()) return std::nullopt;
  const std::string_view name = line.substr(space + 1);
  if (names_a_path(name)) return std::nullopt;
  RemoteEntry entry;
  std::string_view facts = line.substr(0, space);
  while (!facts.empty()) {
    const std::size_t cut = facts.find(';');
    const std::string_view fact = facts.substr(0, cut);
    facts = cut == std::string_view::npos ? std::string_view() : facts.substr(cut + 1);
    if (fact.empty()) continue;
    const std::size_t equals = fact.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = fact.substr(0, equals);
    const std::string_view value = fact.substr(equals + 1);
    if (iequals(key, "type")) {
      if (iequals(value, "cdir") || iequals(value, "pdir")) return std::nullopt;
      entry.kind = iequals(value, "file")                                                      ? EntryKind::File
                   : iequals(value, "dir")                                                     ? EntryKind::Folder
                   : istarts_with(value, "os.unix=slink") || istarts_with(value, "os.unix=symlink") ? EntryKind::Symlink
                                                                                               : EntryKind::Other;
    } else if (iequals(key, "size") || iequals(key, "sizd")) {
      entry.size = read_u64(value);
    } else if (iequals(key, "modify")) {
      entry.modified = parse_mlsd_time(value);
    } else if (iequals(key, "unix.mode")) {
      entry.permissions = std::string(value);
    } else if (iequals(key, "perm") && !entry.permissions) {
      entry.permissions = std::string(value);
    }
  }
  entry.name = std::string(name);
  return entry;
}

std::optional<RemoteEntry> parse_listing_line(ListingProfile profile, std::string_view line, RemoteTime now) {
  std::vector<Field> fields;
  return parse_line(profile, line, Now(now), fields);
}

std::vector<RemoteEntry> parse_listing(std::string_view text, ListingProfile profile, RemoteTime now) {
  std::vector<RemoteEntry> entries;
  entries.reserve(line_count(text));
  std::vector<Field> fields;
  const Now clock(now);
  for_each_line(text, [&](std::string_view line) {
    if (white_space_only(line)) return;
    if (auto entry = parse_line(profile, line, clock, fields)) entries.push_back(std::move(*entry));
  });
  return entries;
}

std::vector<RemoteEntry> parse_mlsd_listing(std::string_view text) {
  std::vector<RemoteEntry> entries;
  entries.reserve(line_count(text));
  for_each_line(text, [&](std::string_view line) {
    if (auto entry = parse_mlsd_line(line)) entries.push_back(std::move(*entry));
  });
  return entries;
}

std::vector<RemoteEntry> parse_listing(std::string_view text, ListingProfile profile) {
  return parse_listing(text, profile, utc_now());
}
std::optional<RemoteEntry> parse_listing_line(ListingProfile profile, std::string_view line) {
  return parse_listing_line(profile, line, utc_now());
}
std::optional<RemoteEntry> parse_unix_listing_line(std::string_view line) {
  return parse_unix_listing_line(line, utc_now());
}

}  // namespace penwright::remote
