// The feed record, the feed address, version numbers and comparison, and curl's failure texts.
#include <gtest/gtest.h>

#include <platform/testing/env_var.hpp>

#include "update/curl.hpp"
#include "update/release.hpp"
#include "update/site.hpp"

namespace penwright::update {
namespace {

using platform::testing::EnvVar;

// Fixes the results of the update module's text functions with tables of inputs: splitting and
// comparing versions, choosing the feed address, reading the feed and wording curl's failures. No
// server is needed, since the addresses given to check_for_update are refused before any contact.
// The expected texts are compared whole, so a changed message or column number shows up here.
TEST(UpdateVersions, NumbersAndComparison) {
  using N = std::vector<std::uint64_t>;
  EXPECT_EQ(version_numbers("1.2.3"), (N{1, 2, 3}));
  EXPECT_EQ(version_numbers("  v1.10.0-beta.2 "), (N{1, 10, 0}));
  EXPECT_EQ(version_numbers("vV2+7"), (N{2, 7}));
  EXPECT_EQ(version_numbers("2.x.5"), (N{2}));
  EXPECT_EQ(version_numbers("1..2"), (N{1}));
  EXPECT_EQ(version_numbers("3.7a"), (N{3}));
  EXPECT_EQ(version_numbers("18446744073709551615.18446744073709551616"), (N{18446744073709551615u}));
  EXPECT_EQ(version_numbers("beta"), N{});
  EXPECT_EQ(version_numbers(""), N{});

  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  for (const Case& c : {Case{"v0.1.13", "0.1.12", true}, Case{"0.1.12", "0.1.12.0", false}, Case{"0.2", "0.1.99", true},
                        Case{"", "0.1.12", false}, Case{"1", "", true}, Case{"0.1.10", "0.1.9", true},
                        Case{"0.2.0-beta", "0.2.0", false}, Case{"1.2", "1.2.0", false}, Case{"0.1.11", "0.1.12", false}})
    EXPECT_EQ(version_is_newer(c.candidate, c.current), c.newer) << c.candidate << " against " << c.current;
  EXPECT_EQ(program_version, "0.1.12");
  EXPECT_EQ(update_user_agent(), "Penwright/0.1.12 (linux)");
}

TEST(UpdateFeedUrl, EnvironmentThenSettingThenBuiltIn) {
  const std::string builtin(builtin_feed_url);
  {
    EnvVar env("PENWRIGHT_UPDATE_URL", nullptr);
    EXPECT_EQ(update_feed_url(std::nullopt), builtin);
    // The address comes back with its blanks; one made only of blanks counts as absent.
    EXPECT_EQ(update_feed_url(" https://set.example/f "), " https://set.example/f ");
    EXPECT_EQ(update_feed_url(" \t"), builtin);
  }
  {
    // The blank variable is still taken before the setting, so the result is the built-in feed and
    // not the configured address.
    EnvVar env("PENWRIGHT_UPDATE_URL", "   ");
    EXPECT_EQ(update_feed_url("https://set.example/f"), builtin);
  }
  {
    EnvVar env("PENWRIGHT_UPDATE_URL", "https://env.example/f");
    EXPECT_EQ(update_feed_url("https://set.example/f"), "https://env.example/f");
  }
  {
    // The byte 0xff can't occur in UTF-8, so the variable is passed over and the setting counts
    // again.
    EnvVar env("PENWRIGHT_UPDATE_URL", "https://env.example/\xff");
    EXPECT_EQ(update_feed_url("https://set.example/f"), "https://set.example/f");
  }
}

TEST(UpdateFeed, ParsesAndRefuses) {
  // One sample for what is tolerated: an unknown field with nested values, white space after the
  // record, and a repeated key inside a map, where the last value wins.
  auto full = parse_release(
      R"({"version":" v0.2.0 ","released":"today","page":"https://p","notes":" n ","extra":[1,{"a":null}],)"
      R"("downloads":{"linux-deb":"https://d/a.deb","linux-deb":"https://d/b.deb"},"sha256":{"x":"y"}})"
      "\r\n\t ");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->version, " v0.2.0 ");
  EXPECT_EQ(full->notes, " n ");
  EXPECT_EQ(full->downloads.at("linux-deb"), "https://d/b.deb");
  EXPECT_EQ(full->sha256.at("x"), "y");

  struct Case {
    std::string_view bytes;
    std::string_view error;
  };
  // Columns count from 1 and point at the last character read: in the third case `null` fills
  // columns 24 to 27, so the error says 27. A repeated field of the record is an error, unlike a
  // repeated key inside `downloads`.
  for (const Case& c : {
           Case{"{}", "The version information has no version number"},
           Case{R"({"version":"beta"})", "The version information has no version number"},
           Case{R"({"version":"1","notes":null})", "The version information is not valid: invalid type: null, expected a string at line 1 column 27"},
           Case{R"({"version":"1","version":"2"})", "The version information is not valid: duplicate field `version` at line 1 column 24"},
           Case{R"({"version":"1","downloads":{"a":1}})", "The version information is not valid: invalid type: integer `1`, expected a string at line 1 column 33"},
           Case{R"({"version":"1","sha256":"x"})", "The version information is not valid: invalid type: string \"x\", expected a map at line 1 column 27"},
           Case{"{\"version\":\"1\"} x", "The version information is not valid: trailing characters at line 1 column 17"},
           Case{"{\"version\":\"1\xff\"}", "The version information is not valid: invalid unicode code point at line 1 column 14"},
       }) {
    auto parsed = parse_release(c.bytes);
    ASSERT_FALSE(parsed) << c.bytes;
    EXPECT_EQ(parsed.error(), c.error) << c.bytes;
  }
}

TEST(UpdateCurl, FailureTexts) {
  // With nothing from curl to show, the exit code has to serve as the text.
  EXPECT_EQ(curl_failure_text("", 22, std::nullopt), "curl failed (exit code: 22)");
  // Blank output counts as none. The negative code is shown as its 32 bits in hexadecimal:
  // -1073741819 is 0xc0000005.
  EXPECT_EQ(curl_failure_text(" \n", -1073741819, std::nullopt), "curl failed (exit code: 0xc0000005)");
  EXPECT_EQ(curl_failure_text("\ncurl: (6) Could not resolve host: x\n", 6, std::nullopt), "curl: (6) Could not resolve host: x");
  // The invalid byte becomes U+FFFD, whose UTF-8 form is EF BF BD, so the text can be displayed.
  EXPECT_EQ(curl_failure_text("bad \xff byte", 1, std::nullopt), "bad \xEF\xBF\xBD byte");
  // A process ended by a signal has no exit code, so the signal number takes its place.
  EXPECT_EQ(curl_failure_text("", std::nullopt, 9), "curl failed (signal: 9)");
  // The scheme test is exact: a leading blank or capital letters are refused just like plain http.
  for (const char* url : {" https://a.example/f", "HTTPS://a.example/f", "http://a.example/f"})
    EXPECT_EQ(check_for_update(url).error(), "The update address is not https, so it was not contacted.") << url;
}

}  // namespace
}  // namespace penwright::update
