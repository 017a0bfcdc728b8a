/*
 * Each helper takes its optional by value and hands it back or returns nothing, so callers need no
 * presence test of their own first.
 */
#include "extras/text_helpers.hpp"

#include <system_error>

namespace penwright::extras {

std::optional<std::string> keep_single_line(std::optional<std::string> text) {
  if (!text || text->empty() || text->find('\n') != std::string::npos) return std::nullopt;
  return text;
}

std::optional<std::string> keep_web_link(std::optional<std::string> text) {
  if (!text || (!text->starts_with("http://") && !text->starts_with("https://"))) return std::nullopt;
  return text;
}

std::optional<std::filesystem::path> path_or_current_dir(std::optional<std::filesystem::path> path) {
  if (path) return path;
  // With an error code the lookup reports failure here instead of throwing.
  std::error_code ec;
  std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec) return std::nullopt;
  return current;
}

}  // namespace penwright::extras
