// TPixels: a view of 32-bit 0x00RRGGBB pixels in plain memory, the target
// that effects write into by index. Pixel (x, y) is Pixels[y * Stride + x],
// rows top to bottom. The view owns nothing: whoever made it keeps the
// memory alive while the view is used. An empty view (null Pixels or no
// rows) is a valid target that nothing is written to.
#pragma once

#include <cstdint>

namespace kvvn::pixels {

struct TPixels {
  uint32_t* Pixels = nullptr;
  int Width = 0;   // pixels per row that belong to the image
  int Height = 0;  // rows
  int Stride = 0;  // pixels from the start of one row to the next (>= Width)

  bool Empty() const { return Pixels == nullptr || Width <= 0 || Height <= 0; }
};

}  // namespace kvvn::pixels
