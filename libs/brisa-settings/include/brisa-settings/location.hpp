// Where the settings folder is: the override variable, the portable marker, the roaming folder, the current folder.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.hpp"

namespace brisa::settings {

namespace fs = std::filesystem;

// InMemory: nothing is read or written; the application asks for it when the override variable is
// set but empty.
enum class SettingsLocationRequest { Automatic, InMemory };

// What the resolution may consult. Tests fill it by hand; default_settings_platform() reads the process.
struct SettingsPlatform {
  std::optional<fs::path> executable_folder;
  std::optional<fs::path> roaming_folder;  // $XDG_CONFIG_HOME, else ~/.config
  // The value of an environment variable, or none when it is not set.
  std::function<std::optional<std::string>(const std::string& name)> environment;
};

SettingsPlatform default_settings_platform();

enum class SettingsLocationKind {
  EnvironmentVariable,
  EnvironmentVariableEmpty,
  InMemory,
  PortableMarker,
  PlatformDefault,
  CurrentDirectoryFallback,
};

struct SettingsLocation {
  SettingsLocationKind kind = SettingsLocationKind::InMemory;
  std::string variable_name;        // for the two environment kinds
  std::optional<fs::path> folder;   // none: in memory only
};

inline constexpr std::string_view settings_file_name = "config.toml";

// Upper-cased ASCII letters, digits kept, every other character (each non-ASCII one counted once)
// becomes "_", then "_CONFIG_DIR": "penwright" gives PENWRIGHT_CONFIG_DIR.
std::string settings_env_var_name(std::string_view app_name);

// Never fails: each missing piece of the platform moves on to the next step of the chain.
SettingsLocation resolve_settings_location(SettingsLocationRequest request, std::string_view app_name,
                                           const std::vector<std::string>& marker_names,
                                           std::string_view portable_folder_name, const SettingsPlatform& platform);

// "environment variable PENWRIGHT_CONFIG_DIR", "portable marker", "platform default", ...
std::string describe_settings_location(const SettingsLocation& location);

// Creates the folder and its missing parents, each 0700 (the settings and what lies beside them are
// the user's alone); an existing folder is success and keeps its mode.
std::expected<void, platform::IoError> create_settings_folder(const fs::path& folder);

// Creates and deletes ".brisa-settings-probe-{pid}" in the folder. A leftover probe of this process
// makes it fail, like any folder that refuses new files.
std::expected<void, platform::IoError> probe_settings_writable(const fs::path& folder);

}  // namespace brisa::settings
