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
// cross-correlation instead, block by block, each at its own lag, so that a
// dropout under load costs the blocks around it and not the whole match:
// at least MIN_SECONDS of blocks, and most audible blocks, must correlate
// above kMinCorrelation.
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
    // Block by block: each audible block of the recording must correlate
    // above kMinCorrelation with the tune at its own lag. A dropout shifts
    // the lag (silence played, or late samples skipped), so a block that no
    // longer fits near the last lag is looked for within kWideLagFrames; the
    // blocks that straddle a dropout are counted, not trusted.
    constexpr std::size_t kBlockFrames = 2048;
    constexpr int kNearLagFrames = 64;
    constexpr int kWideLagFrames = 8820;
    constexpr double kMinCorrelation = 0.98;
    constexpr double kMinMatchedShare = 0.8;
    auto correlation = [&](std::size_t P, std::ptrdiff_t T) {
      if (T < 0 || static_cast<std::size_t>(T) + kBlockFrames > Tune.size()) return -1.0;
      double xy = 0, xx = 0, yy = 0;
      for (std::size_t i = 0; i < kBlockFrames; ++i) {
        const TFrame& a = Played[P + i];
        const TFrame& b = Tune[static_cast<std::size_t>(T) + i];
        const double al = a.Left, ar = a.Right, bl = b.Left, br = b.Right;
        xy += al * bl + ar * br;
        xx += al * al + ar * ar;
        yy += bl * bl + br * br;
      }
      return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    auto bestAround = [&](std::size_t P, std::ptrdiff_t Offset, int Reach, std::ptrdiff_t& BestOffset) {
      double best = -1.0;
      for (std::ptrdiff_t lag = -Reach; lag <= Reach; ++lag) {
        const double c = correlation(P, static_cast<std::ptrdiff_t>(P) + Offset + lag);
        if (c > best) best = c, BestOffset = Offset + lag;
      }
      return best;
    };
    auto audible = [&](std::size_t P) {
      return std::count_if(Played.begin() + static_cast<std::ptrdiff_t>(P),
                           Played.begin() + static_cast<std::ptrdiff_t>(P + kBlockFrames),
                           [](const TFrame& F) { return !F.Silent(); }) > static_cast<std::ptrdiff_t>(kBlockFrames / 2);
    };
    std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(t) - static_cast<std::ptrdiff_t>(p);
    std::size_t matched = 0, loud = 0, shifts = 0;
    double worst = 1.0;
    for (std::size_t b = p; b + kBlockFrames <= Played.size(); b += kBlockFrames) {
      if (!audible(b)) continue;
      ++loud;
      std::ptrdiff_t found = offset;
      double c = bestAround(b, offset, kNearLagFrames, found);
      if (c <= kMinCorrelation) {
        std::ptrdiff_t wide = offset;
        const double w = bestAround(b, offset, kWideLagFrames, wide);
        if (w > c) c = w, found = wide;
      }
      if (c > kMinCorrelation) {
        if (found != offset && matched > 0) ++shifts;
        offset = found;
        ++matched;
      }
      worst = std::min(worst, c);
    }
    const double seconds = static_cast<double>(matched * kBlockFrames) / kvvn::music::kTuneRate;
    const double share = loud > 0 ? static_cast<double>(matched) / static_cast<double>(loud) : 0.0;
    std::printf("%.2f s of the tune matched, correlation above %.2f in %zu of %zu audible blocks "
                "(worst %.4f, %zu lag shifts)\n", seconds, kMinCorrelation, matched, loud, worst, shifts);
    return seconds >= MinSeconds && share >= kMinMatchedShare ? 0 : 1;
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
