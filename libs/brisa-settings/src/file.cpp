// config.toml on disk: schema check, reading, moving a damaged file aside, backup and final write.
#include "brisa-settings/file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>

#include "brisa-atomic-write/atomic_write.hpp"
#include "platform/fs.hpp"

namespace brisa::settings {

namespace {

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length. A stray continuation byte
    // (10xxxxxx) or 0xF8 and above gives 0 and is refused; the size test keeps the loop below from
    // reading past the end of a sequence that is cut short.
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < len; ++k) {
      auto cont = static_cast<unsigned char>(s[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. The bytes C0 80 decode to 0,
    // which is below 0x80, so this overlong form is refused.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// The table is passed by value but acts as a handle: writes through it land in the document it
// came from. It stops at the first failure with the earlier keys already written, which is why
// merge_into_document tries the record on an empty document first.
std::expected<void, std::string> merge_table(toml_edit::Table kept, const toml_edit::TableValue& fresh) {
  for (const auto& [key, value] : fresh) {
    if (const auto* sub = value.get<toml_edit::TableValue>()) {
      // A key that is absent or holds no table yields none here, and set_table then puts a table
      // in its place before the recursion fills it.
      std::optional<toml_edit::Table> target = kept.table(key);
      if (!target) target = kept.set_table(key);
      if (auto r = merge_table(*target, *sub); !r) return r;
    } else if (auto r = kept.set(key, value, toml_edit::Decor::Keep); !r) {
      return std::unexpected(r.error().message);
    }
  }
  return {};
}

// Null means either that the key is absent or that its value is no table. The pointer leads into
// the given table and lives only as long as that does.
const toml_edit::TableValue* find_table(const toml_edit::TableValue& table, const std::string& key) {
  for (const auto& [k, v] : table)
    if (k == key) return v.get<toml_edit::TableValue>();
  return nullptr;
}

bool holds_key(const toml_edit::TableValue& table, const std::string& key) {
  for (const auto& entry : table)
    if (entry.first == key) return true;
  return false;
}

// Walks the path in both documents in step and gives up when either side lacks a table on the way.
// A table missing from the fresh record thus leaves the kept one's keys alone, unless the table
// above it is owned too and drops it as an entry.
void remove_dropped_keys(toml_edit::Document& kept, const toml_edit::TableValue& fresh, const OwnedTable& owned) {
  std::optional<toml_edit::Table> target = kept.root();
  const toml_edit::TableValue* source = &fresh;
  for (const std::string& step : owned.path) {
    target = target->table(step);
    source = find_table(*source, step);
    if (!target || !source) return;
  }
  for (const std::string& key : target->keys()) {
    // With own_keys "width" and "height" and a fresh table holding only "width", "height" is
    // removed, while a key "note" that the record does not know stays in the file.
    bool own = owned.all_entries || std::find(owned.own_keys.begin(), owned.own_keys.end(), key) != owned.own_keys.end();
    if (own && !holds_key(*source, key)) target->remove(key);
  }
}

}  // namespace

toml_edit::Document new_settings_document() {
  toml_edit::Document doc;
  set_schema_version(doc);
  return doc;
}

void set_schema_version(toml_edit::Document& document) {
  (void)document.root().set("schema_version", static_cast<std::int64_t>(CURRENT_SCHEMA_VERSION), toml_edit::Decor::Drop);
}

SchemaCheck check_schema_version(toml_edit::Document& document) {
  std::optional<toml_edit::Value> value = document.root().value("schema_version");
  const std::int64_t* number = value ? value->get<std::int64_t>() : nullptr;
  // The range is tested before narrowing: 4294967297 cast to 32 bits would become 1 and pass for
  // the current version.
  if (number && *number >= 0 && *number <= 0xFFFFFFFFll) {
    auto version = static_cast<std::uint32_t>(*number);
    if (version == CURRENT_SCHEMA_VERSION) return {SchemaCheck::Current, 0};
    // Must return before set_schema_version, or the newer file's version would be overwritten in
    // the document.
    if (version > CURRENT_SCHEMA_VERSION) return {SchemaCheck::Newer, version};
    set_schema_version(document);
    return {SchemaCheck::MigratedFrom, version};
  }
  // An absent key, a string or a negative number ends here: it is rewritten to 1 and reported as
  // Current, not as a migration.
  set_schema_version(document);
  return {SchemaCheck::Current, 0};
}

std::expected<std::string, platform::IoError> read_settings_text(const fs::path& path) {
  auto text = platform::read_file(path, max_settings_bytes);
  if (!text) return text;
  if (!valid_utf8(*text))
    return std::unexpected(platform::io_error(platform::ErrorKind::InvalidInput, "the file is not valid UTF-8 text"));
  return text;
}

namespace {

// The names a damaged or kept copy may take: "{stem}.broken-{seconds}.{extension}", then with "-1" to
// "-1000" after the seconds, in the file's folder.
struct CopyNames {
  fs::path folder;
  std::string stem;
  std::string extension;
  std::uint64_t seconds = 0;

  // For "config.toml" and second 1700000000 the stem is "config" and the extension "toml" without
  // its dot, so candidate(0) is "config.broken-1700000000.toml" and candidate(2) is
  // "config.broken-1700000000-2.toml".
  CopyNames(const fs::path& path, std::uint64_t unix_seconds) : seconds(unix_seconds) {
    fs::path name = path.filename();
    stem = name.stem().string();
    extension = name.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (stem.empty() || !valid_utf8(stem)) stem = "config";
    if (extension.empty() || !valid_utf8(extension)) extension = "toml";
    // A bare file name has an empty parent path, which could not be listed as a folder; "." names
    // the current one.
    folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  }
  static constexpr int last = 1000;
  fs::path candidate(int n) const {
    return folder / (n == 0 ? fmt::format("{}.broken-{}.{}", stem, seconds, extension)
                            : fmt::format("{}.broken-{}-{}.{}", stem, seconds, n, extension));
  }
  // Whether a file name is one of these names, of any second.
  bool names(const std::string& file_name) const {
    // The strict size test asks for at least one character between head and tail and keeps the two
    // from overlapping. What stands between them is not checked to be digits.
    const std::string head = stem + ".broken-";
    const std::string tail = "." + extension;
    return file_name.size() > head.size() + tail.size() && file_name.starts_with(head) && file_name.ends_with(tail);
  }
};

platform::IoError too_many_copies() {
  return platform::io_error(platform::ErrorKind::AlreadyExists, "too many broken copies");
}

}  // namespace

std::expected<fs::path, platform::IoError> move_damaged_aside(const fs::path& path, std::uint64_t unix_seconds) {
  const CopyNames names(path, unix_seconds);
  for (int n = 0; n <= CopyNames::last; ++n) {
    fs::path candidate = names.candidate(n);
    // lstat looks at a symbolic link itself, so a dangling link counts as a taken name as well.
    if (platform::lstat(candidate)) continue;
    // A name taken between the look and the rename is skipped too, instead of being replaced.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) return candidate;
    // Saved at once, because a later call may overwrite errno.
    int err = errno;
    if (err == EEXIST) continue;
    if (err != EINVAL && err != ENOSYS) return std::unexpected(platform::os_error(err));
    // A file system without no-replace renames: the look above is all the protection there is.
    if (auto r = platform::rename(path, candidate); !r) return std::unexpected(r.error());
    return candidate;
  }
  return std::unexpected(too_many_copies());
}

std::expected<fs::path, platform::IoError> keep_copy_aside(const fs::path& path, std::string_view text,
                                                           std::uint64_t unix_seconds) {
  const CopyNames names(path, unix_seconds);
  // A start that wrote nothing leaves the file as it was: the next start names the same copy again.
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an empty range, so control goes straight on
  // to writing a new copy.
  for (const fs::directory_entry& entry : fs::directory_iterator(names.folder, ec)) {
    if (!names.names(entry.path().filename().string())) continue;
    if (auto bytes = platform::read_file(entry.path(), max_settings_bytes); bytes && *bytes == text) return entry.path();
  }
  for (int n = 0; n <= CopyNames::last; ++n) {
    fs::path candidate = names.candidate(n);
    auto written = brisa::atomic_write::atomic_create_new(candidate, text);
    if (written) return candidate;
    // Only a taken name is worth another try; a failure such as a full disk would meet the next
    // name too, so it ends the loop.
    if (written.error().kind != platform::ErrorKind::AlreadyExists) return std::unexpected(written.error());
  }
  return std::unexpected(too_many_copies());
}

fs::path settings_backup_path(const fs::path& path) {
  fs::path backup = path;
  // Appends to the name itself, where "/=" would add a path component and replace_extension would
  // lose ".toml".
  backup += ".bak";
  return backup;
}

std::expected<void, platform::IoError> write_settings_backup(const fs::path& path, std::string_view text) {
  return atomic_write::atomic_write(settings_backup_path(path), text);
}

std::expected<void, platform::IoError> save_settings_file(const fs::path& path, std::string_view text) {
  return atomic_write::atomic_write(path, text);
}

// Starting from an empty document, merge_table has to create each table and write each value, so
// success here shows that the whole record can be written.
std::expected<toml_edit::Document, std::string> document_from_table(const toml_edit::TableValue& table) {
  toml_edit::Document doc;
  if (auto r = merge_table(doc.root(), table); !r) return std::unexpected(r.error());
  return doc;
}

std::expected<void, std::string> merge_into_document(toml_edit::Document& kept, const toml_edit::TableValue& fresh,
                                                     const std::vector<OwnedTable>& owned) {
  // Every value that could fail to be written fails here first, before the kept document is touched.
  if (auto probe = document_from_table(fresh); !probe) return std::unexpected(probe.error());
  if (auto r = merge_table(kept.root(), fresh); !r) return r;
  // Removal comes after the merge and only deletes, so from here on nothing reports a failure.
  for (const OwnedTable& table : owned) remove_dropped_keys(kept, fresh, table);
  return {};
}

}  // namespace brisa::settings
