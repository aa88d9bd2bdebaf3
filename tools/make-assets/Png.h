// Png: 8-bit PNG output for the generator's previews and the packaging
// icons, through the intro's own PNG writer (render/PngFile.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PngFile.h"

namespace kvvn::assets {

// Pixels are 0x00RRGGBB, rows top to bottom.
inline void WritePngRgb(const std::string& Path, int Width, int Height, const std::vector<uint32_t>& Pixels) {
  render::WritePng(Path, Width, Height, Pixels.data());
}
// Pixels are 0xAARRGGBB (straight alpha), rows top to bottom.
inline void WritePngRgba(const std::string& Path, int Width, int Height, const std::vector<uint32_t>& Pixels) {
  render::WritePng(Path, Width, Height, Pixels.data(), true);
}

}  // namespace kvvn::assets
