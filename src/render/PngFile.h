// PNG output for the capture tool and tests: 8-bit RGB through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvvn::render {

// Writes Width x Height 0x00RRGGBB pixels to Path. Throws std::runtime_error
// naming the file when it cannot be written.
void WritePng(const std::string& Path, int Width, int Height, const uint32_t* Pixels);

// The largest PNG ReadPng takes: 64 Mi pixels (8192 x 8192; a 3840 x 2160
// screenshot is 8 Mi).
constexpr uint64_t kMaxPngPixels = uint64_t{1} << 26;

// Reads a PNG of any colour type and bit depth into 0x00RRGGBB pixels
// (libpng converts it to 8-bit RGB, alpha composed away). Throws
// std::runtime_error naming the file when it cannot be read or is larger
// than kMaxPngPixels.
std::vector<uint32_t> ReadPng(const std::string& Path, int& Width, int& Height);

}  // namespace kvvn::render
