// InfoPicture: the 700 x 500 information picture, an 8-bit indexed image
// drawn by the intro at (30, 30), its artwork centred on picture x 370 so
// that it sits in the middle of the frame. Palette entry 7 is the
// transparent background RGB(15,15,15); entry 1 is a near-black halo kept
// around the small text (two pixels wide around the body text) so it stays
// legible over the starfield; every other pixel is
// a grey whose index equals its level (kDarkestGrey..255). The chrome
// logo's dark horizon uses the darker greys; it is enclosed by the logo's
// light outline, so no dark edge meets the stars. The picture ends with
// empty rows so that the scroller below it (frame rows 530-562) has a band
// of its own.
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
constexpr uint8_t kHaloIndex = 1;
constexpr uint8_t kHaloLevel = 4;
constexpr int kLightestGrey = 255;
constexpr int kDarkestGrey = 40;
// Rows from here to the bottom stay background.
constexpr int kClearFromRow = 470;

struct TInfoPicture {
  std::vector<uint8_t> Indices;  // kPictureW x kPictureH, rows top to bottom
  std::array<TRgb, 256> Palette;
};

TInfoPicture MakeInfoPicture(const TFontLibrary& Fonts);

}  // namespace kvvn::assets
