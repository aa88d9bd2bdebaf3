// Cost of putting one 800 x 600 frame on a window, for each way SDL offers:
// the window surface (X shared memory on X11) and the 2D renderers with a
// streaming texture. Then the intro's own presenter (platform/Presenter.h)
// per tick, on the intro's own consecutive frames, in windows the size of an
// 800 x 600, a 1920 x 1080 and a 3840 x 2160 screen, on the CPU path and the
// GPU path. Needs a display ($DISPLAY). Reports wall time per frame and the
// share of a core that the process spends per frame (CPU time / 25 ms tick).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "MemoryHost.h"
#include "Unit1.h"
#include "platform/Presenter.h"

namespace {

constexpr int kW = 800, kH = 600;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::vector<uint32_t> MakeFrame() {
  std::vector<uint32_t> frame(static_cast<std::size_t>(kW) * kH);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFFu;
  return frame;
}

void ReportCpu(benchmark::State& state, double cpu) {
  const double perFrame = cpu / static_cast<double>(state.iterations());
  state.counters["cpu_ms_per_frame"] = perFrame * 1e3;
  state.counters["core_share_at_40fps_pct"] = perFrame / 0.025 * 100.0;
}

void BM_WindowSurface(benchmark::State& state) {
  SDL_Window* w = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_BORDERLESS);
  if (w == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<uint32_t> frame = MakeFrame();
  SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), kW, kH, 32, kW * 4,
                                                         SDL_PIXELFORMAT_RGB888);
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) {
    SDL_Surface* target = SDL_GetWindowSurface(w);
    SDL_BlitSurface(view, nullptr, target, nullptr);
    SDL_UpdateWindowSurface(w);
  }
  ReportCpu(state, ProcessCpuSeconds() - cpu0);
  SDL_FreeSurface(view);
  SDL_DestroyWindow(w);
}

void BM_Renderer(benchmark::State& state, const char* driver) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
  SDL_Window* w = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_BORDERLESS);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
  SDL_RendererInfo info{};
  if (r == nullptr || SDL_GetRendererInfo(r, &info) != 0 || SDL_strcmp(info.name, driver) != 0) {
    state.SkipWithError("renderer not available");
    if (r) SDL_DestroyRenderer(r);
    if (w) SDL_DestroyWindow(w);
    return;
  }
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kW, kH);
  std::vector<uint32_t> frame = MakeFrame();
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) {
    SDL_UpdateTexture(t, nullptr, frame.data(), kW * 4);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderPresent(r);
  }
  ReportCpu(state, ProcessCpuSeconds() - cpu0);
  SDL_DestroyTexture(t);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
}

// 200 consecutive frames of the intro, from tick 1.
const std::vector<std::vector<uint32_t>>& IntroFrames() {
  static const std::vector<std::vector<uint32_t>> frames = [] {
    static kvvn::shell::TMemoryHost host("bench_present");
    static kvvn::shell::TForm1 form(host);
    form.Create();
    std::vector<std::vector<uint32_t>> all;
    for (int i = 0; i < 200 && kvvn::shell::BackBuffer; ++i) {
      form.Timer1Timer();
      const uint32_t* p = kvvn::shell::BackBuffer->Pixels();
      all.emplace_back(p, p + kW * kH);
    }
    return all;
  }();
  return frames;
}

// A hidden, borderless W x H window for the presenter, with the presenting
// path forced (Path: "cpu" or "gpu"); null, and the benchmark skipped, when
// it or the intro's frames cannot be made.
SDL_Window* PresenterWindow(benchmark::State& State, int W, int H, const char* Path) {
  setenv("KVVN_PRESENT", Path, 1);
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, W, H, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  if (window == nullptr || IntroFrames().empty()) {
    State.SkipWithError(window ? "set-up failed" : SDL_GetError());
    if (window) SDL_DestroyWindow(window);
    return nullptr;
  }
  return window;
}

// One tick of the presenter: the frame composed into one buffer (untimed),
// then presented. Arguments: window width, height, GPU path (1) or CPU (0).
void BM_PresentTick(benchmark::State& state) {
  const auto& frames = IntroFrames();
  SDL_Window* window = PresenterWindow(state, static_cast<int>(state.range(0)),
                                       static_cast<int>(state.range(1)), state.range(2) != 0 ? "gpu" : "cpu");
  if (window == nullptr) return;
  {
    kvvn::platform::TPresenter presenter;
    presenter.Open(window);
    SDL_ShowWindow(window);
    std::vector<uint32_t> frame(frames[0]);
    presenter.Present(frame.data(), kW, kH);
    std::size_t i = 1;
    double cpu = 0;
    for (auto _ : state) {
      state.PauseTiming();
      std::copy(frames[i].begin(), frames[i].end(), frame.begin());
      i = i + 1 < frames.size() ? i + 1 : 1;
      const double cpu0 = ProcessCpuSeconds();
      state.ResumeTiming();
      presenter.Present(frame.data(), kW, kH);
      cpu += ProcessCpuSeconds() - cpu0;
    }
    ReportCpu(state, cpu);
  }
  SDL_DestroyWindow(window);
}

// The same at 1:1 with the frame composed in the window's own pixels
// (TPresenter::FrameTarget), as the intro does: presenting only sends them.
void BM_PresentTickInPlace(benchmark::State& state) {
  const auto& frames = IntroFrames();
  SDL_Window* window = PresenterWindow(state, kW, kH, "cpu");
  if (window == nullptr) return;
  {
    kvvn::platform::TPresenter presenter;
    presenter.Open(window);
    SDL_ShowWindow(window);
    std::size_t i = 0;
    double cpu = 0;
    for (auto _ : state) {
      state.PauseTiming();
      bool disturbed = false;
      uint32_t* target = presenter.FrameTarget(kW, kH, disturbed);
      if (target == nullptr) {
        state.SkipWithError("no 1:1 window surface");
        break;
      }
      std::copy(frames[i].begin(), frames[i].end(), target);
      i = (i + 1) % frames.size();
      const double cpu0 = ProcessCpuSeconds();
      state.ResumeTiming();
      presenter.Present(target, kW, kH);
      cpu += ProcessCpuSeconds() - cpu0;
    }
    ReportCpu(state, cpu);
  }
  SDL_DestroyWindow(window);
}

BENCHMARK(BM_PresentTickInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentTick)
    ->ArgNames({"w", "h", "gpu"})
    ->Args({800, 600, 0})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({800, 600, 1})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WindowSurface)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Renderer, software, "software")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Renderer, opengl, "opengl")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Renderer, opengles2, "opengles2")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as the intro
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bench_present: no display: %s\n", SDL_GetError());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SDL_Quit();
  return 0;
}
