// The raster bar: full-width rows of the frame buffer, each one shade
// darker than the row above.
#pragma once

#include <cstdint>

namespace kvvn::effects {

// Fills rows Top .. Top+Count (Count+1 rows) of a Width-pixel-wide, Height-row
// buffer. The colour starts at StartColour and Step is subtracted from the
// packed pixel value before each row, so the first row already has
// StartColour - Step. Nothing is drawn when Top + Count < Top; rows outside
// the buffer are skipped.
void DrawHRasterBar(uint32_t* Pixels, int32_t Width, int32_t Height, int32_t Top, int32_t Count,
                    int32_t StartColour, int32_t Step);

}  // namespace kvvn::effects
