#include "Frame.h"

#include "RasterBar.h"
#include "Starfield.h"

namespace kvvn::frame {

pixels::TPixels PixelsOf(render::TDIB& DIB) {
  return {DIB.Bits, DIB.Width, DIB.Height, DIB.Width};
}

pixels::TPixels PixelsOf(render::TBitmap& Bitmap) {
  return {Bitmap.Pixels(), Bitmap.Width(), Bitmap.Height(), Bitmap.Width()};
}

effects::TGlyphAtlas GlyphAtlasOf(const render::TImageList& List) {
  return {List.ImagePixels(0), List.ImageMask(0), List.Width, List.Height, List.Count};
}

namespace {

// The steps of one tick, in order. The first three write the frame buffer,
// the rest the back buffer; all of them through the tick's writer, which
// names what they change.

bool Ready(const TFrameState& State) {
  return State.DIB != nullptr && State.DIB->Bits != nullptr && State.BackBuffer != nullptr &&
         State.BackBuffer->Pixels() != nullptr && State.Demo != nullptr && State.Random != nullptr &&
         State.SwirlAngle != nullptr;
}

// 1: the frame buffer in the background colour.
void Clear(TTickWriter& Tick) { Tick.ClearFrameBuffer(kFrameBackground); }

// 2: the grey raster bar along the top, redrawn whole every tick, since
// stars may have been plotted over it.
void Bar(const TFrameState& State) {
  effects::DrawHRasterBar(PixelsOf(*State.DIB), 1, 20, 0x646464, 0x020202);
}

// 3: the swirl, then every star moved, reborn or plotted.
void Stars(const TFrameState& State, TTickWriter& Tick) {
  Tick.StarsPlotted(effects::MoveStars(*State.Demo, *State.Random, *State.SwirlAngle,
                                       PixelsOf(*State.DIB), Tick.StarList()));
}

// 4: the frame buffer into the back buffer.
void Copy(TTickWriter& Tick) { Tick.CopyFrameBuffer(); }

// 5: the information picture, with its background colour left out.
void Picture(const TFrameState& State, TTickWriter& Tick) {
  Tick.DrawPicture(State.Picture, kPictureLeftPx, kPictureTopPx);
}

// 6: the credit line, white, no background box; face and colour set anew
// every tick.
void CreditLine(const TFrameState& State, TTickWriter& Tick) {
  render::TCanvas& canvas = State.BackBuffer->Canvas;
  canvas.Brush.Style = render::TBrushStyle::bsClear;
  canvas.Font.Color = kCreditColour;
  canvas.Font.Name = kCreditFace;
  Tick.DrawCreditLine(canvas, kCreditLeftPx, kCreditTopPx, State.CreditLine);
}

// 7: the scroller's glyphs on top of everything.
void Scroller(const TFrameState& State, TTickWriter& Tick) {
  if (State.Font != nullptr) Tick.StepScroller(State.Demo->Scroller, *State.Font);
}

// 8: what the presenter is to put on the screen: the tick's changes. The
// shell presents the back buffer with them.
void Present(TTickWriter& Tick) { Tick.Finish(); }

}  // namespace

bool ComposeFrame(const TFrameState& State) {
  if (!Ready(State)) return false;
  TTickWriter tick(*State.DIB, *State.BackBuffer, State.Trail, State.Changes);
  Clear(tick);
  Bar(State);
  Stars(State, tick);
  Copy(tick);
  Picture(State, tick);
  CreditLine(State, tick);
  Scroller(State, tick);
  Present(tick);
  return true;
}

}  // namespace kvvn::frame
