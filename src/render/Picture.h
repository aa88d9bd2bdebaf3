// TPicture: a 32-bit picture that can be drawn with one colour left out
// (the information picture's background). The opaque pixels are kept as
// runs per row, so drawing costs a copy of what is actually visible.
#pragma once

#include <cstdint>
#include <vector>

namespace kvvn::render {

class TPicture {
 public:
  // Takes Width x Height pixels, 0x00RRGGBB, rows top to bottom.
  void Assign(int Width, int Height, std::vector<uint32_t> Pixels);
  // Makes Colour (0x00RRGGBB) the colour that a transparent draw leaves out.
  void SetTransparentColor(uint32_t Colour);

  bool Empty() const { return Pixels.empty(); }
  int Width = 0;
  int Height = 0;
  bool Transparent = true;
  uint32_t TransparentColor = 0;
  bool HasTransparentColor = false;
  std::vector<uint32_t> Pixels;

  struct TRun {
    int32_t Y, X, Len;
  };
  // Opaque runs in row order; rebuilt by SetTransparentColor.
  std::vector<TRun> Runs;
};

}  // namespace kvvn::render
