#include "Composition.h"

#include "RasterBar.h"
#include "Scroller.h"
#include "Starfield.h"

namespace kvvn::render {

bool ComposeFrame(const TFrameState& S) {
  if (S.DIB == nullptr || S.DIB->Bits == nullptr || S.BackBuffer == nullptr ||
      S.BackBuffer->Pixels() == nullptr || S.Demo == nullptr || S.Random == nullptr ||
      S.SwirlAngle == nullptr) {
    return false;
  }
  TDIB& dib = *S.DIB;
  TCanvas& canvas = S.BackBuffer->Canvas;

  // 1-3: the pixel layer.
  dib.Fill(kFrameBackground);
  effects::DrawHRasterBar(dib.Bits, dib.Width, dib.Height, 1, 20, 0x646464, 0x020202);
  effects::MoveStars(*S.Demo, *S.Random, *S.SwirlAngle, dib);

  // 4: frame buffer into the back buffer.
  dib.Draw(0, 0, *S.BackBuffer);

  // 5: the information picture, its background colour left out.
  if (S.Picture != nullptr) canvas.Draw(kPictureLeft, kPictureTop, *S.Picture);

  // 6: the credit line, white, no background box.
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.Font.Color = kCreditColour;
  canvas.Font.Name = kCreditFace;
  canvas.TextOut(kCreditLeft, kCreditTop, S.CreditLine);

  // 7: the scroller's glyphs on top.
  if (S.Font != nullptr) effects::StepScroller(S.Demo->Scroller, *S.BackBuffer, *S.Font);
  return true;
}

}  // namespace kvvn::render
