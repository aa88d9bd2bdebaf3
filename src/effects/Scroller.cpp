// The scroller's set-up, glyph lookup and per-tick step.
//
// Positions are doubles rounded to nearest with halves to even: with a step
// of -2.5 the position ends in .5 every second tick, so the rounding mode is
// visible in the glyphs' places. The step allocates nothing: it walks the
// text's characters and looks each one up through a one-character view.
#include "Scroller.h"

#include <cmath>
#include <string_view>

namespace kvvn::effects {

namespace {

constexpr const char* kGreeting = "team drovanquist is back to bring you another quality game";
constexpr double kStartX = 900;
constexpr double kLineY = 530;
constexpr double kStepX = -2.5;
constexpr int kWrapWidth = 33;   // per character, for the wrap test only
constexpr int kAdvance = 32;     // per character, when drawing
constexpr int kRightEdge = 800;  // the first glyph starting beyond this ends the line
constexpr int32_t kNoGlyph = 60;  // past the end of the glyph list: draws nothing

}  // namespace

void SetupScroller(TScroller& Scroller) {
  Scroller.Text = kGreeting;
  Scroller.X = kStartX;
  Scroller.Y = kLineY;
  Scroller.DX = kStepX;
  Scroller.DY = 0;
}

int32_t GetFontID(std::string_view Ch) {
  if (Ch.size() == 1 && Ch[0] >= 'a' && Ch[0] <= 'z') return Ch[0] - 'a';
  return kNoGlyph;
}

void StepScroller(TScroller& Scroller, render::TBitmap& Dest, const render::TImageList& Font) {
  Scroller.X += Scroller.DX;
  Scroller.Y += Scroller.DY;
  // The wrap counts 33 pixels a character, so the text is already a little
  // way past the left edge when it starts again from the right.
  if (static_cast<double>(Scroller.Text.size() * kWrapWidth) + Scroller.X < 0) Scroller.X = kStartX;

  int px = static_cast<int>(std::nearbyint(Scroller.X));
  const int py = static_cast<int>(std::nearbyint(Scroller.Y));
  for (const char& c : Scroller.Text) {
    px += kAdvance;
    if (px < -kAdvance) continue;
    if (px > kRightEdge) break;
    Font.Draw(Dest, px, py, GetFontID(std::string_view(&c, 1)));
  }
}

}  // namespace kvvn::effects
