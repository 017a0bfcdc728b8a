// Folder, file name and extension of a path's text, shared by the template and tool placeholders.
#pragma once

#include <optional>
#include <string_view>

namespace penwright::automation {

// File name and extension of the last path component; `extension` is none when there is none.
struct NameParts {
  std::string_view folder;
  std::string_view stem;
  std::optional<std::string_view> extension;
};

inline NameParts split_path_text(std::string_view text) {
  NameParts parts;
  const auto slash = text.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (slash != std::string_view::npos) parts.folder = text.substr(0, slash == 0 ? 1 : slash);
  const auto dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0) {
    parts.stem = name;
  } else {
    parts.stem = name.substr(0, dot);
    parts.extension = name.substr(dot + 1);
  }
  return parts;
}

}  // namespace penwright::automation
