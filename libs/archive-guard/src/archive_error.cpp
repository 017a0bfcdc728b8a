// The texts of the archive guard's errors.
#include "archive-guard/archive_error.hpp"

#include <fmt/format.h>

namespace archive_guard {

// Turns an error's kind into one line of English, filling in just the fields that kind uses, so
// whoever builds an error must set the fields its case reads here.
std::string ArchiveError::text() const {
  switch (kind) {
    case Kind::NotZip: return fmt::format("not a ZIP archive: {}", detail);
    case Kind::TooManyEntries: return fmt::format("the archive declares {} entries, more than {}", count, limit);
    case Kind::TooManyEndRecords: return fmt::format("more than {} end of central directory records", limit);
    case Kind::MemberTooLarge: return fmt::format("{} is larger than {} bytes", name, limit);
    case Kind::MemberShort: return fmt::format("{} holds fewer bytes than it declares", name);
    case Kind::ExceedsBudget:
      return fmt::format("{} does not fit in what is left of the {} bytes the archive may expand to", name, limit);
    case Kind::MemberFailed: return fmt::format("{}: {}", name, detail);
    case Kind::WriteFailed: return fmt::format("the ZIP archive could not be written: {}", detail);
  }
  // A kind that no case above names ends here with an empty text; the switch has no default label.
  return {};
}

}  // namespace archive_guard
