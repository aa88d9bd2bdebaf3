// TImageList: equal-sized images, each with a 1-bit transparency mask. The
// scroller draws them (through the frame module's glyph atlas) so that
// pixels outside an image's mask stay untouched.
#pragma once

#include <cstdint>
#include <vector>

namespace kvvn::render {

class TImageList {
 public:
  // Cuts Count images of ImageWidth x ImageHeight out of a strip laid out
  // left to right, top to bottom (Columns images per row). StripPixels are
  // 0x00RRGGBB; StripOpaque holds one byte per pixel, non-zero where the
  // mask lets the image through. Returns false when the strip is too small.
  bool Assign(int ImageWidth, int ImageHeight, int Count, int Columns, int StripWidth,
              int StripHeight, const std::vector<uint32_t>& StripPixels,
              const std::vector<uint8_t>& StripOpaque);

  int Width = 0;
  int Height = 0;
  int Count = 0;

  // Pixels and masks of image Index, Width x Height each; null for an index
  // outside 0 .. Count-1.
  const uint32_t* ImagePixels(int Index) const;
  const uint8_t* ImageMask(int Index) const;

 private:
  std::vector<uint32_t> Pixels;
  std::vector<uint8_t> Opaque;
};

}  // namespace kvvn::render
