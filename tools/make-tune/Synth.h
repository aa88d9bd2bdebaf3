// Waveform recipes for the tune's instruments: band-limited single-cycle
// oscillators for the pitched voices, a detuned saw stack for the pad, and
// one-shot drum hits. Everything is computed from formulas and a fixed-seed
// noise source, so the same bytes come out on every run.
#pragma once

#include <cstdint>
#include <vector>

namespace kvvn::tune {

// How an XM sample is tuned: the relative note and fine-tune that make the
// tracker note C-4 play the sample at `Rate` frames per second.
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

// Pitched single cycles (kCycleFrames frames). `Harmonics` caps the partials
// so high notes stay clean; partials are shaded with Lanczos sigma factors to
// tame the ringing at the edges.
std::vector<float> PulseCycle(double Duty, int Harmonics);
std::vector<float> SawCycle(int Harmonics);
// Partials of the bass: enough that its line still carries above 150 Hz.
inline constexpr int kBassHarmonics = 16;
// A growling bass cycle: kBassHarmonics saw partials, the odd ones stronger,
// under a resonant low-pass whose corner Brightness moves from the
// fundamental (0) to the 16th partial (1): the steps of the chorus's
// filter sweep.
std::vector<float> GrowlBassCycle(double Brightness);
// A pulse whose duty moves from LowDuty to HighDuty and back over Cycles
// cycles (a looped kCycleFrames * Cycles sample): pulse-width modulation
// whose rate follows the note's pitch.
std::vector<float> PulseWidthSweep(int Cycles, double LowDuty, double HighDuty, int Harmonics);
// A pad: three saws `Cycles - 1`, `Cycles`, `Cycles + 1` periods long over a
// loop of `Cycles * kCycleFrames` frames, so they beat slowly against each
// other and the loop joins without a seam. Partials roll off as 1/n^1.5.
std::vector<float> DetunedSawStack(int Cycles, int Harmonics);

// One-shot drums at Rate frames per second. The kick settles at 57 Hz with
// its 2nd and 3rd harmonics and a 3 kHz click; the snare is noise
// band-passed to 1.5-7 kHz over a 200 Hz shell.
std::vector<float> Kick(double Rate);
std::vector<float> Snare(double Rate);
std::vector<float> Tom(double Rate);
// Metallic noise: six square waves at inharmonic ratios plus white noise,
// high-passed, under an exponential decay of `DecaySeconds`.
std::vector<float> Cymbal(double Rate, double Seconds, double DecaySeconds, double HighPassHz);

// Scales to `Peak` of full scale and converts to 16-bit.
std::vector<std::int16_t> ToPcm16(const std::vector<float>& Wave, double Peak);

}  // namespace kvvn::tune
