// The settings folder's resolution chain, its creation and the writability probe.
#include "brisa-settings/location.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/fs.hpp"
#include "platform/user_dirs.hpp"

namespace brisa::settings {

namespace {

// Works out where the settings live, describes that place for reports, and creates and tests the
// folder. default_settings_platform gathers the machine's facts into a SettingsPlatform, and
// resolve_settings_location reads the environment through that struct, so a caller can substitute
// its own. The first matching step of the chain wins, and a location without a folder means
// nothing is kept on disk. Creating the folder comes before probing it, because the probe makes a
// file inside.
std::optional<std::string> process_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// HOME wins when it is set and not empty; otherwise the password database is asked for the current
// user. A failed lookup, a missing entry or an empty home directory all give nullopt.
std::optional<fs::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no limit to report, hence the fixed size. The entry's strings
  // live in this buffer, so the path has to be built before the function returns.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return fs::path(found->pw_dir);
}

}  // namespace

SettingsPlatform default_settings_platform() {
  SettingsPlatform p;
  if (auto exe = platform::read_link("/proc/self/exe"); exe && exe->has_parent_path())
    p.executable_folder = exe->parent_path();
  // An empty XDG_CONFIG_HOME counts as unset. Its value is the configuration folder itself,
  // whereas a home folder still needs .config appended.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
    p.roaming_folder = fs::path(xdg);
  else if (auto home = home_folder())
    p.roaming_folder = *home / ".config";
  p.environment = process_environment;
  return p;
}

// Bytes are compared against ASCII ranges, so the locale has no influence. "my-app 2" becomes
// MY_APP_2_CONFIG_DIR: the hyphen and the space each turn into an underscore.
std::string settings_env_var_name(std::string_view app_name) {
  std::string out;
  for (char c : app_name) {
    auto u = static_cast<unsigned char>(c);
    if ((u & 0xC0) == 0x80) continue;  // continuation bytes belong to the character already counted
    if (c >= 'a' && c <= 'z')
      out += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out += c;
    else
      out += '_';
  }
  return out + "_CONFIG_DIR";
}

SettingsLocation resolve_settings_location(SettingsLocationRequest request, std::string_view app_name,
                                           const std::vector<std::string>& marker_names,
                                           std::string_view portable_folder_name, const SettingsPlatform& platform) {
  if (request == SettingsLocationRequest::InMemory) return {SettingsLocationKind::InMemory, {}, std::nullopt};
  std::string variable = settings_env_var_name(app_name);
  std::optional<std::string> value = platform.environment ? platform.environment(variable) : std::nullopt;
  if (value && !value->empty()) return {SettingsLocationKind::EnvironmentVariable, variable, fs::path(*value)};
  // Set but empty is a choice of its own: it ends the chain without a folder instead of falling
  // through to the marker or the platform default.
  if (value) return {SettingsLocationKind::EnvironmentVariableEmpty, variable, std::nullopt};
  if (platform.executable_folder) {
    for (const std::string& marker : marker_names) {
      auto st = platform::stat(*platform.executable_folder / marker);
      // A marker has to be a regular file; a folder of the same name is passed over and the next
      // marker is tried.
      if (st && (st->mode & S_IFMT) == S_IFREG)
        return {SettingsLocationKind::PortableMarker, {}, *platform.executable_folder / portable_folder_name};
    }
  }
  if (platform.roaming_folder)
    return {SettingsLocationKind::PlatformDefault, {}, *platform.roaming_folder / app_name};
  return {SettingsLocationKind::CurrentDirectoryFallback, {}, fs::path(".") / app_name};
}

std::string describe_settings_location(const SettingsLocation& location) {
  switch (location.kind) {
    case SettingsLocationKind::EnvironmentVariable: return fmt::format("environment variable {}", location.variable_name);
    case SettingsLocationKind::EnvironmentVariableEmpty:
      return fmt::format("{} is empty: isolated, nothing read or written", location.variable_name);
    case SettingsLocationKind::InMemory: return "in memory only";
    case SettingsLocationKind::PortableMarker: return "portable marker";
    case SettingsLocationKind::PlatformDefault: return "platform default";
    case SettingsLocationKind::CurrentDirectoryFallback: return "fallback to current directory";
  }
  return {};
}

std::expected<void, platform::IoError> create_settings_folder(const fs::path& folder) {
  return platform::make_private_folders(folder);
}

std::expected<void, platform::IoError> probe_settings_writable(const fs::path& folder) {
  // The process id keeps two running programs from colliding on one probe name. Creation is
  // exclusive, so a file already there makes the probe fail rather than being overwritten.
  fs::path probe = folder / fmt::format(".brisa-settings-probe-{}", getpid());
  auto file = platform::create_exclusive(probe, 0600);
  if (!file) return std::unexpected(file.error());
  (void)file->close();
  // Failing to remove the probe also counts as a failed probe.
  return platform::remove_file(probe);
}

}  // namespace brisa::settings
