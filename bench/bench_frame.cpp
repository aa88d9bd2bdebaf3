// One whole frame tick (composition, without presenting), against the
// memory floor of this machine: one plain copy of the 1.92 MB frame. Also
// the frame buffer's clear against a plain std::fill of the same block.
// After the run it prints the tick's cost as a multiple of the floor and as
// a share of the 25 ms tick budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "MemoryHost.h"
#include "Unit1.h"

namespace {

using namespace kvvn;

void BM_MemoryFloorFrameCopy(benchmark::State& state) {
  std::vector<uint32_t> from(800 * 600, 0x0F0F0F), to(800 * 600);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 800 * 600 * 4);
}

// The intro's form on the memory host, set up once; null if that failed.
shell::TForm1* ReadyForm() {
  static shell::TMemoryHost host("bench_frame");
  static shell::TForm1 form(host);
  static const bool ready = [] {
    form.Create();
    return shell::DIB != nullptr;
  }();
  return ready ? &form : nullptr;
}

void BM_WholeTick(benchmark::State& state) {
  shell::TForm1* form = ReadyForm();
  if (form == nullptr) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    form->Timer1Timer();
    benchmark::ClobberMemory();
  }
}

// The same tick as the running intro sees it: in the 25 ms between ticks the
// rest of the machine pushes the frame's memory out of the caches, so each
// tick starts cold. A 64 MB sweep (larger than any cache here) runs between
// iterations, outside the timing.
void BM_WholeTickColdCache(benchmark::State& state) {
  shell::TForm1* form = ReadyForm();
  if (form == nullptr) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::vector<uint64_t> sweep(8 << 20);
  uint64_t pass = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++pass;
    for (uint64_t& word : sweep) word += pass;
    benchmark::DoNotOptimize(sweep.data());
    state.ResumeTiming();
    form->Timer1Timer();
    benchmark::ClobberMemory();
  }
}

void BM_ClearFill(benchmark::State& state) {
  render::TDIB dib;
  dib.SetSize(800, 600);
  for (auto _ : state) {
    dib.Fill(0x0F0F0F);
    benchmark::ClobberMemory();
  }
}

void BM_ClearStdFill(benchmark::State& state) {
  render::TDIB dib;
  dib.SetSize(800, 600);
  const auto count = static_cast<std::size_t>(dib.PixelCount);
  for (auto _ : state) {
    std::fill(dib.Bits, dib.Bits + count, 0x0F0F0Fu);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_MemoryFloorFrameCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeTickColdCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearStdFill)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's mean real time per iteration for the summary.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        Seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& s = reporter.Seconds;
  const auto floor = s.find("BM_MemoryFloorFrameCopy"), tick = s.find("BM_WholeTick");
  if (floor != s.end() && tick != s.end()) {
    std::printf("\nwhole tick %.1f us = %.2f x the memory floor (%.1f us per 1.92 MB copy), %.2f %% of the 25 ms budget\n",
                tick->second * 1e6, tick->second / floor->second, floor->second * 1e6,
                tick->second / 0.025 * 100);
  }
  const auto fill = s.find("BM_ClearFill"), stdFill = s.find("BM_ClearStdFill");
  if (fill != s.end() && stdFill != s.end()) {
    std::printf("clear: TDIB::Fill %.1f us, std::fill %.1f us (%.2fx)\n", fill->second * 1e6,
                stdFill->second * 1e6, stdFill->second / fill->second);
  }
  benchmark::Shutdown();
  return 0;
}
