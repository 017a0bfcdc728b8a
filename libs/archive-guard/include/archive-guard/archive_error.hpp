// The one error of the archive guard; its text goes to the user unchanged, inside the caller's message.
#pragma once

#include <cstdint>
#include <string>

namespace archive_guard {

struct ArchiveError {
  enum class Kind {
    NotZip,             // detail: the ZIP facility's text
    TooManyEntries,     // count, limit
    TooManyEndRecords,  // limit (16)
    MemberTooLarge,     // name, size
    MemberShort,        // name: its data ends before its declared size
    ExceedsBudget,      // name, budget
    MemberFailed,       // name, detail
    WriteFailed,        // detail
  };
  Kind kind = Kind::NotZip;
  std::string name{};
  std::string detail{};
  std::uint64_t count = 0;
  std::uint64_t limit = 0;

  // The text of the kind, e.g. "the archive declares 100001 entries, more than 100000".
  std::string text() const;
  friend bool operator==(const ArchiveError&, const ArchiveError&) = default;
};

}  // namespace archive_guard
