// InfoPicture: the 700 x 500 information picture, an 8-bit indexed image.
// Palette entry 7 is the transparent background RGB(15,15,15); every other
// pixel is a light grey whose index equals its level (150..255), so the
// artwork never shows a dark fringe when it is drawn over the stars.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Bmp.h"
#include "Raster.h"

namespace kvvn::assets {

constexpr int kPictureW = 700;
constexpr int kPictureH = 500;
constexpr uint8_t kBackgroundIndex = 7;
constexpr int kLightestGrey = 255;
constexpr int kDarkestGrey = 150;

struct TInfoPicture {
  std::vector<uint8_t> Indices;  // kPictureW x kPictureH, rows top to bottom
  std::array<TRgb, 256> Palette;
};

TInfoPicture MakeInfoPicture(const TFontLibrary& Fonts);

}  // namespace kvvn::assets
