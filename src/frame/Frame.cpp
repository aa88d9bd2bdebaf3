#include "Frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "RasterBar.h"
#include "Text.h"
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

// Copies rows [Top, Bottom) (clipped) of the frame buffer into the back
// buffer, which has the same size.
void CopyRows(const render::TDIB& DIB, render::TBitmap& Back, int Top, int Bottom) {
  Top = std::max(Top, 0);
  Bottom = std::min(Bottom, DIB.Height);
  if (Bottom <= Top) return;
  const std::size_t first = static_cast<std::size_t>(Top) * DIB.Width;
  std::memcpy(Back.Pixels() + first, DIB.Bits + first,
              static_cast<std::size_t>(Bottom - Top) * DIB.Width * sizeof(uint32_t));
}

// The rows [Top, Bottom) that the scroller's glyphs, whose top edge is at
// Y, may cover, clipped to the frame's Height.
void GlyphRows(double Y, int CellHeight, int Height, int& Top, int& Bottom) {
  const double top = std::nearbyint(Y);  // as the scroller rounds it
  if (!(top > -CellHeight && top < Height)) {
    Top = Bottom = 0;
    return;
  }
  Top = std::max(static_cast<int>(top), 0);
  Bottom = std::min(static_cast<int>(top) + CellHeight, Height);
}

// Marks in Covered the frame pixels that Picture, drawn at (X, Y) on a
// Width x Height frame, covers with its opaque pixels (all of its pixels
// when it is drawn without a transparent colour).
void MarkCovered(const render::TPicture* Picture, int X, int Y, int Width, int Height,
                 std::array<uint64_t, TFrameTrail::kMaxPixels / 64>& Covered) {
  Covered.fill(0);
  if (Picture == nullptr || Picture->Empty()) return;
  auto mark = [&](int Row, int Left, int Right) {
    const int y = Y + Row;
    const int x0 = std::max(X + Left, 0), x1 = std::min(X + Right, Width);
    if (y < 0 || y >= Height || x1 <= x0) return;
    for (int i = y * Width + x0; i < y * Width + x1; ++i) Covered[i / 64] |= uint64_t{1} << (i % 64);
  };
  if (Picture->Transparent && Picture->HasTransparentColor) {
    for (const render::TPicture::TRun& run : Picture->Runs) mark(run.Y, run.X, run.X + run.Len);
  } else {
    for (int row = 0; row < Picture->Height; ++row) mark(row, 0, Picture->Width);
  }
}

// Gives the back buffer the frame buffer's pixel at each of Indices that
// the picture does not cover, and lists those indices in Copied; returns
// how many. The indices are scattered over the frame and its lines have
// usually left the cache since the last tick, so the lines a few pixels
// ahead are fetched early.
int32_t CopyPixels(const int32_t* Indices, int32_t Count, const uint32_t* From, uint32_t* To,
                   const uint64_t* Covered, int32_t* Copied) {
  constexpr int32_t kAhead = 16;
  int32_t copied = 0;
  for (int32_t i = 0; i < Count; ++i) {
    if (i + kAhead < Count) __builtin_prefetch(To + Indices[i + kAhead], 1);
    const int32_t k = Indices[i];
    if ((Covered[k / 64] >> (k % 64)) & 1u) continue;
    To[k] = From[k];
    Copied[copied++] = k;
  }
  return copied;
}

}  // namespace

