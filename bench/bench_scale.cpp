// Sharp scaling of the intro's own frames, per tick, into the rectangle the
// frame gets on an 800 x 600, a 1920 x 1080 and a 3840 x 2160 screen: the
// way the CPU path runs it (only what changed since the last tick), and a
// full rescale of every pixel for comparison. Headless: the frames come
// from the same set-up and tick as the running intro.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "MemoryHost.h"
#include "Scale.h"
#include "Unit1.h"

namespace {

using namespace kvvn;

// 200 consecutive frames of the intro, from tick 1.
const std::vector<std::vector<uint32_t>>& Frames() {
  static const std::vector<std::vector<uint32_t>> frames = [] {
    static shell::TMemoryHost host("bench_scale");
    static shell::TForm1 form(host);
    form.Create();
    std::vector<std::vector<uint32_t>> all;
    for (int i = 0; i < 200 && shell::BackBuffer; ++i) {
      form.Timer1Timer();
      const uint32_t* p = shell::BackBuffer->Pixels();
      all.emplace_back(p, p + 800 * 600);
    }
    return all;
  }();
  return frames;
}

void BM_ScaleTick(benchmark::State& state) {
  const auto& frames = Frames();
  if (frames.empty()) {
    state.SkipWithError("set-up failed");
    return;
  }
  const int screenW = static_cast<int>(state.range(0)), screenH = static_cast<int>(state.range(1));
  const bool full = state.range(2) != 0;
  const display::TRect fit = display::FitRect(800, 600, screenW, screenH);
  std::vector<uint32_t> screen(static_cast<std::size_t>(screenW) * screenH, 0);
  display::TSharpScaler scaler;
  scaler.Prepare(800, 600, fit.Width, fit.Height);
  uint32_t* origin = screen.data() + static_cast<std::ptrdiff_t>(fit.Y) * screenW + fit.X;
  scaler.Scale(frames[0].data(), origin, screenW);
  std::size_t i = 1;
  double changed = 0;
  // Each tick's frame is copied (untimed) into one buffer first, as the
  // intro composes into the same buffer each tick.
  std::vector<uint32_t> frame(frames[0]);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(frames[i].begin(), frames[i].end(), frame.begin());
    state.ResumeTiming();
    if (full) scaler.Invalidate();
    scaler.Scale(frame.data(), origin, screenW);
    changed += static_cast<double>(scaler.ChangedRunPixels());
    i = i + 1 < frames.size() ? i + 1 : 1;
    benchmark::ClobberMemory();
  }
  state.counters["changed_px_per_tick"] = changed / static_cast<double>(state.iterations());
}

// Screen width, height, full rescale (1) or changes only (0).
BENCHMARK(BM_ScaleTick)
    ->ArgNames({"w", "h", "full"})
    ->Args({800, 600, 0})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({800, 600, 1})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
