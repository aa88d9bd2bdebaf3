// PNG output for the capture tool and tests: 8-bit RGB through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvvn::render {

// Writes Width x Height 0x00RRGGBB pixels to Path. Throws std::runtime_error
// naming the file when it cannot be written.
void WritePng(const std::string& Path, int Width, int Height, const uint32_t* Pixels);

// The PNG file's bytes for Width x Height 0x00RRGGBB pixels, for a caller
// that writes them itself. Throws std::runtime_error with libpng's reason.
std::vector<uint8_t> EncodePng(int Width, int Height, const uint32_t* Pixels);

// Reads an 8-bit RGB or RGBA PNG into 0x00RRGGBB pixels (alpha dropped).
// Throws std::runtime_error naming the file when it cannot be read.
std::vector<uint32_t> ReadPng(const std::string& Path, int& Width, int& Height);

}  // namespace kvvn::render
