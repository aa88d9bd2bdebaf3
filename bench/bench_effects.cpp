// The effects' per-tick cost: the star pass over 5,001 stars into a full
// 800 x 600 frame buffer, the raster bar, and the scroller step. The tick's
// budget is 25 ms; the whole tick is measured by bench_frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "Demo.h"
#include "RasterBar.h"
#include "Random.h"
#include "Scroller.h"
#include "Starfield.h"

namespace {

using namespace kvvn;

// The star pass as the tick runs it, from set-up onward: the state carries
// over from one iteration to the next, so stars are born and reborn at the
// rate they are in the intro.
void BM_StarPass(benchmark::State& State) {
  effects::TDemo demo;
  effects::TRandom random;
  double swirl = 0;
  effects::SetupStars(demo, random, swirl);
  render::TDIB dib;
  dib.SetSize(800, 600);
  dib.Fill(0x0F0F0F);
  for (auto _ : State) {
    effects::MoveStars(demo, random, swirl, dib);
    benchmark::DoNotOptimize(dib.Bits);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * effects::kStarCount);
}
BENCHMARK(BM_StarPass)->Unit(benchmark::kMicrosecond);

void BM_RasterBar(benchmark::State& State) {
  render::TDIB dib;
  dib.SetSize(800, 600);
  dib.Fill(0x0F0F0F);
  for (auto _ : State) {
    effects::DrawHRasterBar(dib.Bits, dib.Width, dib.Height, 1, 20, 0x646464, 0x020202);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RasterBar)->Unit(benchmark::kMicrosecond);

// A full line of glyphs: 32 x 33 solid images, the scroller placed so that
// 26 glyphs are on screen.
void BM_ScrollerStep(benchmark::State& State) {
  std::vector<uint32_t> pixels(32 * 50 * 33, 0xD4AF37);
  std::vector<uint8_t> opaque(pixels.size(), 1);
  render::TImageList font;
  font.Assign(32, 33, 50, 50, 32 * 50, 33, pixels, opaque);
  render::TBitmap back;
  back.SetWidth(800);
  back.SetHeight(600);
  effects::TScroller scroller;
  effects::SetupScroller(scroller);
  for (auto _ : State) {
    scroller.X = 2.5;  // after the step: 0, glyphs at 32 .. 800
    effects::StepScroller(scroller, back, font);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScrollerStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
