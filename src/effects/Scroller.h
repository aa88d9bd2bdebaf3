// The bitmap-font scroller: one line of lowercase text moving right to left,
// drawn glyph by glyph from the gold font image list.
#pragma once

#include <cstdint>
#include <string_view>

#include "Bitmap.h"
#include "Demo.h"
#include "ImageList.h"

namespace kvvn::effects {

// Scroller set-up: the greeting, its start position and its step.
void SetupScroller(TScroller& Scroller);

// The glyph index of a one-character string: "a" .. "z" give 0 .. 25,
// everything else (capitals included) gives 60, which draws nothing.
int32_t GetFontID(std::string_view Ch);

// One tick: moves the scroller, wraps it back to the right once it has
// passed, and draws its glyphs onto Dest through their masks.
void StepScroller(TScroller& Scroller, render::TBitmap& Dest, const render::TImageList& Font);

}  // namespace kvvn::effects
