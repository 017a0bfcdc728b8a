// Quick Open's candidates and their scoring: each display text is lower-cased once, when the list
// is made (on a job), so that matching a query walks code points without calling ICU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/channel.hpp>

namespace penwright::extras {

inline constexpr std::size_t quick_open_shown = 200;

struct QuickOpenCandidate {
  std::filesystem::path path;
  std::string display;        // the path with the root taken off its front, invalid bytes replaced
  std::u32string lowered;     // `display` lower-cased, as code points
  std::string lowered_name;   // the file-name part of `display` lower-cased
};

// What a listing job sends: the candidates, and whether the walk stopped at its file limit.
struct QuickOpenListing {
  std::vector<QuickOpenCandidate> candidates;
  bool stopped = false;
};

// What a listing job's walk found.
struct QuickOpenFiles {
  std::vector<std::filesystem::path> paths;
  bool stopped = false;  // more files are there than listed
};

struct FuzzyScore {
  bool matched = false;
  std::uint64_t score = 0;  // smaller is better
  friend bool operator==(const FuzzyScore&, const FuzzyScore&) = default;
};

struct QuickOpenMatch {
  std::uint64_t score = 0;
  std::size_t candidate = 0;  // index into the candidate list
  friend bool operator==(const QuickOpenMatch&, const QuickOpenMatch&) = default;
};

// The window's state while it is open. The match list is kept for `matched_query` over the current
// candidates and made again only when either changes.
struct QuickOpenState {
  std::string query;
  std::vector<QuickOpenCandidate> candidates;
  std::filesystem::path root;
  std::size_t selected = 0;  // into `matches`
  bool listing_stopped = false;  // the walk stopped at its limit: more files are not listed
  std::optional<platform::Receiver<QuickOpenListing>> listing;  // present until they arrive
  std::vector<QuickOpenMatch> matches;
  std::optional<std::string> matched_query;
  bool focus = true;  // the query field takes the keyboard in the window's first frame
};

// The line above the rows: the listing under way, or how many of the listed files match (and, when
// the walk stopped at its limit, that more files are not listed).
std::string quick_open_count_line(const QuickOpenState& state);

// The path relative to `root` when it lies under it (by components), else the whole path.
std::string quick_open_display_text(const std::filesystem::path& path, const std::filesystem::path& root);

// The paths sorted (component by component) and made candidates.
std::vector<QuickOpenCandidate> quick_open_candidates(std::vector<std::filesystem::path> paths,
                                                      const std::filesystem::path& root);

// The subsequence walk's gaps (quartered when the file name holds the query) plus a byte-length term.
FuzzyScore fuzzy_match_score(std::string_view query, std::string_view display);

// The best `limit` matches by (score, candidate index): the stable sort's first ones.
std::vector<QuickOpenMatch> collect_for_quick_open(const std::vector<QuickOpenCandidate>& candidates,
                                                   std::string_view query, std::size_t limit = quick_open_shown);

// Runs `list` on a thread of its own and sends its candidates, then asks for a repaint. A receiver
// dropped meanwhile discards them.
platform::Receiver<QuickOpenListing> spawn_quick_open_listing(std::function<QuickOpenFiles()> list,
                                                             std::filesystem::path root, std::function<void()> repaint);

}  // namespace penwright::extras
