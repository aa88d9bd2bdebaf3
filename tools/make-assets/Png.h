// Png: writes an 8-bit RGB PNG through libpng (previews only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvvn::assets {

// Pixels are 0x00RRGGBB, rows top to bottom. Throws when the file cannot be written.
void WritePng(const std::string& Path, int Width, int Height, const std::vector<uint32_t>& Pixels);

}  // namespace kvvn::assets
