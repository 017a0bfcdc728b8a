// The update feed's record, where the feed is, how its bytes are read and how versions compare.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::update {

struct Release {
  std::string version;  // as received, untrimmed
  std::string released;
  std::string page;
  std::string notes;
  std::map<std::string, std::string> downloads;  // by installation kind ("linux-deb", "windows-setup")
  std::map<std::string, std::string> sha256;
  friend bool operator==(const Release&, const Release&) = default;
};

// $PENWRIGHT_UPDATE_URL when it is valid UTF-8, else `configured`; the built-in feed when what was
// taken is absent or blank.
std::string update_feed_url(const std::optional<std::string>& configured);

// The feed's bytes as a Release, or the text to show.
std::expected<Release, std::string> parse_release(std::string_view bytes);

// The leading numbers of a version text: "v1.10.0-beta.2" gives 1, 10, 0.
std::vector<std::uint64_t> version_numbers(std::string_view version);
// Whether `candidate` is a later version than `current`; missing positions count as 0.
bool version_is_newer(std::string_view candidate, std::string_view current);

}  // namespace penwright::update
