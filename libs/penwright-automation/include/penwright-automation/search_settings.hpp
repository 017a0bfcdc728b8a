// A script's search settings object read into the records the host searches with. Pure: looks only
// at its arguments. A key of another JSON kind than expected counts as absent.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "penwright-automation/host.hpp"

namespace penwright::automation {

// `extend` becomes select_text; `operation` prefixes the scope errors.
std::expected<FindOptions, std::string> read_find_options(const nlohmann::json& settings, bool extend,
                                                          std::string_view operation);
std::expected<FilesRequest, std::string> read_files_search(const nlohmann::json& settings, std::string_view query,
                                                           std::optional<std::string_view> replacement);

}  // namespace penwright::automation
