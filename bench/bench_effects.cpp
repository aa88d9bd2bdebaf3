// The effects' per-tick cost: the star pass over 5,001 stars into a full
// 800 x 600 frame buffer, the raster bar, and the scroller step. The tick's
// budget is 25 ms; the whole tick is measured by bench_frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "Demo.h"
#include "Pixels.h"
#include "RasterBar.h"
#include "Random.h"
#include "Scroller.h"
#include "Starfield.h"

namespace {

using namespace kvvn;

// A plain 800 x 600 frame buffer, cleared to the background, and a view of it.
struct TFrameBuffer {
  std::vector<uint32_t> Bits = std::vector<uint32_t>(800 * 600, 0x0F0F0F);
  pixels::TPixels View() { return {Bits.data(), 800, 600, 800}; }
};

// The star pass as the tick runs it, from set-up onward: the state carries
// over from one iteration to the next, so stars are born and reborn at the
// rate they are in the intro.
void BM_StarPass(benchmark::State& State) {
  effects::TDemo demo;
  effects::TRandom random;
  double swirl = 0;
  effects::SetupStars(demo, random, swirl);
  TFrameBuffer dib;
  const pixels::TPixels target = dib.View();
  for (auto _ : State) {
    effects::MoveStars(demo, random, swirl, target);
    benchmark::DoNotOptimize(dib.Bits.data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * effects::kStarCount);
}
BENCHMARK(BM_StarPass)->Unit(benchmark::kMicrosecond);

void BM_RasterBar(benchmark::State& State) {
  TFrameBuffer dib;
  const pixels::TPixels target = dib.View();
  for (auto _ : State) {
    effects::DrawHRasterBar(target, 1, 20, 0x646464, 0x020202);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RasterBar)->Unit(benchmark::kMicrosecond);

// A full line of glyphs: 32 x 33 solid images, the scroller placed so that
// 26 glyphs are on screen.
void BM_ScrollerStep(benchmark::State& State) {
  const std::vector<uint32_t> images(32 * 33 * 50, 0xD4AF37);
  const std::vector<uint8_t> masks(images.size(), 1);
  const effects::TGlyphAtlas font{images.data(), masks.data(), 32, 33, 50};
  std::vector<uint32_t> back(800 * 600, 0);
  const pixels::TPixels target{back.data(), 800, 600, 800};
  effects::TScroller scroller;
  effects::SetupScroller(scroller);
  for (auto _ : State) {
    scroller.X = 2.5;  // after the step: 0, glyphs at 32 .. 800
    effects::StepScroller(scroller, target, font);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScrollerStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
