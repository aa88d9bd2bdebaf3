// One frame of the intro, composed in three layers: pixel effects into the
// frame buffer, the frame buffer copied into the back buffer, then the
// picture, the credit line and the scroller drawn on top.
//
// With a trail (TFrameTrail, Trail.h) a tick touches only what changes, and
// names it for the presenter.
//
// This module is the only place that knows both the render types and the
// effects: it hands the effects plain views (pixels::TPixels, a glyph atlas)
// of the render objects. The shell owns the state, gathers it into a
// TFrameState once at set-up, calls ComposeFrame every tick and presents the
// result. No SDL, no allocation per tick.
#pragma once

#include <cstdint>
#include <string_view>

#include "Bitmap.h"
#include "Demo.h"
#include "ImageList.h"
#include "Picture.h"
#include "Pixels.h"
#include "Random.h"
#include "Scroller.h"
#include "Trail.h"
#include "UnitTamo_DIB.h"

namespace kvvn::frame {

constexpr int kPictureLeftPx = 30;
constexpr int kPictureTopPx = 30;
constexpr int kCreditLeftPx = 5;
constexpr int kCreditTopPx = 5;
constexpr uint32_t kFrameBackground = 0x0F0F0F;
constexpr uint32_t kCreditColour = 0xFFFFFF;
constexpr const char* kCreditFace = "Verdana";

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
