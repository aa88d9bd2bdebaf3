// GoldGlyphs: the scroller's glyph strip (50 images of 32 x 33, four per
// row, with a 1-bit mask) and the 32 x 32 window icon, all in one gold
// bevelled style: an amber-to-gold vertical gradient, a lit top-left edge,
// a shaded bottom-right edge and a dark outline.
#pragma once

#include <cstdint>
#include <vector>

#include "Raster.h"

namespace kvvn::assets {

constexpr int kGlyphW = 32;
constexpr int kGlyphH = 33;
constexpr int kGlyphColumns = 4;
constexpr int kGlyphCount = 50;
constexpr int kStripW = kGlyphW * kGlyphColumns;  // 128
constexpr int kStripH = kGlyphH * 14;             // 462: 56 slots, 50 used
constexpr int kIconSize = 32;

struct TGlyphStrip {
  std::vector<uint32_t> Pixels;    // kStripW x kStripH, 0x00RRGGBB; 0 where transparent
  std::vector<uint8_t> Transparent;  // 1 = transparent, 0 = opaque
};

// Images 0-25: A-Z; 26-30: . , ! ? -; 32, 33: sparkles; the rest empty.
TGlyphStrip MakeGlyphStrip(const TFontLibrary& Fonts);
// A gold "K" on the intro's dark background, 0x00RRGGBB.
std::vector<uint32_t> MakeIcon(const TFontLibrary& Fonts);

}  // namespace kvvn::assets
