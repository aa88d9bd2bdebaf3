// Sharp scaling of the intro's own frames, per tick, into the rectangle the
// frame gets on an 800 x 600, a 1920 x 1080 and a 3840 x 2160 screen: the
// way the CPU path runs it (only what changed since the last tick, as the
// frame names it), by comparing frames, and a full rescale of every pixel. Headless: the frames come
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

// 200 consecutive frames of the intro, from tick 1, each with the changes
// the frame named for it.
struct TTick {
  std::vector<uint32_t> Pixels;
  std::vector<int32_t> Named;
  pixels::TFrameChanges Changes;
};

const std::vector<TTick>& Frames() {
  static const std::vector<TTick> frames = [] {
    static shell::TMemoryHost host("bench_scale");
    static shell::TForm1 form(host);
    form.Create();
    std::vector<TTick> all;
    for (int i = 0; i < 200 && shell::BackBuffer; ++i) {
      form.Timer1Timer();
      const uint32_t* p = shell::BackBuffer->Pixels();
      TTick tick;
      tick.Pixels.assign(p, p + 800 * 600);
      const pixels::TFrameChanges& named = host.LastChanges;
      for (std::size_t list = 0; list < named.Pixels.size(); ++list) {
        if (named.Pixels[list] != nullptr) {
          tick.Named.insert(tick.Named.end(), named.Pixels[list], named.Pixels[list] + named.Counts[list]);
        }
      }
      tick.Changes.All = named.All;
      tick.Changes.Rows = named.Rows;
      all.push_back(std::move(tick));
    }
    for (TTick& tick : all) {  // the vectors no longer move
      tick.Changes.Pixels = {tick.Named.data(), nullptr};
      tick.Changes.Counts = {static_cast<int32_t>(tick.Named.size()), 0};
    }
    return all;
  }();
  return frames;
}

// How a tick finds what to rewrite.
enum TMode { kCompare = 0, kNamed = 1, kEverything = 2, kNamedColdCache = 3 };

void BM_ScaleTick(benchmark::State& state) {
  const auto& frames = Frames();
  if (frames.empty()) {
    state.SkipWithError("set-up failed");
    return;
  }
  const int screenW = static_cast<int>(state.range(0)), screenH = static_cast<int>(state.range(1));
  const auto mode = static_cast<TMode>(state.range(2));
  const display::TRect fit = display::FitRect(800, 600, screenW, screenH);
  std::vector<uint32_t> screen(static_cast<std::size_t>(screenW) * screenH, 0);
  display::TSharpScaler scaler;
  scaler.Prepare(800, 600, fit.Width, fit.Height);
  uint32_t* origin = screen.data() + static_cast<std::ptrdiff_t>(fit.Y) * screenW + fit.X;
  std::size_t i = 1;
  double changed = 0;
  // Each tick's frame is copied (untimed) into one buffer first, as the
  // intro composes into the same buffer each tick.
  std::vector<uint32_t> frame(frames[0].Pixels);
  // For the cold mode: 64 MB written between ticks, as the running intro's
  // caches are between its ticks (the X server reads the screen, other
  // programs run).
  std::vector<uint64_t> sweep(mode == kNamedColdCache ? 8 << 20 : 0);
  uint64_t pass = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++pass;
    for (uint64_t& word : sweep) word += pass;
    benchmark::DoNotOptimize(sweep.data());
    if (i == 1) {
      // The sequence starts over: frame 1's changes are against frame 0,
      // so frame 0 is put back first, untimed.
      scaler.Invalidate();
      scaler.Scale(frames[0].Pixels.data(), origin, screenW);
    }
    std::copy(frames[i].Pixels.begin(), frames[i].Pixels.end(), frame.begin());
    state.ResumeTiming();
    if (mode == kEverything) scaler.Invalidate();
    scaler.Scale(frame.data(), origin, screenW, mode == kNamed || mode == kNamedColdCache ? &frames[i].Changes : nullptr);
    changed += static_cast<double>(scaler.ChangedRunPixels());
    i = i + 1 < frames.size() ? i + 1 : 1;
    benchmark::ClobberMemory();
  }
  state.counters["changed_px_per_tick"] = changed / static_cast<double>(state.iterations());
}

// Screen width, height, and how a tick finds what to rewrite: by comparing
// with the last frame (0), from the frame's named changes as the intro does
// (1), or not at all, rescaling everything as after an expose (2); and as
// the intro does with the caches cold, as they are between its ticks (3).
BENCHMARK(BM_ScaleTick)
    ->ArgNames({"w", "h", "mode"})
    ->Args({800, 600, kCompare})
    ->Args({1920, 1080, kCompare})
    ->Args({3840, 2160, kCompare})
    ->Args({1920, 1080, kNamed})
    ->Args({3840, 2160, kNamed})
    ->Args({1920, 1080, kEverything})
    ->Args({3840, 2160, kEverything})
    ->Args({1920, 1080, kNamedColdCache})
    ->Args({3840, 2160, kNamedColdCache})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
