// Rounding to the nearest whole number with halves to even, as
// std::nearbyint does under the default rounding mode, without its library
// call: the effects round three times per star per tick, and on baseline
// x86-64 nearbyint is a call into libm where this is three instructions.
#pragma once

#include <cmath>

namespace kvvn::effects {

// The same value as std::nearbyint(Value) in the default rounding mode, for
// every double (signed zeros, infinities and NaNs included). Adding 2^52 to
// a magnitude below 2^52 leaves no bits for a fraction, so the hardware
// rounds it to a whole number, halves to even; taking 2^52 away again is
// exact. Larger magnitudes are whole already. Needs strict floating point
// (no -ffast-math, which would fold the sum away).
inline double RoundHalfEven(double Value) {
  constexpr double kTwo52 = 4503599627370496.0;
  const double magnitude = std::fabs(Value);
  if (!(magnitude < kTwo52)) return Value;
  return std::copysign((magnitude + kTwo52) - kTwo52, Value);
}

}  // namespace kvvn::effects
