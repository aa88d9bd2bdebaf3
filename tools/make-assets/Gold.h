// The scroller's gold, shared by the glyphs and the icon so that both carry
// exactly the same colours.
#pragma once

#include <algorithm>

namespace kvvn::assets {

struct TColour {
  double R, G, B;
};

inline TColour Mix(const TColour& A, const TColour& B, double T) {
  return {A.R + (B.R - A.R) * T, A.G + (B.G - A.G) * T, A.B + (B.B - A.B) * T};
}

// Pale gold at the top of a letter, full gold at 45 %, amber at the foot;
// a near-white lit facet and a deep brown shaded one.
inline constexpr TColour kGoldTop{255, 238, 140};
inline constexpr TColour kGoldMiddle{248, 186, 40};
inline constexpr TColour kAmberBottom{176, 86, 8};
inline constexpr TColour kEdgeLight{255, 250, 214};
inline constexpr TColour kEdgeShade{84, 32, 0};

// The gold at height T of a letter (0 top .. 1 bottom).
inline TColour Gold(double T) {
  T = std::clamp(T, 0.0, 1.0);
  return T < 0.45 ? Mix(kGoldTop, kGoldMiddle, T / 0.45) : Mix(kGoldMiddle, kAmberBottom, (T - 0.45) / 0.55);
}

}  // namespace kvvn::assets
