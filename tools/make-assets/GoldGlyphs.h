// GoldGlyphs: the scroller's glyph strip: 50 images of 32 x 33, four per
// row, with a 1-bit mask, all in one gold bevelled style: an amber-to-gold
// vertical gradient, a bright line along the lit top facet, a deep brown
// lower-right facet and a dark outline.
//
// The letters are made for the scroller's fixed 32-pixel advance: every
// capital's ink (outline included) is 20 to 26 pixels wide and centred, so
// neighbouring letters keep a 7 to 11 pixel gap at their nearest row (A
// opens at the apex and V at the foot for that); nothing touches the
// cell's first or last column or its last row, and descending tails (Q, J,
// the comma) are pulled up so their outline closes inside the cell. Every
// stroke carries at least 4 pixels of gold (M and W are drawn at stem
// weight), and strokes under 7 pixels get a 2-pixel bevel.
// Depends on Raster (FreeType outlines, distance maps).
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

struct TGlyphStrip {
  std::vector<uint32_t> Pixels;      // kStripW x kStripH, 0x00RRGGBB; 0 where transparent
  std::vector<uint8_t> Transparent;  // 1 = transparent, 0 = opaque
};

// Images 0-25: A-Z; 26-30: . , ! ? -; 32, 33: sparkles; the rest empty.
TGlyphStrip MakeGlyphStrip(const TFontLibrary& Fonts);

}  // namespace kvvn::assets
