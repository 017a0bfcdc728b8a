// The generic value reader with objects keyed in sorted order, for callers that keep nlohmann::json.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "brisa-json/reader.hpp"

namespace brisa::json {

// read_json_value's value built directly as nlohmann::json: the same grammar, messages, depth,
// number classes and refusal of a repeated key; only the order of object members differs.
ReadResult<nlohmann::json> read_sorted_json_value(std::string_view bytes);

}  // namespace brisa::json
