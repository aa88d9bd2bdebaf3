// The raster bar: full-width rows of the frame buffer, each one shade
// darker than the row above. Writes only into the pixels it is handed.
#pragma once

#include <cstdint>

#include "Pixels.h"

namespace kvvn::effects {

// Fills rows Top .. Top+Count (Count+1 rows) of Target, each across its
// whole width. The colour starts at StartColour and Step is subtracted from
// the packed pixel value before each row, so the first row already has
// StartColour - Step. Nothing is drawn when Top + Count < Top; rows outside
// Target are skipped.
void DrawHRasterBar(const pixels::TPixels& Target, int32_t Top, int32_t Count,
                    int32_t StartColour, int32_t Step);

}  // namespace kvvn::effects
