// The bitmap-font scroller: one line of lowercase text moving right to left,
// drawn glyph by glyph from the gold glyph atlas through the glyphs' masks.
#pragma once

#include <cstdint>
#include <string_view>

#include "Demo.h"
#include "Pixels.h"

namespace kvvn::effects {

// A read-only view of equal-sized glyph images and their masks, Count cells
// of CellWidth x CellHeight each, packed one after the other (cell i starts
// at i * CellWidth * CellHeight). A mask byte is non-zero where the glyph is
// opaque. An atlas with no cells draws nothing.
struct TGlyphAtlas {
  const uint32_t* Images = nullptr;  // 0x00RRGGBB
  const uint8_t* Masks = nullptr;
  int CellWidth = 0;
  int CellHeight = 0;
  int Count = 0;
};

// Scroller set-up: the greeting, its start position and its step.
void SetupScroller(TScroller& Scroller);

// The glyph index of a one-character string: "a" .. "z" give 0 .. 25,
// everything else (capitals included) gives 60, which draws nothing.
int32_t GetFontID(std::string_view Ch);

// One tick: moves the scroller, wraps it back to the right once it has
// passed, and draws its glyphs onto Target through their masks.
void StepScroller(TScroller& Scroller, const pixels::TPixels& Target, const TGlyphAtlas& Font);

}  // namespace kvvn::effects
