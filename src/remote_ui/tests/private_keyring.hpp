// Test support: the real secret service on a private session bus, a gnome-keyring daemon with a
// fresh HOME, started once per program and stopped by pid. skip_reason_ says what is not installed,
// start_failure_ why it did not start (a failure in SetUpTestSuite would only skip the tests).
#pragma once

#include <array>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <utility>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "remote_ui/secret_store.hpp"

namespace penwright::remote_ui::testing {

class PrivateKeyring {
 protected:
  using TempDir = platform::testing::TempDir;
  static void start_private_keyring() {
    ::signal(SIGPIPE, SIG_IGN);
    for (const char* tool : {"dbus-daemon", "gnome-keyring-daemon", "secret-tool"})
      if (!platform::find_on_path(tool)) skip_reason_ = fmt::format("{} is not installed", tool);
    if (!skip_reason_.empty()) return;
    for (auto& [name, value] : saved_environment_)
      if (const char* now = std::getenv(name)) value = now;
    dir_ = new TempDir();
    std::filesystem::create_directories(*dir_ / "home");
    std::filesystem::create_directories(*dir_ / "run");
    std::filesystem::permissions(*dir_ / "run", std::filesystem::perms::owner_all);
    ::setenv("HOME", (*dir_ / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (*dir_ / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (*dir_ / "home/data").c_str(), 1);
    const std::string bus = "unix:path=" + (*dir_ / "bus").string();
    // A session bus that starts no service on demand: a client asking for the secret service before
    // the daemon has taken its name would start a second, locked keyring daemon that takes it instead.
    platform::testing::write_text(
        *dir_ / "bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n  <type>session</type>\n  <listen>" + bus + "</listen>\n"
        "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    auto daemon = platform::start_child({"dbus-daemon", {"--config-file=" + (*dir_ / "bus.conf").string(), "--nofork"},
                                         std::nullopt, platform::ChildStream::null_device,
                                         platform::ChildStream::null_device, platform::ChildStream::null_device, {}});
    if (!daemon) {
      start_failure_ = "dbus-daemon did not start";
      return;
    }
    bus_ = new platform::Child(std::move(*daemon));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    start_failure_ = start_keyring("keyring password", true);
  }
  // The daemon answers lookups before it has made and unlocked its collection; a store proves that.
  // Empty once it serves, else why not.
  static std::string start_keyring(const std::string& password, bool writable) {
    auto keyring = platform::start_child({"gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"},
                                          std::nullopt, platform::ChildStream::pipe, platform::ChildStream::null_device,
                                          platform::ChildStream::null_device, {}});
    if (!keyring) return "gnome-keyring-daemon did not start";
    const bool unlocked =
        ::write(keyring->input_fd(), password.data(), password.size()) == static_cast<ssize_t>(password.size());
    keyring->close_input();
    keyring_ = new platform::Child(std::move(*keyring));
    if (!unlocked) return "the keyring daemon did not take its password";
    // Ready once a lookup of nothing ends without an error.
    for (int i = 0; i < 1000; ++i) {
      if (writable ? store_password("acct-probe", "probe", "probe") && clear_saved_password("acct-probe")
                   : lookup_password_in_service("penwright", "probe").has_value())
        return {};
      ::usleep(10000);
    }
    return "the secret service did not come up";
  }
  static void stop(platform::Child*& child) {
    if (!child) return;
    child->signal_group(SIGTERM);
    (void)child->wait();
    delete child;
    child = nullptr;
  }
  static void stop_private_keyring() {
    stop(keyring_);
    stop(bus_);
    delete dir_;
    dir_ = nullptr;
    // The program's other tests see the environment they started with.
    for (const auto& [name, value] : saved_environment_)
      value ? (void)::setenv(name, value->c_str(), 1) : (void)::unsetenv(name);
  }
  static inline std::string skip_reason_;
  static inline std::string start_failure_;
  static inline std::array<std::pair<const char*, std::optional<std::string>>, 4> saved_environment_ = {
      {{"HOME", {}}, {"XDG_RUNTIME_DIR", {}}, {"XDG_DATA_HOME", {}}, {"DBUS_SESSION_BUS_ADDRESS", {}}}};
  static inline TempDir* dir_ = nullptr;
  static inline platform::Child* bus_ = nullptr;
  static inline platform::Child* keyring_ = nullptr;
};

}  // namespace penwright::remote_ui::testing
