#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvvn::tune {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kMiddleC = 261.6255653005986;
constexpr double kC4Rate = 8363.0;
constexpr double kKickClickHz = 3000.0;  // XM: note C-4, relative note 0, fine-tune 0
constexpr double kKickSettleHz = 57.0;

// Fixed-seed linear congruential noise in [-1, 1).
class TNoise {
 public:
  explicit TNoise(std::uint32_t Seed) : State(Seed) {}
  double Next() {
    State = State * 1664525u + 1013904223u;
    return static_cast<double>(State >> 8) / 8388608.0 - 1.0;
  }

 private:
  std::uint32_t State;
};

// One-pole high-pass filter.
class THighPass {
 public:
  THighPass(double CutoffHz, double Rate) : Coefficient(Rate / (Rate + kTwoPi * CutoffHz)) {}
  double Step(double X) {
    LastOut = Coefficient * (LastOut + X - LastIn);
    LastIn = X;
    return LastOut;
  }

 private:
  double Coefficient;
  double LastIn = 0.0;
  double LastOut = 0.0;
};

// One-pole low-pass filter.
class TLowPass {
 public:
  TLowPass(double CutoffHz, double Rate) : Coefficient(1.0 - std::exp(-kTwoPi * CutoffHz / Rate)) {}
  double Step(double X) {
    Last += Coefficient * (X - Last);
    return Last;
  }

 private:
  double Coefficient;
  double Last = 0.0;
};

double Sigma(int N, int Harmonics) {
  const double x = kPi * N / (Harmonics + 1);
  return std::sin(x) / x;
}

std::size_t Frames(double Rate, double Seconds) {
  return static_cast<std::size_t>(std::lround(Rate * Seconds));
}

// A short linear fade at the end of a one-shot, so it never stops on a step.
void FadeTail(std::vector<float>& W, std::size_t Frames) {
  Frames = std::min(Frames, W.size());
  for (std::size_t i = 0; i < Frames; ++i) {
    W[W.size() - 1 - i] *= static_cast<float>(static_cast<double>(i) / static_cast<double>(Frames));
  }
}

}  // namespace

TSampleTuning TuneForRate(double WantedRate) {
  const double semitones = 12.0 * std::log2(WantedRate / kC4Rate);
  const double note = std::round(semitones);
  const double fine = std::round((semitones - note) * 128.0);
  TSampleTuning t;
  t.RelativeNote = static_cast<std::int8_t>(note);
  t.Finetune = static_cast<std::int8_t>(fine);
  t.Rate = kC4Rate * std::exp2((note + fine / 128.0) / 12.0);
  return t;
}

double PitchedRate() { return kMiddleC * kCycleFrames; }

std::vector<float> PulseCycle(double Duty, int Harmonics) {
  std::vector<float> w(kCycleFrames);
  for (int i = 0; i < kCycleFrames; ++i) {
    const double t = static_cast<double>(i) / kCycleFrames;
    double v = 0.0;
    for (int n = 1; n <= Harmonics; ++n) {
      v += Sigma(n, Harmonics) * (2.0 / (n * kPi)) * std::sin(kPi * n * Duty) *
           std::cos(kTwoPi * n * (t - Duty / 2.0));
    }
    w[static_cast<std::size_t>(i)] = static_cast<float>(v);
  }
  return w;
}

std::vector<float> SawCycle(int Harmonics) {
  std::vector<float> w(kCycleFrames);
  for (int i = 0; i < kCycleFrames; ++i) {
    const double t = static_cast<double>(i) / kCycleFrames;
    double v = 0.0;
    for (int n = 1; n <= Harmonics; ++n) v += Sigma(n, Harmonics) * std::sin(kTwoPi * n * t) / n;
    w[static_cast<std::size_t>(i)] = static_cast<float>(v);
  }
  return w;
}

std::vector<float> PulseWidthSweep(int Cycles, double LowDuty, double HighDuty, int Harmonics) {
  std::vector<float> w;
  w.reserve(static_cast<std::size_t>(Cycles) * kCycleFrames);
  for (int c = 0; c < Cycles; ++c) {
    // Raised cosine over the loop: the duty is at LowDuty where the loop joins.
    const double sweep = 0.5 - 0.5 * std::cos(kTwoPi * c / Cycles);
    const std::vector<float> cycle = PulseCycle(LowDuty + (HighDuty - LowDuty) * sweep, Harmonics);
    w.insert(w.end(), cycle.begin(), cycle.end());
  }
  return w;
}

std::vector<float> GrowlBassCycle(double Brightness) {
  std::vector<float> w(kCycleFrames);
  // The filter: a steep resonant low-pass over the partials, its corner
  // moving from the fundamental (Brightness 0: nearly a sine) to the 16th
  // partial (Brightness 1).
  const double corner = 1.0 + 15.0 * Brightness;
  for (int i = 0; i < kCycleFrames; ++i) {
    const double p = kTwoPi * i / kCycleFrames;
    double v = 0.0;
    for (int n = 1; n <= kBassHarmonics; ++n) {
      // Saw partials with the odd ones lifted (half-way to a square), and a
      // gentle bump around the 4th-6th partial where small speakers start.
      const double odd = n % 2 == 1 ? 1.0 : 0.55;
      const double bump = 1.0 + 0.6 * std::exp(-(n - 5.0) * (n - 5.0) / 4.0);
      const double ratio = n / corner;
      const double filter = 1.0 / std::sqrt(1.0 + std::pow(ratio, 8.0)) *
                            (1.0 + 0.8 * std::exp(-(ratio - 1.0) * (ratio - 1.0) / 0.05));
      v += Sigma(n, kBassHarmonics) * odd * bump * filter * std::sin(n * p) / n;
    }
    w[static_cast<std::size_t>(i)] = static_cast<float>(v);
  }
  return w;
}

