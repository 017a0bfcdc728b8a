// Small pieces the text-operation windows share: a text field of any length and the small note.
#pragma once

#include <string>

#include <imgui.h>

namespace penwright::textops {

// A single-line field bound to `value` of the given width; true when Enter was pressed in it.
bool text_field(const char* id, float width, std::string& value);

// Size 11.5 in the theme's secondary text colour.
void note(const char* text);

}  // namespace penwright::textops
