// The tune rendered offline through the player's own mixing core
// (player/ModPlayer.h), exactly as libbassmod.so plays it in the intro:
// 16-bit stereo at 44,100 Hz, looping, with the intro's load flags. Used by
// the capture tool's --audio and --video options and by the tests that
// compare what the intro plays with what it should play.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ModPlayer.h"

namespace kvvn::music {

constexpr int32_t kTuneRate = 44100;
constexpr int32_t kTicksPerSecond = 40;

// Sample frame at which tick Tick ends: floor(Tick * 44100 / 40), so ticks
// alternate between 1,102 and 1,103 frames and any run of them is exact.
constexpr int64_t TickEndFrame(int64_t Tick) { return Tick * kTuneRate / kTicksPerSecond; }

// The tune rendered one tick at a time, in bounded memory: the samples of
// any run of ticks are those RenderTuneSamples gives for the same span.
class TTuneRenderer {
 public:
  // Throws std::runtime_error for data that is not a playable module.
  explicit TTuneRenderer(std::span<const uint8_t> Tune);
  // The interleaved stereo samples of the next tick (1,102 or 1,103
  // frames); valid until the next call.
  std::span<const int16_t> NextTick();
  int64_t Ticks() const { return Tick; }

 private:
  player::TModPlayer Player;
  int64_t Tick = 0;
  std::vector<int16_t> Buffer;
};

// Ticks * 1102.5 frames of Tune (an XM file's bytes), interleaved stereo,
// rendered tick by tick. Throws std::runtime_error for data that is not a
// playable module.
std::vector<int16_t> RenderTuneSamples(std::span<const uint8_t> Tune, int64_t Ticks);

// Most ticks a WAV file of the tune can hold (its sizes are 32-bit).
constexpr int64_t kMaxWavTicks = (0xFFFFFFFFll - 36) / 4 * kTicksPerSecond / kTuneRate;

// The 44-byte header of a 16-bit stereo 44,100 Hz WAV file holding Ticks
// ticks of sound. Throws std::runtime_error when Ticks is above kMaxWavTicks.
std::array<uint8_t, 44> WavHeader(int64_t Ticks);

// Samples as a WAV file's data: 16-bit little-endian, replacing Out.
void WavBytes(std::span<const int16_t> Samples, std::vector<uint8_t>& Out);

// Tune (the intro's "TUNE"/"MOD" resource) rendered for Ticks ticks into a
// WAV file at Path. Throws std::runtime_error naming the problem (unplayable
// tune, file that cannot be written).
void RenderTuneWav(const std::string& Path, std::span<const uint8_t> Tune, int64_t Ticks);

}  // namespace kvvn::music
