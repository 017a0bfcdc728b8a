// The preview panel's scrolled body: Markdown blocks or HTML lines drawn with styled galleys. Only
// the blocks in view are laid out; the others' heights are estimated until they come into view.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <brisa-ui/galley.hpp>
#include <brisa-ui/ui.hpp>

#include "preview/preview_source.hpp"

namespace penwright::view {
struct ThemePalette;
}

namespace penwright::preview {

struct LaidBlock {
  struct Fill {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t colour = 0;
    float rounding = 0;
  };
  struct Text {
    float x = 0, y = 0;
    brisa::ui::StyledGalley galley;
  };
  float width = 0;
  float height = 0;
  std::vector<Fill> fills;
  std::vector<Text> texts;
};

// Laid-out blocks kept across frames, per content generation, width, style and atlas build (the
// galleys hold the atlas's font pointers).
struct PreviewLayout {
  std::uint64_t generation = ~std::uint64_t{0};
  std::uint64_t atlas = ~std::uint64_t{0};
  float width = -1;
  PreviewStyle style = PreviewStyle::Default;
  std::vector<std::optional<LaidBlock>> blocks;
  std::vector<float> heights;  // laid out or estimated
};

// Draws inside a vertical scroll area that takes the rest of the panel. `content` absent: the
// first preparation still runs.
void draw_preview_body(brisa::ui::Ui& ui, PreviewStyle style, PreviewKind kind, const PreviewContent* content,
                       std::uint64_t generation, const view::ThemePalette& palette, PreviewLayout& layout);

}  // namespace penwright::preview
