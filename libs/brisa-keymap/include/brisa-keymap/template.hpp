// Fills message templates with named values, isolating the values when the text mixes directions.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisa::keymap {

// One named value: {name} in a template is replaced by the value of the first pair with that name.
using TemplateValue = std::pair<std::string_view, std::string_view>;

// Replaces each "{name}" that names a value; an unknown placeholder, and a "{" with no "}" after it,
// stay as written. When any part holds a strong right-to-left character, or a value holds a
// directional control, every non-empty value is wrapped in a directional isolate (its own outer
// isolate is kept; otherwise FSI) with its controls balanced, so that it cannot reorder the text
// around it. Otherwise a value's outer isolate is dropped. Pure; callable from any thread.
std::string fill_template(std::string_view templ, std::vector<TemplateValue> values);

// Whether the text starts with LRI, RLI or FSI and the PDI that closes that opener is its last character.
bool wrapped_in_isolate(std::string_view text);

// The opener (LRI, RLI or FSI), the text with unmatched PDF and PDI dropped and open embeddings and
// isolates closed, then PDI.
std::string wrap_in_isolate(char32_t opener, std::string_view text);

}  // namespace brisa::keymap
