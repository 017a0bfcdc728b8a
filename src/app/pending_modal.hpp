// The one modal prompt a window may ask at a time, with the data each kind carries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace penwright::app {

using LineColumn = std::pair<std::uint64_t, std::uint64_t>;

struct UnsavedChanges {
  std::string name;
  std::uint64_t document_id = 0;
};
struct RevertToSaved {
  std::string title;
  std::uint64_t document_id = 0;
};
struct CharactersCannotBeSaved {
  std::filesystem::path target;
  std::string encoding_description;
  std::uint64_t document_id = 0;
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;  // counted from 1
};
struct LargeFile {
  std::optional<LineColumn> position;
  std::filesystem::path path;
  std::uint64_t size = 0;
};
enum class HexEditMode : std::uint8_t { Insert = 0, Delete = 1 };
struct HexInsertDelete {
  std::string count_text = "1";
  std::optional<std::string> error;
  HexEditMode mode = HexEditMode::Insert;
};
struct UnsavedMacros {};
struct UnsavedWorkFound {
  std::uint64_t count = 0;
  // The question this one was put in front of at start-up; asked once this one is answered.
  std::optional<LargeFile> then_large_file;
};
struct FileChangedOnDisk {
  std::filesystem::path path;
  std::uint64_t document_id = 0;
};
struct CharactersWouldBeLost {
  std::string encoding_description;
  std::string encoding_name;
  std::uint64_t document_id = 0;
  std::uint64_t count = 0;
};

// The alternatives in their fixed order; index() is the kind number.
using PendingModal = std::variant<UnsavedChanges, RevertToSaved, CharactersCannotBeSaved, LargeFile, HexInsertDelete,
                                  UnsavedMacros, UnsavedWorkFound, FileChangedOnDisk, CharactersWouldBeLost>;

}  // namespace penwright::app
