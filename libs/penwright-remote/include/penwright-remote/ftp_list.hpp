// FTP folder listings to entries: MLSD fact lines, Unix long-listing lines and DOS/IIS lines.
//
// Pure functions that never fail: a line no grammar accepts yields nothing, so a listing is the
// entries of the lines that were understood, in their order. Times are taken as UTC. The forms that
// take `now` are for tests; the others read the system clock once per call, to give Unix dates
// without a year theirs. A name holding "/" or NUL yields nothing: no entry may name a path.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "penwright-remote/account.hpp"
#include "penwright-remote/backend.hpp"

namespace penwright::remote {

// A LIST reply, by the profile's grammar; empty and blank lines are skipped.
std::vector<RemoteEntry> parse_listing(std::string_view text, ListingProfile profile);
std::vector<RemoteEntry> parse_listing(std::string_view text, ListingProfile profile, RemoteTime now);
// An MLSD reply. "." and ".." stay in the list.
std::vector<RemoteEntry> parse_mlsd_listing(std::string_view text);

// Auto tries the Unix grammar, then the DOS/IIS one.
std::optional<RemoteEntry> parse_listing_line(ListingProfile profile, std::string_view line);
std::optional<RemoteEntry> parse_listing_line(ListingProfile profile, std::string_view line, RemoteTime now);
// "-rw-r--r-- 1 ann staff 120 Mar 4 09:15 notes.txt"; a date without a year lies at most a day
// after `now`, else in the year before.
std::optional<RemoteEntry> parse_unix_listing_line(std::string_view line);
std::optional<RemoteEntry> parse_unix_listing_line(std::string_view line, RemoteTime now);
// "01-15-24 03:04PM <DIR> Reports", "01-15-24 03:04PM 1,234 report.txt".
std::optional<RemoteEntry> parse_dos_listing_line(std::string_view line);
// "type=file;size=120;perm=adfrw; notes.txt".
std::optional<RemoteEntry> parse_mlsd_line(std::string_view line);

}  // namespace penwright::remote
