// The `shortcuts` value of config.toml: its written form and its tolerant reader with the limits.
#pragma once

#include <string>
#include <vector>

#include "brisa-keymap/overrides.hpp"
#include "toml-edit/value.hpp"

namespace penwright::settings {

// One entry as written: { command = "...", keys = ["...", ...] }.
toml_edit::TableValue serialize_keymap_item(const std::string& command, const std::vector<std::string>& keys);
// An array of items in the map's order; problems are never written.
toml_edit::Value shortcuts_to_toml(const brisa::keymap::KeymapOverrides& overrides);

// Never fails: the written array form, a table of id = keys, or anything else, each read with the
// limits (ids of 256 bytes, 16 texts of 128 bytes, 4096 commands, 64 problems).
brisa::keymap::KeymapOverrides read_keymap_overrides(const toml_edit::Value& value);

// The texts that are not blank (empty, or Unicode white space only), in order.
std::vector<std::string> retain_keymap_entries(std::vector<std::string> texts);

}  // namespace penwright::settings
