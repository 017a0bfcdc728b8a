// Texts several windows share: the section heading, and the text provider handed to the keymap
// library. The menu library's provider joins here once the menu library is part of the build.
#pragma once

#include <string_view>

#include <brisa-keymap/texts.hpp>

namespace penwright::app {

// One label at the top of a dialog section: the "semibold" family at 15 points, normal text colour.
void section_heading(std::string_view text);

// Every text as the keymap library gives it: the defaults, the library's plural rule, the command's
// own label, no key or group names of its own, left to right.
class AppKeymapTexts final : public brisa::keymap::KeymapTexts {};

}  // namespace penwright::app
