// Renders the committed tune through libopenmpt at 44,100 Hz stereo, with the
// player's default settings, and checks what a listener would: the level of
// one full pass, its length against what the score intends, and the loop seam.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::size_t kChunkFrames = 4096;

std::vector<char> ReadTune() {
  std::ifstream in(KVVN_TUNE_PATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12)); }

// Interleaved stereo samples of `frames` frames, or until the song ends.
std::vector<float> Render(openmpt::module& m, std::size_t frames) {
  std::vector<float> out;
  std::vector<float> chunk(kChunkFrames * 2);
  while (out.size() / 2 < frames) {
    const std::size_t want = std::min(kChunkFrames, frames - out.size() / 2);
    const std::size_t got = m.read_interleaved_stereo(kRate, want, chunk.data());
    if (got == 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * 2));
  }
  return out;
}

double Rms(const std::vector<float>& s, std::size_t firstFrame, std::size_t frames) {
  double sum = 0.0;
  for (std::size_t i = firstFrame * 2; i < (firstFrame + frames) * 2; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(frames * 2));
}

// Length the score intends: every order's rows at the song's speed and tempo
// (a tick lasts 2.5 / BPM seconds). Also the frame where `order` starts.
struct Plan {
  double seconds = 0.0;
  double restartOffsetSeconds = 0.0;
};
Plan PlanOf(openmpt::module& m, int restartOrder) {
  const double tick = 2.5 / m.get_current_tempo();
  Plan p;
  for (std::int32_t o = 0; o < m.get_num_orders(); ++o) {
    if (o == restartOrder) p.restartOffsetSeconds = p.seconds;
    p.seconds += m.get_pattern_num_rows(m.get_order_pattern(o)) * m.get_current_speed() * tick;
  }
  return p;
}

constexpr int kRestartOrder = 1;  // the first A section
// Orders of the score, as the sections lay them out.
const std::initializer_list<int> kAOrders = {1, 2, 3, 4};
const std::initializer_list<int> kBOrders = {5, 6, 11};
const std::initializer_list<int> kBreakOrders = {7, 8};
const std::initializer_list<int> kLoopOrders = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Orders where a section begins: A, B, the breakdown, A', the last B, the turn.
const std::set<int> kSectionEntries = {1, 5, 7, 9, 11, 12};

class TuneRender : public ::testing::Test {
 protected:
  std::vector<char> bytes = ReadTune();
};

TEST_F(TuneRender, OnePassIsLoudEnoughUnclippedAndAsLongAsTheScore) {
  ASSERT_GT(bytes.size(), 17u);
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "Extended Module: ");
  openmpt::module m(bytes);
  EXPECT_EQ(m.get_metadata("warnings"), "");
  EXPECT_EQ(m.get_num_channels(), 8);
  const Plan plan = PlanOf(m, kRestartOrder);
  EXPECT_GE(plan.seconds, 90.0);
  EXPECT_NEAR(m.get_duration_seconds(), plan.seconds, 1e-6);
  // The loop (what plays again and again) lasts 90 to 120 s, and the hook
  // (the first A section) comes in within the first 8 s.
  const double loop = plan.seconds - plan.restartOffsetSeconds;
  std::printf("loop %.2f s, hook at %.2f s\n", loop, plan.restartOffsetSeconds);
  EXPECT_GE(loop, 90.0);
  EXPECT_LE(loop, 120.0);
  EXPECT_LE(plan.restartOffsetSeconds, 8.0);

  const std::int32_t speed = m.get_current_speed();
  const std::int32_t tempo = m.get_current_tempo();
  const std::vector<float> s = Render(m, static_cast<std::size_t>(plan.seconds * kRate) + kRate);
  // The song never changes its speed or tempo, so the loop cannot either.
  EXPECT_EQ(m.get_current_speed(), speed);
  EXPECT_EQ(m.get_current_tempo(), tempo);

  // libopenmpt ends a song that does not repeat a few ticks after its last
  // row has started to fade; never more than one row late.
  const std::size_t frames = s.size() / 2;
  const double row = speed * 2.5 / tempo;
  EXPECT_GE(double(frames) / kRate, plan.seconds);
  EXPECT_LE(double(frames) / kRate, plan.seconds + row);
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  const double rmsDb = Db(Rms(s, 0, frames));
  std::printf("one pass: %.3f s, peak %.2f dBFS, RMS %.2f dBFS\n", double(frames) / kRate, Db(peak), rmsDb);
  EXPECT_LE(Db(peak), -1.0);
  EXPECT_GE(rmsDb, -20.0);
  EXPECT_LE(rmsDb, -12.0);
}

