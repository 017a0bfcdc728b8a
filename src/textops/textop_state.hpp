// The App's text-operation block: the state of the text-operation dialogs (no toolkit). Each
// dialog's state is absent while the dialog is closed; typed values live only as long as it is open.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <penwright-text/diff.hpp>
#include <penwright-text/sort.hpp>

#include "textops/structure.hpp"

namespace penwright::textops {

// "Insert/Fill Columns": the text, and whether it fills the selected block or goes in at the column.
struct InsertFillColumns {
  std::string text;
  bool fill = false;
};

// "Insert Number".
struct InsertNumber {
  std::string first = "1";
  std::string increment = "1";
  bool hex = false;
  bool leading_zero = false;
};

// "Convert to Fixed Column".
struct ConvertToFixedColumn {
  std::string delimiter = ",";
  bool respect_quotes = true;
  bool keep_delimiters = false;
};

// "Convert to Character Delimited".
struct ConvertToCharacterDelimited {
  std::string widths;
  std::string delimiter = ",";
};

// At most one column dialog is open; opening another replaces it.
using ColumnDialog = std::variant<InsertFillColumns, InsertNumber, ConvertToFixedColumn, ConvertToCharacterDelimited>;

// "Advanced Sort": the options being edited, the delimiter text, and up to four key rows of
// first field, last field, first char and last char as typed.
using SortKeyRow = std::array<std::string, 4>;
struct SortDialog {
  text::SortOptions options;
  std::string delimiter;
  std::vector<SortKeyRow> key_rows{SortKeyRow{}};
};

// One labelled field of the HTML element dialog.
struct HtmlField {
  std::string label;
  std::string value;
};

// The dialog asking for an element's attributes; `kind` is the HTML action's id.
struct HtmlElementDialog {
  std::string kind;
  std::string title;
  std::vector<HtmlField> fields;
};

// One side of the Compare view: nothing, an open document by id, or a file with its decoded text.
struct CompareDocument {
  std::uint64_t id = 0;
};
struct CompareFile {
  std::filesystem::path path;
  std::string text;
};
using CompareSide = std::variant<std::monostate, CompareDocument, CompareFile>;

// The revision a document side had when the result was computed; none for other sides.
struct ComparedRevisions {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> left, right;  // (document id, revision)
  friend bool operator==(const ComparedRevisions&, const ComparedRevisions&) = default;
};

struct CompareView {
  std::optional<std::size_t> current;       // index into result->blocks
  std::optional<std::uint64_t> scroll_row;  // scrolled to on the next drawing, then cleared
  std::optional<text::DiffResult> result;
  ComparedRevisions compared;  // the documents' revisions the result is of
  std::optional<std::string> message;
  CompareSide left, right;
  text::CompareOptions options;
};

// The File Changed on Disk prompt's "Compare": the document beside its file on disk.
struct CompareWithDisk {
  std::uint64_t document_id = 0;
  std::filesystem::path path;
};

struct TextOpDialogs {
  std::optional<CompareView> compare_view;
  std::optional<CompareWithDisk> compare_with_disk;  // asked for, opened by the next drawing
  std::optional<ColumnDialog> column_dialog;
  std::optional<SortDialog> advanced_sort;
  std::optional<HtmlElementDialog> html_element_dialog;
  // Paragraph Setup's values, kept while the program runs.
  std::uint64_t wrap_width = 80;
  bool hyphen_breaks = true;
  bool paragraph_setup_open = false;
  StructureMode structure_mode = StructureMode::Hidden;  // the Structure panel: hidden, XML or JSON
  StructureCache structure;
};

}  // namespace penwright::textops
