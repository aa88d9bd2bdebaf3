/*
 * Cuts a strip into images stored back to back, pixels in one vector and mask bytes in another, so
 * image i starts at i * Width * Height in both. ImagePixels and ImageMask return pointers into
 * those vectors, which a later successful Assign may invalidate.
 */
#include "ImageList.h"

namespace kvvn::render {

bool TImageList::Assign(int ImageWidth, int ImageHeight, int ImageCount, int Columns,
                        int StripWidth, int StripHeight, const std::vector<uint32_t>& StripPixels,
                        const std::vector<uint8_t>& StripOpaque) {
  const std::size_t stripSize = static_cast<std::size_t>(StripWidth) * StripHeight;
  // Rounded up to count a partly filled last row: 10 images in 4 columns need 3 rows.
  const int rows = Columns > 0 ? (ImageCount + Columns - 1) / Columns : 0;
  if (ImageWidth <= 0 || ImageHeight <= 0 || ImageCount < 0 || Columns <= 0 ||
      Columns * ImageWidth > StripWidth || rows * ImageHeight > StripHeight ||
      StripPixels.size() < stripSize || StripOpaque.size() < stripSize) {
    return false;
  }
  // Nothing is changed before this point, so a refused strip leaves the earlier images in place.
  Width = ImageWidth;
  Height = ImageHeight;
  Count = ImageCount;
  const std::size_t imageSize = static_cast<std::size_t>(Width) * Height;
  Pixels.assign(imageSize * Count, 0u);
  Opaque.assign(imageSize * Count, 0u);
  for (int i = 0; i < Count; ++i) {
    // With 4 columns, image 5 is cut from column 1 of row 1.
    const int sx = (i % Columns) * Width, sy = (i / Columns) * Height;
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        const std::size_t s = static_cast<std::size_t>(sy + y) * StripWidth + (sx + x);
        const std::size_t d = imageSize * i + static_cast<std::size_t>(y) * Width + x;
        Pixels[d] = StripPixels[s] & 0x00FFFFFFu;
        Opaque[d] = StripOpaque[s] != 0 ? 1 : 0;
      }
    }
  }
  return true;
}

const uint32_t* TImageList::ImagePixels(int Index) const {
  if (Index < 0 || Index >= Count) return nullptr;
  return Pixels.data() + static_cast<std::size_t>(Width) * Height * Index;
}

const uint8_t* TImageList::ImageMask(int Index) const {
  if (Index < 0 || Index >= Count) return nullptr;
  return Opaque.data() + static_cast<std::size_t>(Width) * Height * Index;
}

}  // namespace kvvn::render
