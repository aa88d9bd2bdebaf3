// One frame of the intro, composed in three layers: pixel effects into the
// frame buffer, the frame buffer copied into the back buffer, then the
// picture, the credit line and the scroller drawn on top.
//
// With a trail (TFrameTrail) a tick touches only what changes: it takes back
// last tick's stars instead of clearing the whole frame buffer, and copies
// into the back buffer only the pixels that changed or lay under something
// that moved, instead of the whole frame. Both buffers end up exactly as the
// full clear and copy leave them.
//
// This module is the only place that knows both the render types and the
// effects: it hands the effects plain views (pixels::TPixels, a glyph atlas)
// of the render objects. The shell owns the state, gathers it into a
// TFrameState once at set-up, calls ComposeFrame every tick and presents the
// result. No SDL, no allocation per tick.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "Bitmap.h"
#include "Demo.h"
#include "ImageList.h"
#include "Picture.h"
#include "Pixels.h"
#include "Random.h"
#include "Scroller.h"
#include "UnitTamo_DIB.h"

namespace kvvn::frame {

constexpr int kPictureLeftPx = 30;
constexpr int kPictureTopPx = 30;
constexpr int kCreditLeftPx = 5;
constexpr int kCreditTopPx = 5;
constexpr uint32_t kFrameBackground = 0x0F0F0F;
constexpr uint32_t kCreditColour = 0xFFFFFF;
constexpr const char* kCreditFace = "Verdana";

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

// Everything a tick reads and writes. Built once at set-up; the objects it
// points to outlive it. A state without a frame buffer or back buffer (set-up
// stopped before they were made) composes nothing.
struct TFrameState {
  render::TDIB* DIB = nullptr;
  render::TBitmap* BackBuffer = nullptr;
  const render::TPicture* Picture = nullptr;
  const render::TImageList* Font = nullptr;
  effects::TDemo* Demo = nullptr;
  effects::TRandom* Random = nullptr;
  double* SwirlAngle = nullptr;
  std::string_view CreditLine;
  // Optional: without it every tick clears the frame buffer and copies all
  // of it into the back buffer.
  TFrameTrail* Trail = nullptr;
  // Optional: set by every tick to the back buffer pixels it may have
  // changed (everything unless the trail let it build on the last frame).
  pixels::TFrameChanges* Changes = nullptr;
};

// Plain views of the render objects, for the effects.
pixels::TPixels PixelsOf(render::TDIB& DIB);
pixels::TPixels PixelsOf(render::TBitmap& Bitmap);
effects::TGlyphAtlas GlyphAtlasOf(const render::TImageList& List);

// Composes one frame into State.BackBuffer (everything but presenting it).
// Returns false, having drawn nothing and changed no state, when the frame
// buffer or the back buffer is missing. Never allocates.
bool ComposeFrame(const TFrameState& State);

}  // namespace kvvn::frame
