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

bool ComposeFrame(const TFrameState& S) {
  if (S.DIB == nullptr || S.DIB->Bits == nullptr || S.BackBuffer == nullptr ||
      S.BackBuffer->Pixels() == nullptr || S.Demo == nullptr || S.Random == nullptr ||
      S.SwirlAngle == nullptr) {
    return false;
  }
  render::TDIB& dib = *S.DIB;
  render::TCanvas& canvas = S.BackBuffer->Canvas;
  const pixels::TPixels frameBuffer = PixelsOf(dib);

  // 1-3: the pixel layer.
  dib.Fill(kFrameBackground);
  effects::DrawHRasterBar(frameBuffer, 1, 20, 0x646464, 0x020202);
  effects::MoveStars(*S.Demo, *S.Random, *S.SwirlAngle, frameBuffer);

  // 4: frame buffer into the back buffer.
  dib.Draw(0, 0, *S.BackBuffer);

  // 5: the information picture, its background colour left out.
  if (S.Picture != nullptr) canvas.Draw(kPictureLeftPx, kPictureTopPx, *S.Picture);

  // 6: the credit line, white, no background box.
  canvas.Brush.Style = render::TBrushStyle::bsClear;
  canvas.Font.Color = kCreditColour;
  canvas.Font.Name = kCreditFace;
  canvas.TextOut(kCreditLeftPx, kCreditTopPx, S.CreditLine);

  // 7: the scroller's glyphs on top.
  if (S.Font != nullptr) {
    effects::StepScroller(S.Demo->Scroller, PixelsOf(*S.BackBuffer), GlyphAtlasOf(*S.Font));
  }
  return true;
}

}  // namespace kvvn::frame
