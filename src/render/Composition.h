// One frame of the intro, composed in three layers: pixel effects into the
// frame buffer, the frame buffer copied into the back buffer, then the
// picture, the credit line and the scroller drawn on top. Plain code over the
// state it is handed; the shell owns that state and presents the result.
#pragma once

#include <string_view>

#include "Bitmap.h"
#include "Demo.h"
#include "ImageList.h"
#include "Picture.h"
#include "Random.h"
#include "UnitTamo_DIB.h"

namespace kvvn::render {

constexpr int kPictureLeft = 30;
constexpr int kPictureTop = 30;
constexpr int kCreditLeft = 5;
constexpr int kCreditTop = 5;
constexpr uint32_t kFrameBackground = 0x0F0F0F;
constexpr uint32_t kCreditColour = 0xFFFFFF;
constexpr const char* kCreditFace = "Verdana";

struct TFrameState {
  TDIB* DIB = nullptr;
  TBitmap* BackBuffer = nullptr;
  const TPicture* Picture = nullptr;
  const TImageList* Font = nullptr;
  effects::TDemo* Demo = nullptr;
  effects::TRandom* Random = nullptr;
  double* SwirlAngle = nullptr;
  std::string_view CreditLine;
};

// Composes one frame into State.BackBuffer (everything but presenting it).
// Returns false, having drawn nothing and changed no state, when the frame
// buffer or the back buffer is missing.
bool ComposeFrame(const TFrameState& State);

}  // namespace kvvn::render
