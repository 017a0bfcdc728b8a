// config.toml on disk: reading it, its schema version, moving a damaged one aside, the backup copy,
// the merge of a record into the kept document, and the final write.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_error.hpp"
#include "toml-edit/document.hpp"

namespace brisa::settings {

namespace fs = std::filesystem;

inline constexpr std::uint32_t CURRENT_SCHEMA_VERSION = 1;

// A root table with the single key schema_version = 1.
toml_edit::Document new_settings_document();

struct SchemaCheck {
  enum Kind : std::uint8_t {
    Current,       // at version 1, possibly after an absent or unusable key was rewritten
    MigratedFrom,  // was at an older version (only 0 exists); now says 1
    Newer,         // says a version above 1; the document is left as it was
  };
  Kind kind = Current;
  std::uint32_t version = 0;  // MigratedFrom, Newer
  friend bool operator==(const SchemaCheck&, const SchemaCheck&) = default;
};

SchemaCheck check_schema_version(toml_edit::Document& document);
// The value becomes a plain 1; a comment after the old value goes with it.
void set_schema_version(toml_edit::Document& document);

// Far above what the settings ever hold; a longer file is not one the editor wrote.
inline constexpr std::uint64_t max_settings_bytes = std::uint64_t{16} << 20;

// The whole file as UTF-8 text. NotFound when it does not exist; text that is not UTF-8 is an
// error of kind InvalidInput; a file that is no regular file (a pipe, a device) or is larger than
// max_settings_bytes is an error too (platform::read_file), and the read never waits on it.
std::expected<std::string, platform::IoError> read_settings_text(const fs::path& path);

// Renames the file to "{stem}.broken-{seconds}.toml" (then "-1" ... "-1000" before the extension) in
// its folder, never over an existing file; returns the new path. When all names are taken the error
// is "too many broken copies", of kind AlreadyExists.
std::expected<fs::path, platform::IoError> move_damaged_aside(const fs::path& path, std::uint64_t unix_seconds);
// Writes `text`, the content of the file at `path`, to a new file under the first free name of the
// same form, never over an existing file; returns its path. A copy of that form that already holds
// exactly the text is returned instead of writing another.
std::expected<fs::path, platform::IoError> keep_copy_aside(const fs::path& path, std::string_view text,
                                                           std::uint64_t unix_seconds);

// config.toml gives config.toml.bak.
fs::path settings_backup_path(const fs::path& path);
// Both through the atomic write: a failure leaves the file as it was.
std::expected<void, platform::IoError> write_settings_backup(const fs::path& path, std::string_view text);
std::expected<void, platform::IoError> save_settings_file(const fs::path& path, std::string_view text);

// A table of the record whose keys are the record's own: a key of it that a merge's new table leaves
// out is removed from the kept document. `own_keys` empty with `all_entries` means every entry.
struct OwnedTable {
  std::vector<std::string> path;  // from the root
  std::vector<std::string> own_keys;
  bool all_entries = false;
};

// A document holding the table, tables nested in it (outside arrays) as [header] tables. Fails
// when a value cannot be written (a string that is not UTF-8, a key given twice).
std::expected<toml_edit::Document, std::string> document_from_table(const toml_edit::TableValue& table);

// Merges `fresh` into `kept` key by key: absent keys are appended at the end of their table, tables
// meet tables recursively (the kept table's header, place and form stay), anything else replaces the
// kept item, and a plain value then keeps the old value's spacing and comment. Afterwards the own keys
// of each owned table that `fresh` lacks are removed. On failure `kept` is unchanged.
std::expected<void, std::string> merge_into_document(toml_edit::Document& kept, const toml_edit::TableValue& fresh,
                                                     const std::vector<OwnedTable>& owned);

}  // namespace brisa::settings
