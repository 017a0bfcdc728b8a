// A small turning arc that says work is going on. It asks for the next frame itself while drawn.
#pragma once

#include <cstdint>

namespace brisa::ui {

class Ui;

// Takes a square of `2 * radius` at the cursor, as one item on the current line.
void spinner(Ui& ui, float radius, std::uint32_t colour);

}  // namespace brisa::ui
