// The scroller's set-up, glyph lookup and per-tick step.
//
// Positions are doubles rounded to nearest with halves to even: with a step
// of -2.5 the position ends in .5 every second tick, so the rounding mode is
// visible in the glyphs' places. The step allocates nothing: it walks the
// text's characters and looks each one up through a one-character view.
#include "Scroller.h"

#include <cmath>
#include <cstddef>
#include <string_view>

#include "PixelOps.h"

namespace kvvn::effects {

namespace {

constexpr const char* kGreeting = "team drovanquist is back to bring you another quality game";
constexpr double kStartXPx = 900;
constexpr double kLineYPx = 530;
constexpr double kStepXPx = -2.5;    // per tick
constexpr int kWrapWidthPx = 33;     // per character, for the wrap test only
constexpr int kAdvancePx = 32;       // per character, when drawing
constexpr int kRightEdgePx = 800;    // the first glyph starting beyond this ends the line
constexpr int32_t kNoGlyph = 60;     // past the end of the glyph atlas: draws nothing

// Draws glyph Index with its top-left corner at (X, Y) through its mask,
// clipped to Target. An index outside the atlas draws nothing.
void DrawGlyph(const TGlyphAtlas& Font, int32_t Index, int X, int Y,
               const pixels::TPixels& Target) {
  if (Index < 0 || Index >= Font.Count) return;
  const std::size_t cell = static_cast<std::size_t>(Font.CellWidth) * Font.CellHeight * Index;
  pixels::BlitMasked(Font.Images + cell, Font.Masks + cell, Font.CellWidth, Font.CellHeight, X, Y,
                     Target);
}

}  // namespace

void SetupScroller(TScroller& Scroller) {
  Scroller.Text = kGreeting;
  Scroller.X = kStartXPx;
  Scroller.Y = kLineYPx;
  Scroller.DX = kStepXPx;
  Scroller.DY = 0;
}

int32_t GetFontID(std::string_view Ch) {
  if (Ch.size() == 1 && Ch[0] >= 'a' && Ch[0] <= 'z') return Ch[0] - 'a';
  return kNoGlyph;
}

void StepScroller(TScroller& Scroller, const pixels::TPixels& Target, const TGlyphAtlas& Font) {
  Scroller.X += Scroller.DX;
  Scroller.Y += Scroller.DY;
  // The wrap counts 33 pixels a character, so the text is already a little
  // way past the left edge when it starts again from the right.
  if (static_cast<double>(Scroller.Text.size() * kWrapWidthPx) + Scroller.X < 0) {
    Scroller.X = kStartXPx;
  }

  int px = static_cast<int>(std::nearbyint(Scroller.X));
  const int py = static_cast<int>(std::nearbyint(Scroller.Y));
  for (const char& c : Scroller.Text) {
    px += kAdvancePx;
    if (px < -kAdvancePx) continue;
    if (px > kRightEdgePx) break;
    DrawGlyph(Font, GetFontID(std::string_view(&c, 1)), px, py, Target);
  }
}

}  // namespace kvvn::effects
