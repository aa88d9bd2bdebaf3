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

bool ComposeFrame(const TFrameState& State) {
  if (State.DIB == nullptr || State.DIB->Bits == nullptr || State.BackBuffer == nullptr ||
      State.BackBuffer->Pixels() == nullptr || State.Demo == nullptr || State.Random == nullptr ||
      State.SwirlAngle == nullptr) {
    return false;
  }
  render::TDIB& dib = *State.DIB;
  render::TCanvas& canvas = State.BackBuffer->Canvas;
  const pixels::TPixels frameBuffer = PixelsOf(dib);

  // 1-3: the pixel layer.
  dib.Fill(kFrameBackground);
  effects::DrawHRasterBar(frameBuffer, 1, 20, 0x646464, 0x020202);
  effects::MoveStars(*State.Demo, *State.Random, *State.SwirlAngle, frameBuffer);

  // 4: frame buffer into the back buffer.
  dib.Draw(0, 0, *State.BackBuffer);

  // 5: the information picture, its background colour left out.
  if (State.Picture != nullptr) canvas.Draw(kPictureLeftPx, kPictureTopPx, *State.Picture);

  // 6: the credit line, white, no background box.
  canvas.Brush.Style = render::TBrushStyle::bsClear;
  canvas.Font.Color = kCreditColour;
  canvas.Font.Name = kCreditFace;
  canvas.TextOut(kCreditLeftPx, kCreditTopPx, State.CreditLine);

  // 7: the scroller's glyphs on top.
  if (State.Font != nullptr) {
    effects::StepScroller(State.Demo->Scroller, PixelsOf(*State.BackBuffer),
                          GlyphAtlasOf(*State.Font));
  }
  return true;
}

}  // namespace kvvn::frame
