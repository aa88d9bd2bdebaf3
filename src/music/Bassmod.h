// The player library as the intro declares it: the library's types, error
// codes, flags and one function-pointer type per entry point (all from
// player/BassmodApi.h, without prototypes: the intro never links the library,
// it loads it at run time, see BASSMOD_Dynamic.h), plus the values the intro
// passes to it.
#pragma once

#include <cstdint>

#define BASSMOD_NO_PROTOTYPES
#include "BassmodApi.h"

namespace kvvn::music {

// The only library version the intro plays with: major 7, minor 0.
constexpr uint32_t kBassmodVersion = 0x00070000u;
constexpr int32_t kDefaultDevice = -1;
constexpr uint32_t kOutputRate = 44100;
// Ramping, endless looping, all notes stopped on a change of position.
constexpr uint32_t kTuneLoadFlags = BASSMOD_MUSIC_RAMP | BASSMOD_MUSIC_LOOP | BASSMOD_MUSIC_POSRESET;
static_assert(kTuneLoadFlags == 0x105);

}  // namespace kvvn::music
