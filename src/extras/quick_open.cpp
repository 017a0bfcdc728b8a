/*
 * Ranks file paths against a typed query. A job lists the paths, sorts them and turns them into
 * candidates with their lower-cased forms ready, then sends them over a channel. For each query,
 * every candidate is scored by a subsequence walk and the best are returned as indexes into the
 * candidate list, so matches hold only for the list they were made from. Query and candidates must
 * be lower-cased by the same function, or equal letters would not meet.
 */
#include "extras/quick_open.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <penwright-text/unicode.hpp>

#include "doc/utf8_text.hpp"
#include "settings/listing_order.hpp"
#include "workspace/count_text.hpp"

namespace penwright::extras {

namespace {

// next_char moves pos past the character it reads. The byte count is enough room, since a code
// point takes at least one byte.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) out.push_back(text::next_char(text, pos));
  return out;
}

// Either kind of slash counts: "src/app/main.cpp" gives "main.cpp", and text without a slash is
// returned whole.
std::string_view file_name_part(std::string_view display) {
  const std::size_t slash = display.find_last_of("/\\");
  return slash == std::string_view::npos ? display : display.substr(slash + 1);
}

// The lowered forms are made from display before it is moved into the result, and display from
// path likewise.
QuickOpenCandidate make_candidate(std::filesystem::path path, const std::filesystem::path& root) {
  std::string display = quick_open_display_text(path, root);
  std::u32string lowered = code_points(settings::lower_cased(display));
  std::string lowered_name = settings::lower_cased(file_name_part(display));
  return {std::move(path), std::move(display), std::move(lowered), std::move(lowered_name)};
}

// One query in two forms: code points for the walk, UTF-8 for the search in the file name.
struct LoweredQuery {
  std::u32string points;
  std::string utf8;
};

// Each query character takes its first occurrence after the previous one, and the skipped
// characters add up. For "qo" in "src/quick_open.cpp", q skips 4 and o skips 5, and the 18 bytes
// add 2, giving 11. For "open" the skip of 10 is quartered to 2 because the name holds the query,
// giving 4.
FuzzyScore score(const LoweredQuery& query, const QuickOpenCandidate& candidate) {
  if (query.points.empty()) return {true, 0};
  const std::u32string& text = candidate.lowered;
  std::size_t p = 0;
  std::uint64_t gaps = 0;
  for (const char32_t c : query.points) {
    const std::size_t found = text.find(c, p);
    if (found == std::u32string::npos) return {};
    gaps += found - p;
    p = found + 1;
  }
  if (candidate.lowered_name.find(query.utf8) != std::string::npos) gaps /= 4;
  return {true, gaps + candidate.display.size() / 8};
}

LoweredQuery lowered_query(std::string_view query) {
  std::string utf8 = settings::lower_cased(doc::lossy_utf8(query));
  // Members are initialised in order, so the code points are read before utf8 is moved away.
  return {code_points(utf8), std::move(utf8)};
}

}  // namespace

// Compares names only, without resolving links or "..". With root "/a/b", "/a/b/c.txt" gives
// "c.txt", but "/a/bc/d.txt" stays whole because "bc" is a different component. An empty root, or
// a path equal to the root, also gives the whole path.
std::string quick_open_display_text(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  bool under = !root.empty();
  for (const std::filesystem::path& part : root) {
    if (part.empty()) continue;  // a trailing separator
    if (p == path.end() || *p != part) {
      under = false;
      break;
    }
    ++p;
  }
  if (!under || p == path.end()) return doc::lossy_utf8(path.native());
  std::filesystem::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return doc::lossy_utf8(rest.native());
}

std::vector<QuickOpenCandidate> quick_open_candidates(std::vector<std::filesystem::path> paths,
                                                      const std::filesystem::path& root) {
  // This order decides ties later, since equal scores are ranked by index.
  std::ranges::sort(paths);
  std::vector<QuickOpenCandidate> out;
  out.reserve(paths.size());
  for (std::filesystem::path& path : paths) out.push_back(make_candidate(std::move(path), root));
  return out;
}

FuzzyScore fuzzy_match_score(std::string_view query, std::string_view display) {
  return score(lowered_query(query), make_candidate(std::filesystem::path(display), {}));
}

std::vector<QuickOpenMatch> collect_for_quick_open(const std::vector<QuickOpenCandidate>& candidates,
                                                   std::string_view query, std::size_t limit) {
  const LoweredQuery lowered = lowered_query(query);
  std::vector<QuickOpenMatch> matches;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // With an empty query every candidate scores 0, so the first ones in order are the answer.
    if (lowered.points.empty() && matches.size() == limit) break;
    if (const FuzzyScore s = score(lowered, candidates[i]); s.matched) matches.push_back({s.score, i});
  }
  const auto by_score = [](const QuickOpenMatch& a, const QuickOpenMatch& b) {
    return a.score != b.score ? a.score < b.score : a.candidate < b.candidate;
  };
  // Keeps the sort's middle iterator within the list when there are fewer matches than the limit.
  // The index in the comparison leaves no ties, so the partial sort's result is fully determined.
  const std::size_t kept = std::min(limit, matches.size());
  std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(kept), matches.end(), by_score);
  matches.resize(kept);
  return matches;
}

std::string quick_open_count_line(const QuickOpenState& state) {
  const std::string root = doc::lossy_utf8(state.root.native());
  // Tested first because there are no candidates to count until the listing arrives.
  if (state.listing) return fmt::format("Listing files under {}\u2026", root);
  const std::string matched = workspace::count_text(state.matches.size());
  const std::string listed = workspace::count_text(state.candidates.size());
  if (state.listing_stopped)
    return fmt::format("{} of the first {} files under {}; more are not listed", matched, listed, root);
  return fmt::format("{} of {} files under {}", matched, listed, root);
}

platform::Receiver<QuickOpenListing> spawn_quick_open_listing(std::function<QuickOpenFiles()> list,
                                                             std::filesystem::path root, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<QuickOpenListing>();
  // The job owns all it uses, as the detached thread may outlive the window. The result is sent
  // before the repaint is asked for, so the frame it causes can find it. Both list and repaint run
  // on the job's thread.
  auto work = [list = std::move(list), root = std::move(root), sender = std::move(sender),
               repaint = std::move(repaint)]() mutable {
    QuickOpenFiles files = list();
    sender.send({quick_open_candidates(std::move(files.paths), root), files.stopped});
    if (repaint) repaint();
  };
  try {
    // The thread gets a copy of work, so the original is still intact for the catch branch if the
    // thread cannot start.
    std::thread(work).detach();
  } catch (const std::system_error&) {
    // No thread to be had: list in place rather than leave the window waiting for ever.
    work();
  }
  // A structured binding is not moved implicitly on return, so the move is spelled out.
  return std::move(receiver);
}

}  // namespace penwright::extras
