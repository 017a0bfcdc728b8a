// Saved passwords in the system secret service, through the `secret-tool` program (libsecret's
// command line). Each password is found by the attributes "service" and "account" (the account id).
// Passwords travel only through the program's standard input and output: never in its arguments,
// in a file or in an error text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "remote_ui/remote_session.hpp"

namespace penwright::remote_ui {

inline constexpr std::string_view current_service_name = "penwright";
inline constexpr std::string_view former_service_name = "tassa";

// Whether a non-folder entry named exactly "secret-tool" lies in a folder of PATH (an empty entry is
// the current folder; links are followed). False without PATH.
bool secret_tool_on_path();
// secret_tool_on_path, decided on the first call and kept for the run.
bool secret_tool_available();

// The first non-blank line of `error_bytes`, trimmed, at most 200 characters; else `fallback`.
std::string secret_tool_error_text(std::string_view error_bytes, std::string_view fallback);

// The password saved under `service` for the account, none when nothing is saved, or the error text.
// Blocks until the program ends.
std::expected<std::optional<std::string>, std::string> lookup_password_in_service(std::string_view service,
                                                                                   std::string_view account_id);
// Under the current service name, then, when nothing was found there, under the former one.
std::expected<std::optional<std::string>, std::string> lookup_password(std::string_view account_id);
// Stores the password whole under the current service name, labelled with the display name.
std::expected<void, std::string> store_password(std::string_view account_id, std::string_view display_name,
                                                std::string_view password);
// Removes the password under both names; a password that was never saved counts as removed.
std::expected<void, std::string> clear_saved_password(std::string_view account_id);

// Jobs on a thread of their own: each sends one PasswordNotStorable (connection 0), then repaints.
void store_saved_password(std::string account_id, std::string display_name, std::string password,
                          RemoteEventSender events, RepaintNotifier repaint);
void run_clear_password_job(std::string account_id, RemoteEventSender events, RepaintNotifier repaint);

}  // namespace penwright::remote_ui