std::vector<float> DetunedSawStack(int Cycles, int Harmonics) {
  const int frames = Cycles * kCycleFrames;
  std::vector<float> w(static_cast<std::size_t>(frames));
  const int detune[3] = {Cycles - 1, Cycles, Cycles + 1};
  const double phase[3] = {0.0, 2.1, 4.2};
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / frames;
    double v = 0.0;
    for (int k = 0; k < 3; ++k) {
      for (int n = 1; n <= Harmonics; ++n) {
        v += Sigma(n, Harmonics) * std::sin(kTwoPi * n * detune[k] * t + phase[k] * n) / std::pow(n, 1.5);
      }
    }
    w[static_cast<std::size_t>(i)] = static_cast<float>(v);
  }
  return w;
}

std::vector<float> Kick(double Rate) {
  std::vector<float> w(Frames(Rate, 0.30));
  TNoise noise(0x4B49434Bu);
  THighPass hiss(2000.0, Rate);
  double phase = 0.0;
  double clickPhase = 0.0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double t = static_cast<double>(i) / Rate;
    // Pitch drop from 177 Hz, settling at kKickSettleHz: the thump.
    const double freq = kKickSettleHz + 120.0 * std::exp(-t / 0.025);
    phase += kTwoPi * freq / Rate;
    clickPhase += kTwoPi * kKickClickHz / Rate;
    // The body has died away by about 0.15 s; its second and third
    // harmonics carry it on speakers that cannot reach 57 Hz.
    const double body = (std::sin(phase) + 0.30 * std::sin(2.0 * phase) + 0.12 * std::sin(3.0 * phase)) * std::exp(-t / 0.06);
    // The beater: a 3 kHz ping and a burst of high-passed noise, a few ms long.
    const double click = 0.45 * std::sin(clickPhase) * std::exp(-t / 0.004) +
                         0.35 * hiss.Step(noise.Next()) * std::exp(-t / 0.003);
    w[i] = static_cast<float>(std::tanh(2.2 * (body + click)));  // saturation for punch and overtones
  }
  FadeTail(w, Frames(Rate, 0.02));
  return w;
}

std::vector<float> Snare(double Rate) {
  std::vector<float> w(Frames(Rate, 0.32));
  TNoise noise(0x534E4152u);
  // The wires: noise band-passed to about 1.5-7 kHz (two poles below,
  // three above).
  THighPass hp1(1500.0, Rate), hp2(1500.0, Rate);
  TLowPass lp1(6500.0, Rate), lp2(6500.0, Rate), lp3(6500.0, Rate);
  double phase = 0.0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double t = static_cast<double>(i) / Rate;
    // The shell: 240 Hz falling to 200 Hz within a few milliseconds.
    phase += kTwoPi * (200.0 + 40.0 * std::exp(-t / 0.008)) / Rate;
    const double body = std::sin(phase) * std::exp(-t / 0.05);
    const double wires = lp3.Step(lp2.Step(lp1.Step(hp2.Step(hp1.Step(noise.Next()))))) * std::exp(-t / 0.10);
    w[i] = static_cast<float>(0.6 * body + 2.6 * wires);
  }
  FadeTail(w, Frames(Rate, 0.02));
  return w;
}

std::vector<float> Tom(double Rate) {
  std::vector<float> w(Frames(Rate, 0.45));
  double phase = 0.0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double t = static_cast<double>(i) / Rate;
    phase += kTwoPi * (130.0 + 60.0 * std::exp(-t / 0.04)) / Rate;
    w[i] = static_cast<float>(std::sin(phase) * std::exp(-t / 0.18));
  }
  FadeTail(w, Frames(Rate, 0.02));
  return w;
}

std::vector<float> Cymbal(double Rate, double Seconds, double DecaySeconds, double HighPassHz) {
  // Square-wave partials at inharmonic ratios give the metallic shimmer.
  const double partials[6] = {317.0, 448.5, 541.0, 733.0, 805.5, 1174.0};
  std::vector<float> w(Frames(Rate, Seconds));
  TNoise noise(0x43594D42u);
  THighPass hp1(HighPassHz, Rate);
  THighPass hp2(HighPassHz, Rate);
  double phases[6] = {};
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double t = static_cast<double>(i) / Rate;
    double metal = 0.0;
    for (int k = 0; k < 6; ++k) {
      phases[k] += partials[k] / Rate;
      phases[k] -= std::floor(phases[k]);
      metal += phases[k] < 0.5 ? 1.0 : -1.0;
    }
    const double raw = metal / 6.0 * 0.6 + noise.Next() * 0.8;
    const double attack = std::min(1.0, t / 0.0015);
    w[i] = static_cast<float>(hp2.Step(hp1.Step(raw)) * attack * std::exp(-t / DecaySeconds));
  }
  FadeTail(w, Frames(Rate, 0.02));
  return w;
}

std::vector<std::int16_t> ToPcm16(const std::vector<float>& Wave, double Peak) {
  float top = 0.0f;
  for (float v : Wave) top = std::max(top, std::fabs(v));
  const double scale = top > 0.0f ? Peak * 32767.0 / top : 0.0;
  std::vector<std::int16_t> pcm(Wave.size());
  for (std::size_t i = 0; i < Wave.size(); ++i) {
    pcm[i] = static_cast<std::int16_t>(std::lround(Wave[i] * scale));
  }
  return pcm;
}

}  // namespace kvvn::tune
