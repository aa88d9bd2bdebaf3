// Png: 8-bit PNG output for the generator's previews and the packaging
// icons, through libpng's simplified API (fixed settings, so the same
// pixels give the same bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvvn::assets {

// Pixels are 0x00RRGGBB, rows top to bottom.
void WritePngRgb(const std::string& Path, int Width, int Height, const std::vector<uint32_t>& Pixels);
// Pixels are 0xAARRGGBB (straight alpha), rows top to bottom.
void WritePngRgba(const std::string& Path, int Width, int Height, const std::vector<uint32_t>& Pixels);

}  // namespace kvvn::assets
