// PNG files through libpng's simplified API, with fixed settings, so the
// same pixels always give the same bytes: the capture tool's frames, the
// tests' reference frames, the asset generator's previews and icons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvvn::render {

// Writes Width x Height pixels, rows top to bottom, to Path as 8-bit RGB:
// 0x00RRGGBB, or with Alpha 0xAARRGGBB (straight alpha) as RGBA. Throws
// std::runtime_error naming the file when it cannot be written.
void WritePng(const std::string& Path, int Width, int Height, const uint32_t* Pixels, bool Alpha = false);

// The PNG file's bytes for Width x Height 0x00RRGGBB pixels, for a caller
// that writes them itself. Throws std::runtime_error with libpng's reason.
std::vector<uint8_t> EncodePng(int Width, int Height, const uint32_t* Pixels);

// The largest PNG ReadPng takes: 64 Mi pixels (8192 x 8192; a 3840 x 2160
// screenshot is 8 Mi).
constexpr uint64_t kMaxPngPixels = uint64_t{1} << 26;

// Reads a PNG of any colour type and bit depth into 0x00RRGGBB pixels
// (libpng converts it to 8-bit RGB, alpha composed away). Throws
// std::runtime_error naming the file when it cannot be read or is larger
// than kMaxPngPixels.
std::vector<uint32_t> ReadPng(const std::string& Path, int& Width, int& Height);

}  // namespace kvvn::render
