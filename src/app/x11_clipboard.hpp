// Reading the system clipboard on X11 without SDL's limit: SDL's reader gives nothing for a text sent
// in pieces (the INCR protocol, which programs use past about 1 MB).
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace penwright::app {

// The CLIPBOARD selection as UTF-8, read over a connection of its own; "" when nothing holds it, none
// when this process (`own_window` is its window) does, which SDL answers for. It must be asked
// before SDL: SDL leaves a transfer in pieces unfinished, and the holder then serves no one else.
// The error says why the text could not be had; `idle` bounds each wait for the holding program.
std::expected<std::optional<std::string>, std::string> read_x11_clipboard(
    unsigned long own_window, std::chrono::milliseconds idle = std::chrono::seconds(2));

}  // namespace penwright::app
