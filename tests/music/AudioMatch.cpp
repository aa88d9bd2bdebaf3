// Compares a recording of the running intro (raw 16-bit little-endian
// stereo at 44,100 Hz, as parec writes it) with the offline render of the
// tune (TuneRender.h), from the first sound of each on. A dropout shows in
// a recording as digital silence where the tune goes on (the sound server
// plays silence while the intro is late, and may skip what arrived too
// late), so such runs are counted as gaps, skipped, and the tune found
// again up to kResyncFrames further on; every other sample must be the
// tune's own.
//
// usage: music_audio_match RECORDING [MIN_SECONDS]
// Prints one line of figures. Exit 0: at least MIN_SECONDS (default 2) of
// audible tune, with no sample that differs; 1 otherwise.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Resources.h"
#include "TuneRender.h"

namespace {

struct TFrame {
  int16_t Left = 0;
  int16_t Right = 0;
  bool Silent() const { return Left == 0 && Right == 0; }
  bool operator==(const TFrame&) const = default;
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
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: music_audio_match RECORDING [MIN_SECONDS]\n");
    return 2;
  }
  const double MinSeconds = argc == 3 ? std::atof(argv[2]) : 2.0;
  std::ifstream In(argv[1], std::ios::binary);
  const std::vector<char> Raw{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  std::vector<int16_t> Samples(Raw.size() / 2);
  std::copy(Raw.begin(), Raw.begin() + static_cast<std::ptrdiff_t>(Samples.size() * 2),
            reinterpret_cast<char*>(Samples.data()));
  const std::vector<TFrame> Played = Frames(Samples);
  const int64_t Ticks = static_cast<int64_t>(Played.size() / 1102 + 120);
  const std::vector<TFrame> Tune =
      Frames(kvvn::music::RenderTuneSamples(kvvn::shell::FindResource("TUNE", "MOD"), Ticks));

  std::size_t p = FirstSound(Played);
  std::size_t t = FirstSound(Tune);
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
