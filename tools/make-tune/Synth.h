// Waveform recipes for the tune's instruments: band-limited single-cycle
// oscillators for the pitched voices, a detuned saw stack for the pad, and
// one-shot drum hits. Everything is computed from formulas and a fixed-seed
// noise source, so the same bytes come out on every run.
#pragma once

#include <cstdint>
#include <vector>

namespace kvvn::tune {

// How an XM sample is tuned: the relative note and fine-tune that make the
// tracker note C-4 play the sample at `rate` frames per second.
struct SampleTuning {
  std::int8_t relativeNote = 0;
  std::int8_t finetune = 0;
  double rate = 8363.0;  // the rate those two values really give
};
SampleTuning TuneForRate(double wantedRate);

// Frames per cycle of the looped pitched waveforms.
inline constexpr int kCycleFrames = 128;
// The rate at which one kCycleFrames cycle sounds as middle C (261.63 Hz).
double PitchedRate();

// Pitched single cycles (kCycleFrames frames). `harmonics` caps the partials
// so high notes stay clean; partials are shaded with Lanczos sigma factors to
// tame the ringing at the edges.
std::vector<float> PulseCycle(double duty, int harmonics);
std::vector<float> SawCycle(int harmonics);
// A rounded bass: fundamental, a soft second and third partial.
std::vector<float> RoundBassCycle();
// A pad: three saws `cycles - 1`, `cycles`, `cycles + 1` periods long over a
// loop of `cycles * kCycleFrames` frames, so they beat slowly against each
// other and the loop joins without a seam. Partials roll off as 1/n^1.5.
std::vector<float> DetunedSawStack(int cycles, int harmonics);

// One-shot drums at `rate` frames per second.
std::vector<float> Kick(double rate);
std::vector<float> Snare(double rate);
std::vector<float> Tom(double rate);
// Metallic noise: six square waves at inharmonic ratios plus white noise,
// high-passed, under an exponential decay of `decaySeconds`.
std::vector<float> Cymbal(double rate, double seconds, double decaySeconds, double highPassHz);

// Scales to `peak` of full scale and converts to 16-bit.
std::vector<std::int16_t> ToPcm16(const std::vector<float>& wave, double peak);

}  // namespace kvvn::tune
