// Fuzz target for the player library: its loader (CreateModule over
// untrusted bytes) and one tick of playback with everything the intro and
// the library's entry points can ask of a loaded tune (position with the
// finest scaler, length, a jump, a second tick). Built as a libFuzzer target
// with clang (fuzz_player, KVVN_FUZZ) and, with any compiler, linked to the
// fixed-seed driver in MutationDriver.cpp for the test suite.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ModPlayer.h"

namespace {

using kvvn::music::player::CreateModule;
using kvvn::music::player::TModPlayer;
using kvvn::music::player::TModulePtr;

constexpr int32_t kRateHz = 44100;
constexpr std::size_t kTickFrames = 1103;  // 25 ms at 44,100 Hz, rounded up
constexpr uint32_t kIntroFlags = BASSMOD_MUSIC_RAMP | BASSMOD_MUSIC_LOOP | BASSMOD_MUSIC_POSRESET;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  int32_t error = BASSMOD_OK;
  TModulePtr module = CreateModule(std::span<const uint8_t>(Data, Size), error);
  if (!module) return 0;
  TModPlayer player(kRateHz, 2);
  player.Attach(std::move(module), kIntroFlags);
  player.SetPositionScaler(256);
  player.Play();
  static int16_t samples[kTickFrames * 2];
  player.Render(samples, kTickFrames);
  volatile uint32_t sink = player.Position() ^ player.LengthMs() ^ player.OrderCount();
  (void)sink;
  if (player.SetPosition(BASSMOD_POS(1, 1), error)) player.Render(samples, kTickFrames);
  player.SetVolume(37);
  player.Render(samples, kTickFrames / 3);
  return 0;
}
