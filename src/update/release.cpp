// The feed record's reader and the version comparison.
#include "update/release.hpp"

#include <charconv>
#include <cstdlib>

#include <brisa-json/reader.hpp>
#include <fmt/format.h>
#include <penwright-text/chars.hpp>
#include <penwright-text/unicode.hpp>

#include "update/site.hpp"

namespace penwright::update {

namespace {

// Fills a Release from the feed's JSON through a table of field readers, chooses the feed address,
// and orders versions by their leading numbers. parse_release runs the table and then asks
// version_numbers for at least one number, so a Release it hands out can be compared.
// version_is_newer splits both texts with the same function, which keeps parsing and comparing in
// agreement about what counts as a number.
template <auto Member>
brisa::json::RecordField<Release> text_field(std::string_view key) {
  return {key, [](brisa::json::Reader& r, Release& out) -> brisa::json::ReadResult<void> {
            auto value = brisa::json::read_text(r);
            if (!value) return std::unexpected(std::move(value.error()));
            out.*Member = std::move(*value);
            return {};
          }};
}

template <auto Member>
brisa::json::RecordField<Release> map_field(std::string_view key) {
  return {key, [](brisa::json::Reader& r, Release& out) -> brisa::json::ReadResult<void> {
            auto value = brisa::json::read_string_map(r);
            if (!value) return std::unexpected(std::move(value.error()));
            out.*Member = std::move(*value);
            return {};
          }};
}

const brisa::json::RecordDescription<Release>& release_description() {
  // Built on the first call and kept for the life of the process; the language lets one thread
  // build it while others wait.
  static const brisa::json::RecordDescription<Release> description{
      "Release",
      {text_field<&Release::version>("version"), text_field<&Release::released>("released"),
       text_field<&Release::page>("page"), text_field<&Release::notes>("notes"),
       map_field<&Release::downloads>("downloads"), map_field<&Release::sha256>("sha256")},
      0,
      [] { return Release{}; }};
  return description;
}

}  // namespace

std::string update_feed_url(const std::optional<std::string>& configured) {
  std::optional<std::string> taken;
  // A value that is not UTF-8 counts as unset and leaves the configured address in force. A blank
  // value is still taken, so it hides the configured one and leads to the built-in feed.
  if (const char* env = std::getenv("PENWRIGHT_UPDATE_URL"); env && text::is_valid_utf8(env)) taken = env;
  else taken = configured;
  // Trimming only decides whether the text is blank; the address itself is returned with its
  // spaces.
  if (taken && !text::trim_white_space(*taken).empty()) return *taken;
  return std::string(builtin_feed_url);
}

std::expected<Release, std::string> parse_release(std::string_view bytes) {
  auto release = brisa::json::read_record_bytes(bytes, release_description());
  if (!release) return std::unexpected(fmt::format("The version information is not valid: {}", release.error().text()));
  if (version_numbers(release->version).empty()) return std::unexpected("The version information has no version number");
  return std::move(*release);
}

std::vector<std::uint64_t> version_numbers(std::string_view version) {
  version = text::trim_white_space(version);
  while (!version.empty() && (version.front() == 'v' || version.front() == 'V')) version.remove_prefix(1);
  std::vector<std::uint64_t> numbers;
  for (;;) {
    const std::size_t end = version.find_first_of(".-+");
    const std::string_view piece = version.substr(0, end);
    std::uint64_t value = 0;
    // A number above 64 bits sets ec, so it ends the list instead of wrapping.
    const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A piece must be digits only: from_chars alone would take "7a" as 7.
    if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size()) break;
    numbers.push_back(value);
    if (end == std::string_view::npos) break;
    version.remove_prefix(end + 1);
  }
  return numbers;
}

bool version_is_newer(std::string_view candidate, std::string_view current) {
  const std::vector<std::uint64_t> a = version_numbers(candidate);
  const std::vector<std::uint64_t> b = version_numbers(current);
  // Without a number the candidate can't be newer. An empty `b` needs no such test: its positions
  // all read as 0, so "1" beats "".
  if (a.empty()) return false;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace penwright::update
