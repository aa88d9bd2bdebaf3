// Compares a recording of the running intro (raw 16-bit little-endian
// stereo at 44,100 Hz, as parec writes it) with the offline render of the
// tune (TuneRender.h), from the first sound of each on. A dropout shows in
// a recording as digital silence where the tune goes on (the sound server
// plays silence while the intro is late, and may skip what arrived too
// late), so such runs are counted as gaps, skipped, and the tune found
// again up to kResyncFrames further on; every other sample must be the
// tune's own.
//
// A server that resamples on the way (PipeWire runs its graph at 48 kHz)
// cannot give the samples back exactly. With TOLERANCE > 0 (how loud a
// sample must be to count as sound) the recording is compared by normalised
// cross-correlation instead: the best of the lags within kMaxLagFrames of
// the first sounds must correlate above kMinCorrelation over MIN_SECONDS.
//
// usage: music_audio_match RECORDING [MIN_SECONDS [TOLERANCE]]
// Prints one line of figures. Exit 0: at least MIN_SECONDS (default 2) of
// audible tune, with no sample that differs; 1 otherwise.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Resources.h"
#include "TuneRender.h"

namespace {

int Tolerance = 0;

struct TFrame {
  int16_t Left = 0;
  int16_t Right = 0;
  bool Silent() const { return std::abs(int{Left}) <= Tolerance && std::abs(int{Right}) <= Tolerance; }
  bool operator==(const TFrame& O) const {
    return std::abs(int{Left} - O.Left) <= Tolerance && std::abs(int{Right} - O.Right) <= Tolerance;
  }
};

std::vector<TFrame> Frames(const std::vector<int16_t>& Samples) {
  std::vector<TFrame> Out(Samples.size() / 2);
  for (std::size_t i = 0; i < Out.size(); ++i) Out[i] = {Samples[2 * i], Samples[2 * i + 1]};
  return Out;
}

constexpr std::size_t kResyncFrames = 2 * 44100;
constexpr std::size_t kResyncMatchFrames = 64;

// Where the kResyncMatchFrames frames of Played from P appear in Tune, from
// T up to kResyncFrames on; T when nowhere.
std::size_t Resync(const std::vector<TFrame>& Played, std::size_t P, const std::vector<TFrame>& Tune, std::size_t T) {
  if (P + kResyncMatchFrames > Played.size()) return T;
  for (std::size_t k = T; k < std::min(Tune.size() - kResyncMatchFrames, T + kResyncFrames); ++k) {
    if (std::equal(Played.begin() + static_cast<std::ptrdiff_t>(P),
                   Played.begin() + static_cast<std::ptrdiff_t>(P + kResyncMatchFrames),
                   Tune.begin() + static_cast<std::ptrdiff_t>(k)))
      return k;
  }
  return T;
}

std::size_t FirstSound(const std::vector<TFrame>& F) {
  std::size_t i = 0;
  while (i < F.size() && F[i].Silent()) ++i;
  return i;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: music_audio_match RECORDING [MIN_SECONDS [TOLERANCE]]\n");
    return 2;
  }
  const double MinSeconds = argc >= 3 ? std::atof(argv[2]) : 2.0;
  Tolerance = argc == 4 ? std::atoi(argv[3]) : 0;
  std::ifstream In(argv[1], std::ios::binary);
  const std::vector<char> Raw{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  std::vector<int16_t> Samples(Raw.size() / 2);
  std::copy(Raw.begin(), Raw.begin() + static_cast<std::ptrdiff_t>(Samples.size() * 2),
            reinterpret_cast<char*>(Samples.data()));
  const std::vector<TFrame> Played = Frames(Samples);
  const int64_t Ticks = static_cast<int64_t>(Played.size() / 1102 + 120);
  const std::vector<TFrame> Tune =
      Frames(kvvn::music::RenderTuneSamples(kvvn::resources::FindResource("TUNE", "MOD"), Ticks));

  std::size_t p = FirstSound(Played);
  std::size_t t = FirstSound(Tune);
  if (Tolerance > 0) {
    constexpr int kMaxLagFrames = 64;
    constexpr double kMinCorrelation = 0.98;
    const std::size_t n = static_cast<std::size_t>(MinSeconds * kvvn::music::kTuneRate);
    if (p + n > Played.size() || t + n + kMaxLagFrames > Tune.size()) {
      std::printf("too little sound recorded to compare %.2f s\n", MinSeconds);
      return 1;
    }
    double best = -1.0;
    int bestLag = 0;
    for (int lag = -std::min<int>(kMaxLagFrames, static_cast<int>(t)); lag <= kMaxLagFrames; ++lag) {
      double xy = 0, xx = 0, yy = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const TFrame& a = Played[p + i];
        const TFrame& b = Tune[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(t + i) + lag)];
        const double al = a.Left, ar = a.Right, bl = b.Left, br = b.Right;
        xy += al * bl + ar * br;
        xx += al * al + ar * ar;
        yy += bl * bl + br * br;
      }
      const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
      if (c > best) best = c, bestLag = lag;
    }
    std::printf("correlation %.4f with the tune over %.2f s (lag %d frames)\n", best, MinSeconds, bestLag);
    return best > kMinCorrelation ? 0 : 1;
  }
  std::size_t compared = 0, differing = 0, gaps = 0, longestGap = 0;
  int loudest = 0;
  while (p < Played.size() && t < Tune.size()) {
    if (Played[p] == Tune[t]) {
      loudest = std::max({loudest, std::abs(int{Played[p].Left}), std::abs(int{Played[p].Right})});
      ++p, ++t, ++compared;
      continue;
    }
    if (Played[p].Silent()) {
      const std::size_t start = p;
      while (p < Played.size() && Played[p].Silent()) ++p;
      if (p == Played.size()) break;  // the recording ends in silence: the intro has gone
      ++gaps;
      longestGap = std::max(longestGap, p - start);
      t = Resync(Played, p, Tune, t);
      continue;
    }
    if (++differing <= 3) {
      std::printf("frame %zu of the tune: played %d/%d, expected %d/%d\n", t, Played[p].Left, Played[p].Right,
                  Tune[t].Left, Tune[t].Right);
    }
    ++p, ++t, ++compared;
  }
  const double Seconds = static_cast<double>(compared) / kvvn::music::kTuneRate;
  std::printf("compared %.2f s of the tune: %zu frames differ, %d peak, %zu gaps (longest %.1f ms)\n", Seconds,
              differing, loudest, gaps, 1000.0 * static_cast<double>(longestGap) / kvvn::music::kTuneRate);
  return Seconds >= MinSeconds && differing == 0 && loudest > 1000 ? 0 : 1;
}
