// The rows of the list windows, made once per change of what they show rather than every frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "lang/function_list.hpp"

namespace penwright::extras {

inline constexpr std::size_t history_label_chars = 60;

// " 1  abc …": the number padded to two places, the text's first line (a CR before its LF dropped)
// cut to 60 characters, and the mark when a line feed follows. Reads no further than that LF.
std::string history_label(std::size_t number, std::string_view text);
std::vector<std::string> history_labels(std::span<const std::string> history);

// "main  :42": the name and the line counted from 1.
std::string function_label(const lang::FunctionEntry& entry);

// The function list of one state of a document, kept until the document, its text or its language
// change.
struct FunctionRows {
  std::uint64_t document_id = 0;
  std::uint64_t revision = 0;
  std::string_view language;
  std::vector<lang::FunctionEntry> entries;  // labelled as drawn, so only the visible rows are
};

// The kept rows when they were made from this state of the document, else rows made anew and kept.
const FunctionRows& function_rows(std::optional<FunctionRows>& kept, const doc::Document& doc);

}  // namespace penwright::extras
