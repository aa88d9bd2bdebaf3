// The starfield's set-up and per-tick pass.
//
// Every value is a 64-bit double and every rounding is to nearest with halves
// to even (RoundHalfEven, std::nearbyint's result), so the same start
// gives the same frames on every run. The order of the random draws (real,
// then integer, star by star in table order) decides the whole pattern; the
// reference frames in tests/reference pin it.
#include "Starfield.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "Round.h"

namespace kvvn::effects {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kRingRadius = 200;   // stars start on this circle around the line of sight
constexpr double kFarPlane = 700;     // depth at which reborn stars start
constexpr uint32_t kFarSpread = 10;   // reborn depth is 700 .. 709
constexpr uint32_t kStartDepths = 700;  // set-up depth is 0 .. 699
constexpr double kDrawLimit = 680;    // stars this deep stay unplotted
constexpr double kSwirlStepRad = 0.02;  // per tick
constexpr double kDriftPerTick = 2;    // sideways drift, world units
constexpr double kCentreXPx = 400;
constexpr double kCentreYPx = 300;
constexpr double kLens = 100;         // projection scale
constexpr int64_t kRowPixels = 800;
constexpr int64_t kFramePixels = 480000;
constexpr int32_t kSpeedPerTick = 4;  // depth covered
// Depths a star can have when it moves: -4 (a star at 0 stepped by 4) up to
// 709 (a reborn star); a little room either side.
constexpr int kSwirlTableFirst = -16;
constexpr int kSwirlTableEnd = 736;
constexpr std::size_t kSwirlTableSize = kSwirlTableEnd - kSwirlTableFirst;

// A fresh position on the ring at angle RandomReal * 2 pi.
void PlaceOnRing(TStar& Star, TRandom& Random) {
  const double a = Random.RandomReal() * kPi * 2;
  Star.X = std::cos(a) * kRingRadius;
  Star.Y = std::sin(a) * kRingRadius;
}

}  // namespace

void SetupStars(TDemo& Demo, TRandom& Random, double& SwirlAngle) {
  Demo.LastStar = kStarCount - 1;
  for (int32_t i = 0; i <= Demo.LastStar; ++i) {
    TStar& star = Demo.Stars[i];
    PlaceOnRing(star, Random);
    star.Z = Random.RandomInt(kStartDepths);
    star.Speed = kSpeedPerTick;
  }
  SwirlAngle = kPi;
}

int32_t MoveStars(TDemo& Demo, TRandom& Random, double& SwirlAngle, const pixels::TPixels& Target,
                  int32_t* Plotted) {
  SwirlAngle += kSwirlStepRad;
  if (SwirlAngle > kTwoPi) SwirlAngle -= kTwoPi;

  uint32_t* const pixels = Target.Pixels;
  // Never write past the block, whatever its size; for the 800 x 600 frame
  // buffer this is the plain k < 480,000 test.
  const int64_t block = Target.Empty() ? 0
                                       : static_cast<int64_t>(Target.Height - 1) * Target.Stride +
                                             Target.Width;
  const int64_t limit = std::min<int64_t>(kFramePixels, block);
  int32_t plotted = 0;
  // This tick's sine and cosine of the swirl term, and the grey of a star,
  // by depth (see below).
  std::array<double, kSwirlTableSize> swirlCos;
  std::array<double, kSwirlTableSize> swirlSin;
  std::array<uint32_t, kSwirlTableSize> depthGrey;
  std::array<bool, kSwirlTableSize> swirlKnown{};
  // A star's grey: brighter as it comes closer.
  const auto grey = [](double Depth) {
    return static_cast<uint32_t>(RoundHalfEven((kFarPlane - Depth) / kFarPlane * 255)) * 0x010101u;
  };

  for (int32_t i = 0; i <= Demo.LastStar; ++i) {
    TStar& star = Demo.Stars[i];
    star.Z -= star.Speed;
    // Keeps the projection finite; the star then counts as behind the viewer.
    if (star.Z == 0) star.Z = -1;

    // The swirl term depends only on the depth and the swirl angle, and depths
    // are whole numbers (set-up, the step and rebirth all give whole numbers),
    // so the stars at one depth share one sine and cosine: about 700
    // evaluations a tick instead of 5,001. The grey depends on the depth
    // alone as well. Same expressions, same values. A depth outside the
    // table (only a test makes one) is computed directly.
    double dx = 0, dy = 0;
    uint32_t colour = 0;
    const double z = star.Z;
    if (z >= kSwirlTableFirst && z < kSwirlTableEnd && z == std::floor(z)) {
      const auto slot = static_cast<std::size_t>(static_cast<int>(z) - kSwirlTableFirst);
      if (!swirlKnown[slot]) {
        const double t = (kFarPlane - z) / 100 + SwirlAngle;
        swirlCos[slot] = std::cos(t);
        swirlSin[slot] = std::sin(t);
        depthGrey[slot] = z < kDrawLimit ? grey(z) : 0;
        swirlKnown[slot] = true;
      }
      dx = swirlCos[slot];
      dy = swirlSin[slot];
      colour = depthGrey[slot];
    } else {
      const double t = (kFarPlane - z) / 100 + SwirlAngle;
      dx = std::cos(t);
      dy = std::sin(t);
      colour = z < kDrawLimit ? grey(z) : 0;
    }
    star.X += kDriftPerTick * dx;
    star.Y += kDriftPerTick * dy;

    // Kept as doubles until the tests pass, so no out-of-range conversion.
    const double sx = kCentreXPx - RoundHalfEven(kLens * star.X / star.Z);
    const double sy = kCentreYPx - RoundHalfEven(kLens * star.Y / star.Z);

    if (star.Z >= 1 && sx >= 1 && sx <= 800 && sy >= 0 && sy <= 600) {
      if (star.Z < kDrawLimit) {
        // sx = 800 lands on the first pixel of the next row, as it always has.
        const int64_t k = static_cast<int64_t>(sy) * kRowPixels + static_cast<int64_t>(sx);
        if (k < limit) {
          pixels[k] = colour;
          if (Plotted != nullptr) Plotted[plotted] = static_cast<int32_t>(k);
          ++plotted;
        }
      }
    } else {
      PlaceOnRing(star, Random);
      star.Z = Random.RandomInt(kFarSpread) + kFarPlane;
    }
  }
  return plotted;
}

}  // namespace kvvn::effects