// The arrangement's shape as a listener hears it: the chorus (B) lifts 2 to
// 3 dB over the verse (A), the breakdown drops at least 6 dB under it.
// Levels are RMS over whole sections of one pass, orders as the score lays
// them out.
TEST_F(TuneRender, SectionsKeepTheirLoudnessAgainstA) {
  openmpt::module m(bytes);
  const double orderSeconds = m.get_pattern_num_rows(m.get_order_pattern(0)) * m.get_current_speed() * 2.5 /
                              m.get_current_tempo();
  const auto orderFrames = static_cast<std::size_t>(std::lround(orderSeconds * kRate));
  const std::int32_t orders = m.get_num_orders();
  const std::vector<float> s = Render(m, orderFrames * static_cast<std::size_t>(orders));
  ASSERT_EQ(s.size() / 2, orderFrames * static_cast<std::size_t>(orders));
  auto levelDb = [&](std::initializer_list<int> Orders) {
    double energy = 0.0;
    for (int o : Orders) energy += std::pow(Rms(s, static_cast<std::size_t>(o) * orderFrames, orderFrames), 2.0);
    return Db(std::sqrt(energy / static_cast<double>(Orders.size())));
  };
  for (int o = 0; o < orders; ++o) {
    float peak = 0.0f;
    for (std::size_t i = static_cast<std::size_t>(o) * orderFrames * 2; i < static_cast<std::size_t>(o + 1) * orderFrames * 2; ++i)
      peak = std::max(peak, std::fabs(s[i]));
    std::printf("order %2d: RMS %.2f dBFS, peak %.2f dBFS\n", o, levelDb({o}), Db(peak));
  }
  const double a = levelDb(kAOrders);
  struct TCase {
    const char* Name;
    std::initializer_list<int> Orders;
    double MinOverA, MaxOverA;
  };
  const TCase cases[] = {
      {"B (chorus)", kBOrders, 2.0, 3.0},
      {"breakdown", kBreakOrders, -60.0, -6.0},
  };
  // The loop (the first A section to the end) sits in the level range the
  // intro's mix was set for.
  const double loop = levelDb(kLoopOrders);
  std::printf("loop: RMS %.2f dBFS\nA: RMS %.2f dBFS\n", loop, a);
  EXPECT_GE(loop, -20.0);
  EXPECT_LE(loop, -12.0);
  for (const TCase& c : cases) {
    const double level = levelDb(c.Orders);
    std::printf("%s: RMS %.2f dBFS, %+.2f dB against A\n", c.Name, level, level - a);
    EXPECT_GE(level - a, c.MinOverA) << c.Name;
    EXPECT_LE(level - a, c.MaxOverA) << c.Name;
  }
}

// After the last order the song goes on at the first A section. Once the
// notes cut at the seam have faded (a tenth of a second), the loop must sound
// exactly like the first pass's A section: same place, tempo and volume. And
// the seam itself must not fall silent.
TEST_F(TuneRender, LoopSeamContinuesIntoTheFirstASection) {
  openmpt::module m(bytes);
  m.set_repeat_count(-1);
  const Plan plan = PlanOf(m, kRestartOrder);
  const auto seam = static_cast<std::size_t>(std::lround(plan.seconds * kRate));
  const auto restart = static_cast<std::size_t>(std::lround(plan.restartOffsetSeconds * kRate));
  const std::size_t settle = kRate / 10;
  const std::size_t compare = 6 * kRate;
  const std::vector<float> s = Render(m, seam + settle + compare);
  ASSERT_EQ(s.size() / 2, seam + settle + compare);
  EXPECT_EQ(m.get_current_order(), kRestartOrder);

  double worst = 0.0;
  for (std::size_t f = 0; f < compare * 2; ++f) {
    worst = std::max(worst, double(std::fabs(s[(seam + settle) * 2 + f] - s[(restart + settle) * 2 + f])));
  }
  std::printf("largest difference between the loop and the first pass: %.2g\n", worst);
  EXPECT_LT(worst, 1e-3) << "the loop does not replay the first A section";

  // 25 ms windows either side of the seam all carry sound.
  const std::size_t window = kRate / 40;
  for (std::size_t f = seam - kRate / 2; f < seam + kRate / 2; f += window) {
    EXPECT_GT(Db(Rms(s, f, window)), -40.0) << "near-silence at " << double(f) / kRate << " s";
  }
}

// ---------------------------------------------------------------- the score

