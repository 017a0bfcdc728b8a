// Display texts of the settings errors.
#include "brisa-settings/error.hpp"

#include <fmt/format.h>

namespace brisa::settings {

// Builds the display text of an error from its kind and fields; of the start-up errors only
// NewerSchema reads found and supported, the others insert cause.
std::string SettingsError::text() const {
  switch (kind) {
    case FolderCannotBeCreated: return fmt::format("settings folder cannot be created: {}", cause);
    case FolderNotWritable: return fmt::format("settings folder is not writable: {}", cause);
    case CannotRead: return fmt::format("config.toml cannot be read: {}", cause);
    case DamagedCannotMoveAside: return fmt::format("config.toml is damaged and cannot be moved aside: {}", cause);
    case NewerSchema:
      return fmt::format("config.toml has schema version {}, newer than this build's {}", found, supported);
  }
  // Reached only when kind holds a value outside the enumerators. Without a default label,
  // compilers can warn when a new kind has no case.
  return cause;
}

std::string SettingsSaveError::text() const {
  switch (kind) {
    case ReadOnly: return fmt::format("settings are read-only: {}", detail);
    case Serialize: return fmt::format("settings cannot be serialized: {}", detail);
    case Io: return fmt::format("settings could not be saved: {}", detail);
  }
  return detail;
}

}  // namespace brisa::settings
