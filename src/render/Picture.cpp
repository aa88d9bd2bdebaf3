/*
 * Stores a picture and scans each row for stretches that differ from the transparent colour.
 */
#include "Picture.h"

namespace kvvn::render {

void TPicture::Assign(int NewWidth, int NewHeight, std::vector<uint32_t> NewPixels) {
  Width = NewWidth;
  Height = NewHeight;
  Pixels = std::move(NewPixels);
  // Pads short input with zeros and drops any excess, so the row scan stays inside the vector.
  Pixels.resize(static_cast<std::size_t>(Width) * Height);
  if (HasTransparentColor) SetTransparentColor(TransparentColor);
}

void TPicture::SetTransparentColor(uint32_t Colour) {
  TransparentColor = Colour & 0x00FFFFFFu;
  HasTransparentColor = true;
  Runs.clear();
  for (int y = 0; y < Height; ++y) {
    const uint32_t* row = Pixels.data() + static_cast<std::size_t>(y) * Width;
    int x = 0;
    while (x < Width) {
      while (x < Width && (row[x] & 0x00FFFFFFu) == TransparentColor) ++x;
      const int start = x;
      while (x < Width && (row[x] & 0x00FFFFFFu) != TransparentColor) ++x;
      // A row ending in the transparent colour leaves start at Width, giving no empty run.
      if (x > start) Runs.push_back({y, start, x - start});
    }
  }
}

}  // namespace kvvn::render