// The pattern data as a tracker shows it: note, instrument, volume column,
// effect and parameter of one cell.
std::vector<int> Cell(openmpt::module& M, int Order, int Row, int Channel) {
  const std::int32_t pattern = M.get_order_pattern(Order);
  std::vector<int> cell;
  for (int command : {openmpt::module::command_note, openmpt::module::command_instrument,
                      openmpt::module::command_volume, openmpt::module::command_effect,
                      openmpt::module::command_parameter})
    cell.push_back(M.get_pattern_row_channel_command(pattern, Row, Channel, command));
  return cell;
}

constexpr int kLeadChannel = 0, kBeatChannel = 6, kHatChannel = 7;
constexpr int kCrash = 11;  // instrument number

// Variety over the loop: most drum bars (kick, snare and toms together with
// the hats) differ from every other bar, most A and B sections open with a
// lead line of their own (the hook returns, but not everywhere), and the
// crash marks only the entry of a section.
TEST_F(TuneRender, DrumsHookAndCrashesVaryOverTheLoop) {
  openmpt::module m(bytes);
  std::set<std::vector<int>> bars;
  std::map<std::vector<int>, int> openings;
  int crashes = 0;
  for (int order : kLoopOrders) {
    for (int bar = 0; bar < 4; ++bar) {
      std::vector<int> drums;
      for (int row = bar * 16; row < bar * 16 + 16; ++row)
        for (int channel : {kBeatChannel, kHatChannel})
          for (int v : Cell(m, order, row, channel)) drums.push_back(v);
      bars.insert(drums);
    }
    std::vector<int> opening;
    for (int row = 0; row < 16; ++row)
      for (int v : Cell(m, order, row, kLeadChannel)) opening.push_back(v);
    ++openings[opening];
    for (int row = 0; row < 64; ++row)
      for (int channel = 0; channel < m.get_num_channels(); ++channel)
        if (Cell(m, order, row, channel)[1] == kCrash) {
          ++crashes;
          EXPECT_TRUE(row == 0 && kSectionEntries.count(order) == 1) << "a crash at order " << order << " row " << row;
        }
  }
  int mostRepeated = 0;
  for (const auto& [line, count] : openings) mostRepeated = std::max(mostRepeated, count);
  std::printf("%zu of 48 drum bars differ, %zu of 12 lead openings differ (at most %d alike), %d crashes\n",
              bars.size(), openings.size(), mostRepeated, crashes);
  EXPECT_GE(bars.size(), 30u);
  EXPECT_GE(openings.size(), 8u);
  EXPECT_LE(mostRepeated, 2) << "one opening starts too many sections";
  EXPECT_GE(crashes, 3);
}

// ---------------------------------------------------------------- the mix

// Renders orders First..Last-1 of one pass with only the given instruments
// (1-based) sounding; returns mono frames.
std::vector<double> RenderOnly(const std::vector<char>& Bytes, std::initializer_list<int> Instruments, int First, int Last) {
  openmpt::module_ext ext(Bytes);
  auto* interactive = static_cast<openmpt::ext::interactive*>(ext.get_interface(openmpt::ext::interactive_id));
  if (interactive == nullptr) return {};
  openmpt::module& m = ext;
  for (int i = 1; i <= m.get_num_instruments(); ++i)
    interactive->set_instrument_mute_status(i - 1, std::find(Instruments.begin(), Instruments.end(), i) == Instruments.end());
  const double orderSeconds = 64.0 * m.get_current_speed() * 2.5 / m.get_current_tempo();
  m.set_position_order_row(First, 0);
  const std::vector<float> s = Render(m, static_cast<std::size_t>(std::lround(orderSeconds * kRate * (Last - First))));
  std::vector<double> mono(s.size() / 2);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (double(s[2 * i]) + s[2 * i + 1]) / 2.0;
  return mono;
}

std::size_t OrderFrames(const std::vector<char>& Bytes) {
  openmpt::module m(Bytes);
  return static_cast<std::size_t>(std::lround(64.0 * m.get_current_speed() * 2.5 / m.get_current_tempo() * kRate));
}

double MeanSquare(const std::vector<double>& S, std::size_t From, std::size_t Count) {
  double sum = 0.0;
  for (std::size_t i = From; i < From + Count && i < S.size(); ++i) sum += S[i] * S[i];
  return sum / double(std::max<std::size_t>(Count, 1));
}

// A second-order (RBJ) high-pass or low-pass filter.
struct TBiquad {
  double B0, B1, B2, A1, A2, X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
  TBiquad(double Hz, bool HighPass) {
    const double w = 2.0 * std::numbers::pi * Hz / kRate, alpha = std::sin(w) / (2.0 * 0.7071), c = std::cos(w);
    const double a0 = 1.0 + alpha;
    B0 = (HighPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0) / a0;
    B1 = (HighPass ? -(1.0 + c) : 1.0 - c) / a0;
    B2 = B0;
    A1 = -2.0 * c / a0;
    A2 = (1.0 - alpha) / a0;
  }
  double Step(double X) {
    const double y = B0 * X + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
    X2 = X1, X1 = X, Y2 = Y1, Y1 = y;
    return y;
  }
};

