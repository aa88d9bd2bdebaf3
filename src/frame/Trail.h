// The trail: what the last tick drew, so that the next tick touches only
// what changes. It takes back last tick's stars instead of clearing the
// whole frame buffer, and copies into the back buffer only the pixels that
// changed or lay under something that moved, instead of the whole frame.
// Both buffers end up exactly as the full clear and copy leave them.
//
// TTickWriter is one tick's only way to write to the two buffers. Each of
// its back buffer calls draws and names in the tick's changes what it may
// have changed from the last frame, in the same call, so no step can draw
// without naming what it drew.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "Bitmap.h"
#include "Demo.h"
#include "ImageList.h"
#include "Picture.h"
#include "Pixels.h"
#include "Scroller.h"
#include "UnitTamo_DIB.h"

namespace kvvn::frame {

// What the last tick drew, so that the next one can take back exactly that.
// A fresh trail (or one after Forget) makes the next tick clear and copy
// everything. It relies on nothing else writing to the frame buffer or the
// back buffer between ticks, and on the picture, the credit line and the
// glyphs staying the same; call Forget after changing any of them. About
// 140 KB, made once with the frame state.
struct TFrameTrail {
  // Frame buffer indices of the stars plotted in the last two ticks;
  // Stars[Newest] holds the last tick's.
  std::array<std::array<int32_t, effects::kStarCount>, 2> Stars{};
  std::array<int32_t, 2> StarCount{};
  int Newest = 0;
  // The frame buffer holds background, raster bar and Stars[Newest], in
  // this memory.
  const uint32_t* FrameBufferBits = nullptr;
  // The back buffer holds the last frame, in this memory.
  const uint32_t* BackBufferPixels = nullptr;
  // Rows that the credit line and the scroller's glyphs may have covered in
  // the last frame, [Top, Bottom).
  int TextTop = 0, TextBottom = 0;
  int GlyphTop = 0, GlyphBottom = 0;
  // One bit per frame buffer pixel (bit i % 64 of word i / 64), set where
  // the picture's opaque pixels cover it: there the back buffer holds the
  // picture whatever the stars do. Made on a tick that copies everything,
  // for frames of at most kMaxPixels; larger ones always copy everything.
  static constexpr int32_t kMaxPixels = 800 * 600;
  std::array<uint64_t, kMaxPixels / 64> Covered{};
  // Of the last tick's star pixels, those the picture does not cover:
  // Copied[0] of the stars taken back, Copied[1] of the stars plotted.
  std::array<std::array<int32_t, effects::kStarCount>, 2> Copied{};
  std::array<int32_t, 2> CopiedCount{};

  void Forget() {
    FrameBufferBits = nullptr;
    BackBufferPixels = nullptr;
  }
};

// One tick's writes to the frame buffer and the back buffer, in the order
// the tick makes them. Without a trail every call works on the whole frame
// and the changes say All. Made at the start of a tick, finished at its end.
class TTickWriter {
 public:
  using TRows = pixels::TFrameChanges::TRows;

  // TickTrail and TickChanges may be null.
  TTickWriter(render::TDIB& FrameBuffer, render::TBitmap& BackBuffer, TFrameTrail* TickTrail,
              pixels::TFrameChanges* TickChanges);

  // The frame buffer. Gives it Background wherever it differs from that:
  // under the last tick's stars, or everywhere when that is not known.
  void ClearFrameBuffer(uint32_t Background);
  // Where the star pass lists the frame buffer pixels it plots (null
  // without a trail), and how many it listed.
  int32_t* StarList();
  void StarsPlotted(int32_t Count);

  // The back buffer; each call names what it may change.
  // The frame buffer into the back buffer: all of it, or on top of the last
  // frame the pixels the stars left and took and the rows under the last
  // credit line and glyphs.
  void CopyFrameBuffer();
  // The picture at (X, Y) over what CopyFrameBuffer copied.
  void DrawPicture(const render::TPicture* Picture, int X, int Y);
  // Text at (X, Y) in Canvas's current font. Drawn back where it was, on
  // the rows CopyFrameBuffer put back, it changes nothing but the stars.
  void DrawCreditLine(render::TCanvas& Canvas, int X, int Y, std::string_view Line);
  // Moves the scroller one step and draws its glyphs from Font.
  void StepScroller(effects::TScroller& Scroller, const render::TImageList& Font);

  // Hands the tick's changes to Changes and moves the trail on to this tick.
  void Finish();

 private:
  // The rows a tick names, each in its own slot of the changes.
  enum TSlot : std::size_t { kLastGlyphs, kNewGlyphs, kLastText, kNewText };
  void NameRows(TSlot Slot, int Top, int Bottom);
  void CopyStarPixels();
  void Remember();

  render::TDIB& DIB;
  render::TBitmap& Back;
  TFrameTrail* Trail;
  pixels::TFrameChanges* Changes;
  bool SameSize;
  // The frame buffer holds what Trail says (its stars can be taken back).
  bool FrameBufferKnown;
  // The trail's per-pixel records fit this frame.
  bool TrailFits;
  // The back buffer holds the last frame: the tick builds on it.
  bool BuildsOnLast;
  int Last = 0, Next = 1;
  int32_t Plotted = 0;
  // Where this tick's credit line and glyphs may have drawn.
  TRows NewText{}, NewGlyphs{};
  std::array<TRows, 4> Rows{};
};

}  // namespace kvvn::frame
