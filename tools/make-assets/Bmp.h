// Bmp: writers for the four uncompressed BMP layouts the intro loads
// (8-bit indexed, 1-bit mask, 24-bit and 32-bit colour). Every file gets a
// 14-byte file header and a 40-byte BITMAPINFOHEADER and is stored
// bottom-up, rows padded to four bytes. Written by hand so that every header
// field is fixed and the output is byte-identical from run to run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvvn::assets {

struct TRgb {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TRgb&) const = default;
};

// Indices are Width x Height bytes, rows top to bottom.
void WriteBmp8(const std::string& Path, int Width, int Height,
               const std::vector<uint8_t>& Indices, const std::array<TRgb, 256>& Palette);

// Bits holds one byte (0 or 1) per pixel, rows top to bottom; the colour
// table is black for 0 and white for 1.
void WriteBmp1(const std::string& Path, int Width, int Height, const std::vector<uint8_t>& Bits);

// Pixels are 0x00RRGGBB, rows top to bottom.
void WriteBmp24(const std::string& Path, int Width, int Height,
                const std::vector<uint32_t>& Pixels);
// BI_RGB with the fourth byte of every pixel 0.
void WriteBmp32(const std::string& Path, int Width, int Height,
                const std::vector<uint32_t>& Pixels);

}  // namespace kvvn::assets
