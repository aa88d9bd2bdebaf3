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
struct TSampleTuning {
  std::int8_t RelativeNote = 0;
  std::int8_t Finetune = 0;
  double Rate = 8363.0;  // the rate those two values really give
};
TSampleTuning TuneForRate(double WantedRate);

// Frames per cycle of the looped pitched waveforms.
inline constexpr int kCycleFrames = 128;
// The rate at which one kCycleFrames cycle sounds as middle C (261.63 Hz).
double PitchedRate();

// Pitched single cycles (kCycleFrames frames). `harmonics` caps the partials
// so high notes stay clean; partials are shaded with Lanczos sigma factors to
// tame the ringing at the edges.
std::vector<float> PulseCycle(double Duty, int Harmonics);
std::vector<float> SawCycle(int Harmonics);
// A rounded bass: fundamental, a soft second and third partial.
std::vector<float> RoundBassCycle();
// A pad: three saws `cycles - 1`, `cycles`, `cycles + 1` periods long over a
// loop of `cycles * kCycleFrames` frames, so they beat slowly against each
// other and the loop joins without a seam. Partials roll off as 1/n^1.5.
std::vector<float> DetunedSawStack(int Cycles, int Harmonics);

// One-shot drums at `rate` frames per second.
std::vector<float> Kick(double Rate);
std::vector<float> Snare(double Rate);
std::vector<float> Tom(double Rate);
// Metallic noise: six square waves at inharmonic ratios plus white noise,
// high-passed, under an exponential decay of `decaySeconds`.
std::vector<float> Cymbal(double Rate, double Seconds, double DecaySeconds, double HighPassHz);

// Scales to `peak` of full scale and converts to 16-bit.
std::vector<std::int16_t> ToPcm16(const std::vector<float>& Wave, double Peak);

}  // namespace kvvn::tune
