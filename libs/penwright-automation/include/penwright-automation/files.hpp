// The macro collection file and the template file: their readers and writers.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "penwright-automation/macros.hpp"
#include "penwright-automation/templates.hpp"

namespace penwright::automation {

// The bound on a macro, template, tool or automation file as it is read: far above any the editor
// writes, so that a larger file is not one of them.
inline constexpr std::uint64_t max_data_file_bytes = std::uint64_t{64} << 20;

struct MacroFileError {
  struct NotACollection {
    std::string detail;  // a JSON reader text or "unknown format {}"
  };
  struct Version {
    std::uint32_t version;
  };
  struct Parse {
    std::string name;
    MacroParseError error;
  };
  struct DuplicateName {
    std::string name;
  };
  struct NoName {};
  std::variant<NotACollection, Version, Parse, DuplicateName, NoName> reason;
};

std::string macro_file_error_text(const MacroFileError& error);

std::string write_macro_collection(const std::vector<Macro>& macros);
// The whole file or nothing.
std::expected<std::vector<Macro>, MacroFileError> read_macro_collection(std::string_view bytes);

std::string write_templates(const TemplateSlots& slots);
// Padded with empty slots to at least 50.
std::expected<TemplateSlots, std::string> read_templates(std::string_view bytes);

}  // namespace penwright::automation
