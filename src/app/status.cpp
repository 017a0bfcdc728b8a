// Status messages and the copy report.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/frame_commands.hpp"

namespace penwright::app {

void set_status(App& app, std::string text, StatusKind kind) {
  const auto shown = std::chrono::seconds(4 * static_cast<int>(kind) + 4);
  // The window tests read the message here: on a busy machine it can go before a screen read.
  debug_log_line("status " + text);
  app.status = StatusMessage{std::move(text), std::chrono::steady_clock::now() + shown, kind};
}

std::string copied_text_status(std::string_view text) {
  const auto chars = std::count_if(text.begin(), text.end(),
                                   [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  if (chars == 1) return "Copied 1 character";
  return fmt::format("Copied {} characters", chars);
}

}  // namespace penwright::app
