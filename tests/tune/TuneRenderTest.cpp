// Renders the committed tune through libopenmpt at 44,100 Hz stereo, with the
// player's default settings, and checks what a listener would: the level of
// one full pass, its length against what the score intends, and the loop seam.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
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

constexpr int kRestartOrder = 2;  // the first A section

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
  const double a = levelDb({2, 3, 4, 5});
  struct TCase {
    const char* Name;
    std::initializer_list<int> Orders;
    double MinOverA, MaxOverA;
  };
  const TCase cases[] = {
      {"B (chorus)", {6, 7, 12}, 2.0, 3.0},
      {"breakdown", {8, 9}, -60.0, -6.0},
  };
  // The loop (the first A section to the end) sits in the level range the
  // intro's mix was set for.
  const double loop = levelDb({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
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

}  // namespace
