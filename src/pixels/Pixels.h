// TPixels: a view of 32-bit 0x00RRGGBB pixels in plain memory, the target
// that effects write into by index. Pixel (x, y) is Pixels[y * Stride + x],
// rows top to bottom. The view owns nothing: whoever made it keeps the
// memory alive while the view is used. An empty view (null Pixels or no
// rows) is a valid target that nothing is written to.
#pragma once

#include <array>
#include <cstdint>

namespace kvvn::pixels {

struct TPixels {
  uint32_t* Pixels = nullptr;
  int Width = 0;   // pixels per row that belong to the image
  int Height = 0;  // rows
  int Stride = 0;  // pixels from the start of one row to the next (>= Width)

  bool Empty() const { return Pixels == nullptr || Width <= 0 || Height <= 0; }
};

// Which pixels of a frame may differ from the frame composed before it in
// the same memory: whoever shows the frame can then skip the rest instead
// of comparing every pixel. A superset is fine; a pixel left out that did
// change is a fault. All means "anything may have changed" (the first
// frame, new memory), and the lists are then not read. The lists point
// into the composer's memory and hold until it composes again.
struct TFrameChanges {
  bool All = true;
  // Pixel indices (y * Width + x), in any order, repeats allowed.
  std::array<const int32_t*, 2> Pixels{};
  std::array<int32_t, 2> Counts{};
  // Whole rows [Top, Bottom); empty when Top >= Bottom.
  struct TRows {
    int32_t Top = 0, Bottom = 0;
  };
  std::array<TRows, 4> Rows{};
};

}  // namespace kvvn::pixels