// S through a band: high-passed at Low Hz and low-passed at High Hz (0: no
// low-pass), each twice.
std::vector<double> Band(const std::vector<double>& S, double Low, double High) {
  TBiquad h1(Low, true), h2(Low, true), l1(High > 0 ? High : 1000.0, false), l2(High > 0 ? High : 1000.0, false);
  std::vector<double> out(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    double v = h2.Step(h1.Step(S[i]));
    if (High > 0) v = l2.Step(l1.Step(v));
    out[i] = v;
  }
  return out;
}

double Db10(double Power) { return 10.0 * std::log10(std::max(Power, 1e-24)); }

// B carries the melody: in every B order, lead and echo (instruments 1, 2)
// rendered alone are at least 2 dB louder than arpeggio and pad (3, 4)
// rendered alone; and B's 250-500 Hz band (where a crowded chorus turns
// boxy) is at most 2 dB over A's. Prints every instrument's level in A and
// B, each rendered with all others silenced.
TEST_F(TuneRender, TheChorusCarriesTheMelody) {
  const std::size_t frames = OrderFrames(bytes);
  const char* names[] = {"lead", "echo", "arp", "pad", "bass", "kick", "snare", "tom", "closed hat", "open hat", "crash"};
  for (int i = 1; i <= 11; ++i) {
    // The bass plays through instrument 5 and, in B, its filtered copies 12-19.
    const std::vector<double> alone = i == 5 ? RenderOnly(bytes, {5, 12, 13, 14, 15, 16, 17, 18, 19}, 1, 7)
                                             : RenderOnly(bytes, {i}, 1, 7);
    ASSERT_FALSE(alone.empty()) << "no interactive interface in libopenmpt";
    auto level = [&](std::initializer_list<int> Orders) {
      double sum = 0;
      for (int o : Orders) sum += MeanSquare(alone, static_cast<std::size_t>(o - 1) * frames, frames);
      return Db10(sum / double(Orders.size()));
    };
    std::printf("%-10s alone: A %.1f dBFS, B %.1f dBFS\n", names[i - 1], level({1, 2, 3, 4}), level({5, 6}));
  }
  for (int order : kBOrders) {
    const std::vector<double> melody = RenderOnly(bytes, {1, 2}, order, order + 1);
    const std::vector<double> chords = RenderOnly(bytes, {3, 4}, order, order + 1);
    const double lead = Db10(MeanSquare(melody, 0, frames)), backing = Db10(MeanSquare(chords, 0, frames));
    std::printf("order %d: lead+echo %.1f dB, arp+pad %.1f dB: %+.1f dB\n", order, lead, backing, lead - backing);
    EXPECT_GE(lead - backing, 2.0) << "order " << order;
  }
  openmpt::module m(bytes);
  const std::vector<float> s = Render(m, frames * 13);
  std::vector<double> mono(s.size() / 2);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (double(s[2 * i]) + s[2 * i + 1]) / 2.0;
  const std::vector<double> box = Band(mono, 250.0, 500.0);
  auto boxDb = [&](std::initializer_list<int> Orders) {
    double sum = 0;
    for (int o : Orders) sum += MeanSquare(box, static_cast<std::size_t>(o) * frames, frames);
    return Db10(sum / double(Orders.size()));
  };
  const double a = boxDb(kAOrders), b = boxDb(kBOrders);
  std::printf("250-500 Hz: A %.1f dB, B %.1f dB (%+.1f)\n", a, b, b - a);
  EXPECT_LE(b - a, 2.0);
}

// Power spectrum of S from From on, Count frames (Hann window), in bins of
// kRate / Count Hz, by a direct Goertzel sum per bin.
std::vector<double> Spectrum(const std::vector<double>& S, std::size_t From, std::size_t Count) {
  std::vector<double> power(Count / 2);
  std::vector<double> windowed(Count);
  for (std::size_t i = 0; i < Count; ++i)
    windowed[i] = (From + i < S.size() ? S[From + i] : 0.0) * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(Count)));
  for (std::size_t k = 1; k < power.size(); ++k) {
    const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * double(k) / double(Count));
    double q1 = 0, q2 = 0;
    for (double x : windowed) {
      const double q0 = coeff * q1 - q2 + x;
      q2 = q1, q1 = q0;
    }
    power[k] = q1 * q1 + q2 * q2 - coeff * q1 * q2;
  }
  return power;
}

