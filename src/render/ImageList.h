// TImageList: equal-sized images, each with a 1-bit transparency mask,
// drawn so that pixels outside an image's mask stay untouched.
#pragma once

#include <cstdint>
#include <vector>

namespace kvvn::render {

class TCanvas;
class TBitmap;

class TImageList {
 public:
  // Cuts Count images of ImageWidth x ImageHeight out of a strip laid out
  // left to right, top to bottom (Columns images per row). StripPixels are
  // 0x00RRGGBB; StripOpaque holds one byte per pixel, non-zero where the
  // mask lets the image through. Returns false when the strip is too small.
  bool Assign(int ImageWidth, int ImageHeight, int Count, int Columns, int StripWidth,
              int StripHeight, const std::vector<uint32_t>& StripPixels,
              const std::vector<uint8_t>& StripOpaque);

  // Draws image Index with its top-left corner at (X, Y), clipped to Dest.
  // An index outside 0 .. Count-1 draws nothing.
  void Draw(TBitmap& Dest, int X, int Y, int Index) const;

  int Width = 0;
  int Height = 0;
  int Count = 0;

  // Pixels and masks of image Index, Width x Height each (tests read them).
  const uint32_t* ImagePixels(int Index) const;
  const uint8_t* ImageMask(int Index) const;

 private:
  std::vector<uint32_t> Pixels;
  std::vector<uint8_t> Opaque;
};

}  // namespace kvvn::render