bool ComposeFrame(const TFrameState& State) {
  if (State.DIB == nullptr || State.DIB->Bits == nullptr || State.BackBuffer == nullptr ||
      State.BackBuffer->Pixels() == nullptr || State.Demo == nullptr || State.Random == nullptr ||
      State.SwirlAngle == nullptr) {
    return false;
  }
  render::TDIB& dib = *State.DIB;
  render::TBitmap& back = *State.BackBuffer;
  render::TCanvas& canvas = back.Canvas;
  const pixels::TPixels frameBuffer = PixelsOf(dib);
  TFrameTrail* trail = State.Trail;
  const bool sameSize = dib.Width == back.Width() && dib.Height == back.Height();
  // What the last tick left can be built on only if it is in the same memory.
  const bool dibKnown = trail != nullptr && trail->FrameBufferBits == dib.Bits;
  // The trail's per-pixel records cover frames up to kMaxPixels.
  const bool trailFits = sameSize && int64_t{dib.Width} * dib.Height <= TFrameTrail::kMaxPixels;
  const bool backKnown = dibKnown && trailFits && trail->BackBufferPixels == back.Pixels();
  const int last = trail != nullptr ? trail->Newest : 0;
  const int next = 1 - last;

  // 1-3: the pixel layer. The background under the last tick's stars is all
  // that differs from a cleared frame buffer; the raster bar is redrawn
  // whole, since stars may have been plotted over it.
  if (dibKnown) {
    const int32_t* stars = trail->Stars[last].data();
    const int32_t count = trail->StarCount[last];
    for (int32_t i = 0; i < count; ++i) {
      if (i + 16 < count) __builtin_prefetch(dib.Bits + stars[i + 16], 1);
      dib.Bits[stars[i]] = kFrameBackground;
    }
  } else {
    dib.Fill(kFrameBackground);
  }
  effects::DrawHRasterBar(frameBuffer, 1, 20, 0x646464, 0x020202);
  const int32_t plotted = effects::MoveStars(*State.Demo, *State.Random, *State.SwirlAngle,
                                             frameBuffer,
                                             trail != nullptr ? trail->Stars[next].data() : nullptr);

  // The credit line's face and colour; set first so that its rows are known.
  canvas.Brush.Style = render::TBrushStyle::bsClear;
  canvas.Font.Color = kCreditColour;
  canvas.Font.Name = kCreditFace;
  int textTop = 0, textBottom = 0;
  if (const render::TTextFace* face = canvas.Face()) {
    face->InkRows(kCreditTopPx, State.CreditLine, textTop, textBottom);
  }

  // 4 and 5: the frame buffer into the back buffer, and the information
  // picture on it with its background colour left out. On top of the last
  // frame only these pixels can differ from it: where stars were or are now,
  // and where the credit line (blended, so never drawn twice on itself) and
  // last tick's glyphs lay. They get the frame buffer's pixels and the
  // picture again; everywhere else the last frame's pixels are already what
  // a fresh copy and picture would give. The glyphs are drawn whole below.
  const render::TPicture* picture = State.Picture;
  if (backKnown) {
    // Where the picture covers a star's pixel the back buffer already holds
    // the picture, so only the uncovered ones are copied.
    for (const int side : {last, next}) {
      const int32_t count = side == next ? plotted : trail->StarCount[side];
      trail->CopiedCount[side == next] =
          CopyPixels(trail->Stars[side].data(), count, dib.Bits, back.Pixels(), trail->Covered.data(),
                     trail->Copied[side == next].data());
    }
    for (const auto& [top, bottom] : {std::pair{trail->TextTop, trail->TextBottom},
                                     std::pair{trail->GlyphTop, trail->GlyphBottom}}) {
      CopyRows(dib, back, top, bottom);
      if (picture != nullptr) canvas.DrawRows(kPictureLeftPx, kPictureTopPx, *picture, top, bottom);
    }
  } else {
    dib.Draw(0, 0, back);
    if (picture != nullptr) canvas.Draw(kPictureLeftPx, kPictureTopPx, *picture);
    if (trail != nullptr && trailFits) {
      MarkCovered(picture, kPictureLeftPx, kPictureTopPx, dib.Width, dib.Height, trail->Covered);
    }
  }

  // 6: the credit line, white, no background box.
  canvas.TextOut(kCreditLeftPx, kCreditTopPx, State.CreditLine);

  // 7: the scroller's glyphs on top.
  int glyphTop = 0, glyphBottom = 0;
  if (State.Font != nullptr) {
    effects::StepScroller(State.Demo->Scroller, PixelsOf(back), GlyphAtlasOf(*State.Font));
    GlyphRows(State.Demo->Scroller.Y, State.Font->Height, back.Height(), glyphTop, glyphBottom);
  }

  if (State.Changes != nullptr) {
    pixels::TFrameChanges& changes = *State.Changes;
    changes = {};
    changes.All = !backKnown;
    if (backKnown) {
      // Last tick's and this tick's stars where the picture does not cover
      // them, and the glyph rows of both ticks: nothing else can differ.
      // The credit line's rows were redrawn as they were, so only the stars
      // in them changed, unless the line itself moved.
      changes.Pixels = {trail->Copied[0].data(), trail->Copied[1].data()};
      changes.Counts = trail->CopiedCount;
      const bool textMoved = trail->TextTop != textTop || trail->TextBottom != textBottom;
      changes.Rows = {{{trail->GlyphTop, trail->GlyphBottom},
                       {glyphTop, glyphBottom},
                       {textMoved ? trail->TextTop : 0, textMoved ? trail->TextBottom : 0},
                       {textMoved ? textTop : 0, textMoved ? textBottom : 0}}};
    }
  }
  if (trail != nullptr) {
    trail->Newest = next;
    trail->StarCount[next] = plotted;
    trail->FrameBufferBits = dib.Bits;
    trail->BackBufferPixels = sameSize ? back.Pixels() : nullptr;
    trail->TextTop = textTop;
    trail->TextBottom = textBottom;
    trail->GlyphTop = glyphTop;
    trail->GlyphBottom = glyphBottom;
  }
  return true;
}

}  // namespace kvvn::frame
