// TDIB: the 32-bit top-down frame buffer that the pixel effects write into.
//
// Pixel (x, y) is the word at Bits[y * Width + x], rows top to bottom with no
// gap, value 0x00RRGGBB. The memory is owned by the object; SetSize replaces
// it and the destructor releases it. Before the first SetSize, and when the
// block could not be allocated, Bits is null and Fill and Draw do nothing.
#pragma once

#include <cstdint>

#include "PixelBlock.h"

namespace kvvn::render {

class TBitmap;

class TDIB {
 public:
  TDIB() = default;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  // Releases the current block (if any) and allocates Width x Height pixels.
  // Their contents are undefined until the first Fill. A size of more
  // pixels than PixelCount can count gets no block, as a failed allocation.
  void SetSize(int32_t Width, int32_t Height);
  // Stores Value into every pixel; a straight, vectorised block store.
  void Fill(uint32_t Value);
  // Copies the whole image into Dest with its top-left corner at (X, Y),
  // clipped to Dest.
  void Draw(int32_t X, int32_t Y, TBitmap& Dest) const;

  uint32_t* Bits = nullptr;
  int32_t PixelCount = 0;
  int32_t Width = 0;
  int32_t Height = 0;

 private:
  // Zeroed, page-aligned, offered huge pages (PixelBlock.h).
  pixels::TPixelBlock Block;
};

}  // namespace kvvn::render
