// The errors of the settings: why the folder or file cannot be used, and why one save failed.
#pragma once

#include <cstdint>
#include <string>

namespace brisa::settings {

// Recorded by the store at start-up (or when a save meets a newer file); any of them makes the
// store read-only for the rest of the run. `cause` is the underlying error's own text.
struct SettingsError {
  enum Kind : std::uint8_t {
    FolderCannotBeCreated,   // "settings folder cannot be created: {cause}"
    FolderNotWritable,       // "settings folder is not writable: {cause}"
    CannotRead,              // "config.toml cannot be read: {cause}"
    DamagedCannotMoveAside,  // "config.toml is damaged and cannot be moved aside: {cause}"
    NewerSchema,             // "config.toml has schema version {found}, newer than this build's {supported}"
  };
  Kind kind = CannotRead;
  std::string cause;
  std::uint32_t found = 0;
  std::uint32_t supported = 0;

  std::string text() const;
  friend bool operator==(const SettingsError&, const SettingsError&) = default;
};

// The failure of one save. `detail` is the read-only reason, the serialisation error or the I/O
// error's text, by kind.
struct SettingsSaveError {
  enum Kind : std::uint8_t {
    ReadOnly,   // "settings are read-only: {detail}"
    Serialize,  // "settings cannot be serialized: {detail}"
    Io,         // "settings could not be saved: {detail}"
  };
  Kind kind = Io;
  std::string detail;

  std::string text() const;
  friend bool operator==(const SettingsSaveError&, const SettingsSaveError&) = default;
};

}  // namespace brisa::settings
