// TRandom: the starfield's random source, a 32-bit linear congruential
// generator that starts at 0 and is never seeded, so the star pattern is
// the same on every run. It is a value: whoever draws from it gets it passed.
#pragma once

#include <cstdint>

namespace kvvn::effects {

struct TRandom {
  uint32_t Seed = 0;

  // Every draw first advances Seed := Seed * 134775813 + 1 (mod 2^32).
  void Advance() { Seed = Seed * 0x08088405u + 1u; }

  // A whole number in 0 .. Range-1: the high 32 bits of Seed * Range.
  uint32_t RandomInt(uint32_t Range) {
    Advance();
    return static_cast<uint32_t>((static_cast<uint64_t>(Seed) * Range) >> 32);
  }

  // A real number in [0, 1): Seed / 2^32.
  double RandomReal() {
    Advance();
    return static_cast<double>(Seed) / 4294967296.0;
  }
};

}  // namespace kvvn::effects
