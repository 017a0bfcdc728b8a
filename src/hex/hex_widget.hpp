// The hex view's widget: one frame of input, drawing and the status line for a document's HexView.
//
// UI thread only, inside a Dear ImGui window (the editor area's child region). The theme palettes and
// the fonts are not the hex view's: the caller passes the colours and fonts of the frame.
#pragma once

#include <cstdint>

#include "brisa-ui/colour.hpp"
#include "brisa-ui/ui.hpp"
#include "hex/hex_search.hpp"
#include "hex/hex_view.hpp"

struct ImFont;

namespace penwright::hex {

// The active palette's colours the view draws with.
struct HexPalette {
  brisa::ui::PremultipliedRgba editor_background{255, 255, 255, 255};
  brisa::ui::PremultipliedRgba line_number{140, 140, 140, 255};
  brisa::ui::PremultipliedRgba text{30, 30, 30, 255};
  brisa::ui::PremultipliedRgba faint_text{170, 170, 170, 255};
  brisa::ui::PremultipliedRgba text_selection{180, 210, 250, 255};
  brisa::ui::PremultipliedRgba selection_fill{210, 225, 250, 255};
  brisa::ui::PremultipliedRgba caret_color{20, 20, 20, 255};
  brisa::ui::PremultipliedRgba accent_border{60, 120, 220, 255};
  brisa::ui::PremultipliedRgba sunken_background{238, 238, 238, 255};
  brisa::ui::PremultipliedRgba weak_text{100, 100, 100, 255};
};

struct HexViewFrame {
  brisa::ui::Rect area;  // screen points
  brisa::ui::WidgetId id = 0;  // hex_widget_id of the document
  float font_size = 14;        // the appearance section's font_size
  const ImFont* mono = nullptr;          // the monospace family
  const ImFont* proportional = nullptr;  // the status line's font (12 points)
  HexPalette palette;
  bool insert_key_held = false;  // the system's key state: Insert+Shift with a Copy event pastes
  RepaintRequest repaint;        // handed to a search started this frame (none here yet)
};

// The id made from "hex" and the document id.
brisa::ui::WidgetId hex_widget_id(std::uint64_t document_id);

// Polls the search, turns the frame's input into byte operations, carries out the clipboard
// requests and draws. True when the bytes changed this frame (the caller marks the document).
bool show_hex_view(brisa::ui::Ui& ui, HexView& view, const HexViewFrame& frame);

}  // namespace penwright::hex