// The first frame where S rises above a tenth of its peak.
std::size_t Onset(const std::vector<double>& S) {
  double peak = 0;
  for (double v : S) peak = std::max(peak, std::fabs(v));
  for (std::size_t i = 0; i < S.size(); ++i)
    if (std::fabs(S[i]) > peak / 10) return i;
  return 0;
}

// Drums that carry on small speakers. The snare: noise band-passed to
// about 1.5-7 kHz over a 180-250 Hz body: spectral centroid 3-5 kHz, under
// a quarter of its energy above 10 kHz. The kick settles at 55-60 Hz, with
// at least 5 % of its energy above 100 Hz. Each rendered alone, from A1.
TEST_F(TuneRender, SnareAndKickSitWhereSpeakersReach) {
  const std::size_t frames = OrderFrames(bytes);
  const std::vector<double> snare = RenderOnly(bytes, {7}, 1, 2);
  ASSERT_FALSE(snare.empty());
  // The first full snare hit (row 4 of A1), 0.3 s of it.
  const std::size_t hit = Onset(std::vector<double>(snare.begin() + static_cast<std::ptrdiff_t>(frames / 16), snare.end())) + frames / 16;
  const std::size_t count = 8192;
  const std::vector<double> power = Spectrum(snare, hit, count);
  double total = 0, weighted = 0, high = 0, low = 0, bodyPeak = 0, bodyHz = 0;
  for (std::size_t k = 1; k < power.size(); ++k) {
    const double hz = double(k) * kRate / double(count);
    total += power[k], weighted += power[k] * hz;
    if (hz > 10000) high += power[k];
    if (hz < 1000) {
      low += power[k];
      if (power[k] > bodyPeak) bodyPeak = power[k], bodyHz = hz;
    }
  }
  const double centroid = weighted / total;
  std::printf("snare: centroid %.0f Hz, %.1f %% above 10 kHz, body peak at %.0f Hz\n", centroid, 100 * high / total, bodyHz);
  EXPECT_GE(centroid, 3000.0);
  EXPECT_LE(centroid, 5000.0);
  EXPECT_LT(high / total, 0.25);
  EXPECT_GE(bodyHz, 180.0);
  EXPECT_LE(bodyHz, 250.0);
  EXPECT_GT(low / total, 0.03) << "no body under the wires";

  const std::vector<double> kick = RenderOnly(bytes, {6}, 1, 2);
  const std::size_t start = Onset(kick);
  // Settled pitch: zero crossings between 80 and 200 ms after the onset.
  int crossings = 0;
  for (std::size_t i = start + kRate * 80 / 1000; i < start + kRate * 200 / 1000; ++i)
    crossings += (kick[i] < 0) != (kick[i + 1] < 0) ? 1 : 0;
  const double settle = crossings / 2.0 / 0.12;
  const std::vector<double> oneKick(kick.begin() + static_cast<std::ptrdiff_t>(start),
                                    kick.begin() + static_cast<std::ptrdiff_t>(start + kRate * 3 / 10));
  const double above = MeanSquare(Band(oneKick, 100.0, 0.0), 0, oneKick.size()) / MeanSquare(oneKick, 0, oneKick.size());
  std::printf("kick: settles at %.1f Hz, %.1f %% of its energy above 100 Hz\n", settle, 100 * above);
  EXPECT_GE(settle, 55.0);
  EXPECT_LE(settle, 60.0);
  EXPECT_GE(above, 0.05);
}

// The bass's filter opens across every B: its share of energy above 500 Hz
// (partials only: its highest notes, an octave over the root, stay under
// 250 Hz) in the last bar is at least twice that in the first.
TEST_F(TuneRender, BassFilterSweepsAcrossEachChorus) {
  const std::size_t frames = OrderFrames(bytes), bar = frames / 4;
  for (int order : kBOrders) {
    const std::vector<double> bass = RenderOnly(bytes, {5, 12, 13, 14, 15, 16, 17, 18, 19}, order, order + 1);
    ASSERT_FALSE(bass.empty());
    const std::vector<double> bright = Band(bass, 500.0, 0.0);
    const double first = MeanSquare(bright, 0, bar) / MeanSquare(bass, 0, bar);
    const double last = MeanSquare(bright, 3 * bar, bar) / MeanSquare(bass, 3 * bar, bar);
    std::printf("order %d: bass above 500 Hz %.1f %% in the first bar, %.1f %% in the last\n", order, 100 * first, 100 * last);
    EXPECT_GE(last, 2.0 * first) << "order " << order;
  }
}

}  // namespace
