// Where this build looks for releases: the version it compares against, the feed and the download
// page of the maker's site.
#pragma once

#include <string_view>

#include "app/command_line.hpp"

namespace penwright::update {

// The number of the program's version text ("penwright 0.1.12").
inline constexpr std::string_view program_version = app::version_text.substr(std::string_view("penwright ").size());
inline constexpr std::string_view platform_word = "linux";

inline constexpr std::string_view builtin_feed_url = "https://penwright.example/penwright/latest.json";
inline constexpr std::string_view download_page_url = "https://penwright.example/penwright/";

}  // namespace penwright::update
