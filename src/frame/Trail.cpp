#include "Trail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Frame.h"
#include "Text.h"

namespace kvvn::frame {

namespace {

using TCoverage = std::array<uint64_t, TFrameTrail::kMaxPixels / 64>;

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

// The rows that the scroller's glyphs, whose top edge is at Y, may cover,
// clipped to the frame's Height.
TTickWriter::TRows GlyphRows(double Y, int CellHeight, int Height) {
  const double top = std::nearbyint(Y);  // as the scroller rounds it
  if (!(top > -CellHeight && top < Height)) return {};
  return {std::max(static_cast<int>(top), 0), std::min(static_cast<int>(top) + CellHeight, Height)};
}

// Marks in Covered the frame pixels that Picture, drawn at (X, Y) on a
// Width x Height frame, covers with its opaque pixels (all of its pixels
// when it is drawn without a transparent colour).
void MarkCovered(const render::TPicture* Picture, int X, int Y, int Width, int Height,
                 TCoverage& Covered) {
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

TTickWriter::TTickWriter(render::TDIB& FrameBuffer, render::TBitmap& BackBuffer, TFrameTrail* TickTrail,
                         pixels::TFrameChanges* TickChanges)
    : DIB(FrameBuffer),
      Back(BackBuffer),
      Trail(TickTrail),
      Changes(TickChanges),
      SameSize(DIB.Width == Back.Width() && DIB.Height == Back.Height()),
      // What the last tick left can be built on only if it is in the same memory.
      FrameBufferKnown(Trail != nullptr && Trail->FrameBufferBits == DIB.Bits),
      TrailFits(SameSize && int64_t{DIB.Width} * DIB.Height <= TFrameTrail::kMaxPixels),
      BuildsOnLast(FrameBufferKnown && TrailFits && Trail->BackBufferPixels == Back.Pixels()) {
  if (Trail != nullptr) {
    Last = Trail->Newest;
    Next = 1 - Last;
  }
}

void TTickWriter::ClearFrameBuffer(uint32_t Background) {
  if (!FrameBufferKnown) {
    DIB.Fill(Background);
    return;
  }
  const int32_t* stars = Trail->Stars[Last].data();
  const int32_t count = Trail->StarCount[Last];
  uint32_t* bits = DIB.Bits;
  for (int32_t i = 0; i < count; ++i) {
    if (i + 16 < count) __builtin_prefetch(bits + stars[i + 16], 1);
    bits[stars[i]] = Background;
  }
}

int32_t* TTickWriter::StarList() { return Trail != nullptr ? Trail->Stars[Next].data() : nullptr; }

void TTickWriter::StarsPlotted(int32_t Count) { Plotted = Count; }

void TTickWriter::NameRows(TSlot Slot, int Top, int Bottom) { Rows[Slot] = {Top, Bottom}; }

// Everywhere else the last frame's pixels are already what a fresh copy
// (and the picture on it) would give.
void TTickWriter::CopyFrameBuffer() {
  if (!BuildsOnLast) {
    DIB.Draw(0, 0, Back);
    return;
  }
  CopyStarPixels();
  CopyRows(DIB, Back, Trail->TextTop, Trail->TextBottom);
  NameRows(kLastText, Trail->TextTop, Trail->TextBottom);
  CopyRows(DIB, Back, Trail->GlyphTop, Trail->GlyphBottom);
  NameRows(kLastGlyphs, Trail->GlyphTop, Trail->GlyphBottom);
}

// Where the picture covers a star's pixel the back buffer already holds the
// picture, so only the uncovered ones are copied; those are the changes.
void TTickWriter::CopyStarPixels() {
  for (const int side : {Last, Next}) {
    const int32_t count = side == Next ? Plotted : Trail->StarCount[side];
    Trail->CopiedCount[side == Next] = CopyPixels(Trail->Stars[side].data(), count, DIB.Bits,
                                                  Back.Pixels(), Trail->Covered.data(),
                                                  Trail->Copied[side == Next].data());
  }
}

// On top of the last frame only the rows copied again need the picture:
// they were named when they were copied.
void TTickWriter::DrawPicture(const render::TPicture* Picture, int X, int Y) {
  if (BuildsOnLast) {
    if (Picture == nullptr) return;
    for (const TRows rows : {TRows{Trail->TextTop, Trail->TextBottom},
                             TRows{Trail->GlyphTop, Trail->GlyphBottom}}) {
      Back.Canvas.DrawRows(X, Y, *Picture, rows.Top, rows.Bottom);
    }
    return;
  }
  if (Picture != nullptr) Back.Canvas.Draw(X, Y, *Picture);
  if (Trail != nullptr && TrailFits) MarkCovered(Picture, X, Y, DIB.Width, DIB.Height, Trail->Covered);
}

// The line is blended onto what lies under it, so it is never drawn twice
// on itself: only back on the rows that were copied again. Drawn there on
// the same rows, it gives the last frame's pixels back, apart from the
// stars, which are named already; on other rows both its old and its new
// rows change.
void TTickWriter::DrawCreditLine(render::TCanvas& Canvas, int X, int Y, std::string_view Line) {
  NewText = {};
  if (const render::TTextFace* face = Canvas.Face()) face->InkRows(Y, Line, NewText.Top, NewText.Bottom);
  Canvas.TextOut(X, Y, Line);
  if (BuildsOnLast && NewText.Top == Trail->TextTop && NewText.Bottom == Trail->TextBottom) {
    NameRows(kLastText, 0, 0);
  } else {
    NameRows(kNewText, NewText.Top, NewText.Bottom);
  }
}

void TTickWriter::StepScroller(effects::TScroller& Scroller, const render::TImageList& Font) {
  effects::StepScroller(Scroller, PixelsOf(Back), GlyphAtlasOf(Font));
  NewGlyphs = GlyphRows(Scroller.Y, Font.Height, Back.Height());
  NameRows(kNewGlyphs, NewGlyphs.Top, NewGlyphs.Bottom);
}

void TTickWriter::Finish() {
  if (Changes != nullptr) {
    *Changes = {};
    Changes->All = !BuildsOnLast;
    if (BuildsOnLast) {
      Changes->Pixels = {Trail->Copied[0].data(), Trail->Copied[1].data()};
      Changes->Counts = Trail->CopiedCount;
      Changes->Rows = Rows;
    }
  }
  if (Trail != nullptr) Remember();
}

void TTickWriter::Remember() {
  Trail->Newest = Next;
  Trail->StarCount[Next] = Plotted;
  Trail->FrameBufferBits = DIB.Bits;
  Trail->BackBufferPixels = SameSize ? Back.Pixels() : nullptr;
  Trail->TextTop = NewText.Top;
  Trail->TextBottom = NewText.Bottom;
  Trail->GlyphTop = NewGlyphs.Top;
  Trail->GlyphBottom = NewGlyphs.Bottom;
}

}  // namespace kvvn::frame
