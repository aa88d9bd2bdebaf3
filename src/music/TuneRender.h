// The tune rendered offline through the player's own mixing core
// (player/ModPlayer.h), exactly as libbassmod.so plays it in the intro:
// 16-bit stereo at 44,100 Hz, looping, with the intro's load flags. Used by
// the capture tool's --audio option and by the tests that compare what the
// intro plays with what it should play.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvvn::music {

constexpr int32_t kTuneRate = 44100;
constexpr int32_t kTicksPerSecond = 40;

// Sample frame at which tick Tick ends: floor(Tick * 44100 / 40), so ticks
// alternate between 1,102 and 1,103 frames and any run of them is exact.
constexpr int64_t TickEndFrame(int64_t Tick) { return Tick * kTuneRate / kTicksPerSecond; }

// Ticks * 1102.5 frames of Tune (an XM file's bytes), interleaved stereo,
// rendered tick by tick. Throws std::runtime_error for data that is not a
// playable module.
std::vector<int16_t> RenderTuneSamples(std::span<const uint8_t> Tune, int64_t Ticks);

// Tune (the intro's "TUNE"/"MOD" resource) rendered for Ticks ticks into a
// WAV file at Path. Throws std::runtime_error naming the problem (unplayable
// tune, file that cannot be written).
void RenderTuneWav(const std::string& Path, std::span<const uint8_t> Tune, int64_t Ticks);

}  // namespace kvvn::music
