// A rectangle in screen points: left, top, right, bottom.
#pragma once

namespace brisa::ui {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace brisa::ui
