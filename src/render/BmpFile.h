// BMP decoding for the pictures the intro holds among its resources: the
// information picture, the glyph strip and its mask, the window icon.
// Uncompressed Windows bitmaps (a BITMAPINFOHEADER or a later, larger
// header) of 1, 4, 8, 24 or 32 bits per pixel, bottom-up or top-down.
// Plain memory in, plain pixels out; no I/O.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvvn::render {

// A decoded image: 0x00RRGGBB pixels, rows top to bottom, and for indexed
// images (1, 4 or 8 bits per pixel) the raw palette index of every pixel (a
// 1-bit mask's bit values).
struct TImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  std::vector<uint8_t> Indices;
};

// Decodes a BMP file held in memory. Returns false with a one-line reason
// when Bytes are not a BMP of the kind above or are cut short; Image is
// then left empty.
bool DecodeBmp(std::span<const uint8_t> Bytes, TImage& Image, std::string& Error);

}  // namespace kvvn::render
