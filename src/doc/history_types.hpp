// The records of the undo history and the change log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/selection.hpp"

namespace penwright::doc {

// One replacement at `position`; its inverse swaps `removed` and `inserted`.
struct EditOp {
  std::string removed;
  std::string inserted;
  std::uint64_t position = 0;
  friend bool operator==(const EditOp&, const EditOp&) = default;
};

enum class TransactionKind : std::uint8_t {
  Typing = 0,      // may merge into a preceding typing step
  Standalone = 1,  // never merged into; closes the typing group
};

// One undo step. Ids come from a process-wide counter starting at 1, so 0 stands for an empty stack.
struct Transaction {
  std::vector<EditOp> edits;  // applied in order
  std::vector<Selection> selections_before;
  std::vector<Selection> selections_after;
  std::uint64_t id = 0;
  TransactionKind kind = TransactionKind::Standalone;
};

// One applied EditOp as views see it: the revision right after it, the line of its position before
// it, and the change in line count.
struct LineChange {
  std::uint64_t revision = 0;
  std::uint64_t line = 0;
  std::int64_t line_delta = 0;
  friend bool operator==(const LineChange&, const LineChange&) = default;
};

}  // namespace penwright::doc
