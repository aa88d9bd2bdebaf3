// The effects' per-tick cost: the star pass over 5,001 stars into a full
// 800 x 600 frame buffer, the raster bar, and the scroller step. The tick's
// budget is 25 ms; the whole tick is measured by bench_frame. Each effect
// writes into the render object the tick hands it (the frame buffer, the
// back buffer, the glyph list), through the frame module's views, so memory
// layout and alignment are the tick's own.
#include <benchmark/benchmark.h>

#include <vector>

#include "Demo.h"
#include "Frame.h"
#include "Pixels.h"
#include "RasterBar.h"
#include "Random.h"
#include "Scroller.h"
#include "Starfield.h"

namespace {

using namespace kvvn;

// The 800 x 600 frame buffer, cleared to the background.
struct TFrameBuffer {
  TFrameBuffer() {
    DIB.SetSize(800, 600);
    DIB.Fill(0x0F0F0F);
  }
  render::TDIB DIB;
};

// The star pass as the tick runs it, from set-up onward: the state carries
// over from one iteration to the next, so stars are born and reborn at the
// rate they are in the intro.
void BM_StarPass(benchmark::State& State) {
  effects::TDemo demo;
  effects::TRandom random;
  double swirl = 0;
  effects::SetupStars(demo, random, swirl);
  TFrameBuffer frameBuffer;
  const pixels::TPixels target = frame::PixelsOf(frameBuffer.DIB);
  for (auto _ : State) {
    effects::MoveStars(demo, random, swirl, target);
    benchmark::DoNotOptimize(target.Pixels);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * effects::kStarCount);
}
BENCHMARK(BM_StarPass)->Unit(benchmark::kMicrosecond);

void BM_RasterBar(benchmark::State& State) {
  TFrameBuffer frameBuffer;
  const pixels::TPixels target = frame::PixelsOf(frameBuffer.DIB);
  for (auto _ : State) {
    effects::DrawHRasterBar(target, 1, 20, 0x646464, 0x020202);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RasterBar)->Unit(benchmark::kMicrosecond);

// A full line of glyphs: 32 x 33 solid images, the scroller placed so that
// 26 glyphs are on screen.
void BM_ScrollerStep(benchmark::State& State) {
  const std::vector<uint32_t> strip(32 * 50 * 33, 0xD4AF37);
  const std::vector<uint8_t> opaque(strip.size(), 1);
  render::TImageList list;
  list.Assign(32, 33, 50, 50, 32 * 50, 33, strip, opaque);
  render::TBitmap back;
  back.SetWidth(800);
  back.SetHeight(600);
  const effects::TGlyphAtlas font = frame::GlyphAtlasOf(list);
  const pixels::TPixels target = frame::PixelsOf(back);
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
