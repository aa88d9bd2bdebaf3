#include "RasterBar.h"

#include <algorithm>

#include "PixelOps.h"

namespace kvvn::effects {

void DrawHRasterBar(const pixels::TPixels& Target, int32_t Top, int32_t Count,
                    int32_t StartColour, int32_t Step) {
  if (Target.Empty()) return;
  // The last row is Top + Count in 32-bit arithmetic; a sum that wraps below
  // Top (a negative Count, or an overflow) draws nothing.
  const auto last = static_cast<int32_t>(static_cast<uint32_t>(Top) + static_cast<uint32_t>(Count));
  if (last < Top) return;
  const int32_t first = std::max<int32_t>(Top, 0);
  const int32_t end = std::min<int32_t>(last, Target.Height - 1);
  for (int32_t r = first; r <= end; ++r) {
    // Row r has had Step subtracted (r - Top + 1) times, on the packed value.
    const uint32_t steps = static_cast<uint32_t>(static_cast<int64_t>(r) - Top) + 1u;
    const uint32_t colour = static_cast<uint32_t>(StartColour) - steps * static_cast<uint32_t>(Step);
    pixels::FillPixels(Target.Pixels + static_cast<std::size_t>(r) * Target.Stride,
                       static_cast<std::size_t>(Target.Width), colour);
  }
}

}  // namespace kvvn::effects
