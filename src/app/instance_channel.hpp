// The single-instance channel: a later start hands its arguments to the window that already runs.
//
// The primary listens on 127.0.0.1 and writes "PORT TOKEN" to the instance file in the user's
// private runtime folder. A later start connects, sends the token line, one line per argument and
// an empty line; the primary checks the token, answers "ok" and a line feed, which the sender waits
// for (up to 3 s) before it counts the hand-off as done, and then passes the arguments to the UI
// thread unless the sender has closed its end. Connections are served side by side.
// Every line ends in LF; one CR before it is dropped. Failures on either side only mean an
// ordinary start.
#pragma once

#include <platform/channel.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace penwright::app {

using ArgumentList = std::vector<std::string>;

// The instance file: the private runtime folder joined with "penwright-instance.txt"; nothing when
// no private folder can be had.
std::optional<std::filesystem::path> instance_file_path();

// Starts the listener thread; nothing when it could not be set up. `request_repaint` is called from
// the listener thread after every connection.
std::optional<platform::Receiver<ArgumentList>> start_instance_listener(std::function<void()> request_repaint);

// True when a running window took the arguments ("--new-instance" already removed).
bool hand_off_to_running_instance(const ArgumentList& args);

// The message body after the token line: each argument made absolute against the current folder
// where it names a file, line feeds turned into spaces, one per line, then an empty line.
std::string instance_message(const ArgumentList& args);

// Removes the instance file once per process, and only while it still names this process's listener.
void remove_instance_file();

// The time-outs of the channel, for tests.
inline constexpr std::chrono::milliseconds connect_timeout{500};
inline constexpr std::chrono::milliseconds receive_timeout{2000};
inline constexpr std::chrono::milliseconds reply_timeout{3000};

}  // namespace penwright::app
