// How this copy was installed, the verified download of the matching package, its installation,
// and the two worker threads that carry a check and an install off the UI thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <platform/channel.hpp>

#include "update/release.hpp"

namespace penwright::update {

enum class InstallKind : std::uint8_t { windows_setup = 0, linux_deb = 1, none = 2 };

// "windows-setup", "linux-deb"; empty for none.
std::string_view install_kind_key(InstallKind kind);

// linux-deb when `dpkg-query -L penwright` succeeds and one path it lists is the running program;
// else none. Found once per process.
InstallKind install_kind();
// The same, asked of dpkg each time.
InstallKind find_install_kind();

// The user's private cache folder "updates", made when missing: a shared folder would let another
// user swap the package between its check and its installation as root.
std::expected<std::filesystem::path, std::string> update_download_dir();

// 64 lower-case hexadecimal digits, or the read error's text.
std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path);

// Downloads the kind's package into `dir`, checks its published SHA-256 and returns its path.
std::expected<std::filesystem::path, std::string> download_update(const Release& release, InstallKind kind,
                                                                  const std::filesystem::path& dir);

// linux-deb: `pkexec apt-get install -y --allow-downgrades {package}` (pkexec from PATH), waited for.
std::expected<void, std::string> install_update(const std::filesystem::path& package, InstallKind kind);

using CheckResult = std::expected<Release, std::string>;
using InstallResult = std::expected<std::filesystem::path, std::string>;

// The "update-check" thread: check_for_update, one result, then `repaint`.
platform::Receiver<CheckResult> spawn_update_check(std::string url, std::function<void()> repaint);
// The "update-install" thread: download_update into update_download_dir, then install_update.
platform::Receiver<InstallResult> spawn_update_install(Release release, InstallKind kind, std::function<void()> repaint);

}  // namespace penwright::update
