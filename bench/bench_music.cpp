// The player's mixing cost: one second of the intro's tune at 44,100 Hz,
// 16-bit stereo, mixed by the same core libbassmod.so runs in its audio
// callback, in the callback's 1,024-frame pieces. "core_share" is the
// seconds of processor time per second of audio, i.e. the share of one core
// that playback takes (0.01 = 1 %).
#include <benchmark/benchmark.h>

#include <vector>

#include "Bassmod.h"
#include "ModPlayer.h"
#include "Resources.h"

namespace {

using kvvn::music::player::TModPlayer;

void BM_MixOneSecond(benchmark::State& State) {
  int32_t Error = 0;
  TModPlayer Player(kvvn::music::kOutputRate, 2);
  Player.Attach(kvvn::music::player::CreateModule(kvvn::resources::FindResource("TUNE", "MOD"), Error),
                kvvn::music::kTuneLoadFlags);
  if (!Player.HasMusic()) {
    State.SkipWithError("the tune does not load");
    return;
  }
  Player.Play();
  constexpr std::size_t kChunk = 1024;
  std::vector<int16_t> Buffer(kChunk * 2);
  for (auto _ : State) {
    for (std::size_t Done = 0; Done < kvvn::music::kOutputRate; Done += kChunk) {
      Player.Render(Buffer.data(), std::min<std::size_t>(kChunk, kvvn::music::kOutputRate - Done));
      benchmark::DoNotOptimize(Buffer.data());
    }
  }
  State.counters["core_share"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
