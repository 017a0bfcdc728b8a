// Opening a web address through xdg-open, started directly with an argv.
#include <platform/desktop.hpp>

#include <platform/spawn.hpp>

namespace platform {

std::expected<void, std::string> open_address(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    return std::unexpected(std::string("only http:// and https:// addresses can be opened"));
  return spawn_detached("xdg-open", {std::string(url)}, {});
}

}  // namespace platform
