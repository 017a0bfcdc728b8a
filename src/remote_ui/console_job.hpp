// The SSH/Telnet console's session on the UI thread's side: starting it on a job thread, the job's
// body, closing it, and applying what the job sent, once per frame (no toolkit).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "remote_ui/console_flow.hpp"
#include "remote_ui/remote_session.hpp"

namespace penwright::app {
struct App;
}

namespace penwright::remote_ui {

struct ConsoleJobInput {
  platform::Sender<ConsoleJobMessage> sender;
  std::shared_ptr<ConsoleFlow> flow;
  RepaintNotifier repaint;
  RemoteCredentials credentials;
  std::filesystem::path known_hosts;
  StoredAccount account;
  std::uint16_t columns = 80, rows = 24;
};

// Closes any running session and starts a new one for a copy of `account`.
void start_console_connection(app::App& app, const StoredAccount& account, std::optional<std::string> accepted_host_key);
void run_console_job(ConsoleJobInput input);
// The job's second half: hands the session to the UI, then forwards its events within the bound;
// `found` is the password the secret service gave.
void forward_console_session(ConsoleJobInput& input, remote::ConsoleHandle handle, std::optional<std::string> found);
// The user's Disconnect or Close.
void close_console_session(app::App& app);
// Applies the job's messages for at most a few milliseconds (or until `deadline`); asks for the next
// frame while more wait.
void pump_console_messages(app::App& app);
void pump_console_messages(app::App& app, std::chrono::steady_clock::time_point deadline);
// Whether output the job sent waits to be fed into the screen.
bool console_output_waiting(const app::App& app);
// The copy of `account` the session connects with: its port, else its kind's.
StoredAccount console_target(const StoredAccount& account);

}  // namespace penwright::remote_ui
