// The random source's sequence and the star pass's rules, one star at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "Pixels.h"
#include "Random.h"
#include "Round.h"
#include "Starfield.h"

namespace kvvn::effects {
namespace {

constexpr uint32_t kBackground = 0x0F0F0F;
constexpr double kPi = std::numbers::pi;

// An 800 x 600 frame buffer in plain memory, cleared to the background.
struct TFrameBuffer {
  std::vector<uint32_t> Bits = std::vector<uint32_t>(800 * 600, kBackground);
  void Fill(uint32_t Value) { std::fill(Bits.begin(), Bits.end(), Value); }
  pixels::TPixels View() { return {Bits.data(), 800, 600, 800}; }
};

// The star pass rounds without libm; it must give std::nearbyint's value
// bit for bit (sign of zero included), or the frames change.
TEST(RoundHalfEvenTest, GivesNearbyintsValueForEveryKindOfDouble) {
  const double cases[] = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 0.49999999999999994, -0.3,
                          1e300, -1e300, 4503599627370495.5, 4503599627370496.0,
                          9007199254740993.0, 1e-310, -1e-310, 399.5, 400.5, -600.5,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
  for (const double v : cases) {
    const double want = std::nearbyint(v), got = RoundHalfEven(v);
    EXPECT_EQ(got, want) << v;
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << v;
  }
  EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
  // Quotients like the projection's, and halves at every magnitude.
  TRandom random;
  for (int i = 0; i < 200000; ++i) {
    const double v = (random.RandomReal() - 0.5) * std::ldexp(1.0, i % 60);
    const double half = std::floor(v) + 0.5;
    for (const double x : {v, half}) {
      ASSERT_EQ(RoundHalfEven(x), std::nearbyint(x)) << x;
      ASSERT_EQ(std::signbit(RoundHalfEven(x)), std::signbit(std::nearbyint(x))) << x;
    }
  }
}

TEST(RandomTest, FirstDrawsGiveTheFirstStarsAngleAndDepth) {
  TRandom random;
  EXPECT_EQ(random.RandomReal(), 1.0 / 4294967296.0);
  EXPECT_EQ(random.Seed, 1u);
  EXPECT_EQ(random.RandomInt(700), 21u);
  EXPECT_EQ(random.Seed, 134775814u);
  // The state wraps modulo 2^32 and RandomInt stays below n.
  random.Seed = 0xFFFFFFFFu;
  EXPECT_EQ(random.RandomInt(10), 9u);
  EXPECT_EQ(random.Seed, 0xF7F77BFCu);
}

TEST(StarfieldTest, SetupPlacesStarsOnTheRingInDrawOrder) {
  TDemo demo;
  TRandom random;
  double swirl = 0;
  SetupStars(demo, random, swirl);
  EXPECT_EQ(demo.LastStar, 5000);
  EXPECT_EQ(swirl, kPi);
  const double a = 1.0 / 4294967296.0 * kPi * 2;
  EXPECT_EQ(demo.Stars[0].X, std::cos(a) * 200);
  EXPECT_EQ(demo.Stars[0].Y, std::sin(a) * 200);
  EXPECT_EQ(demo.Stars[0].Z, 21);
  EXPECT_EQ(demo.Stars[0].Speed, 4);
  // Two draws per star, 5,001 stars: the last star used draws 10,001 and 10,002.
  TRandom replay;
  for (int i = 0; i < 2 * 5000; ++i) replay.Advance();
  const double last = replay.RandomReal() * kPi * 2;
  EXPECT_EQ(demo.Stars[5000].X, std::cos(last) * 200);
  EXPECT_EQ(demo.Stars[5000].Z, replay.RandomInt(700));
  EXPECT_EQ(random.Seed, replay.Seed);
  for (const TStar& s : demo.Stars) {
    ASSERT_GE(s.Z, 0);
    ASSERT_LT(s.Z, 700);
  }
}

// A star that, after the pass has drifted it, sits exactly at (WantX, WantY)
// in the plane. SwirlAfter is the swirl angle the pass will use.
TStar Aimed(double WantX, double WantY, double ZBefore, double SwirlAfter) {
  const double z = ZBefore - 4 == 0 ? -1 : ZBefore - 4;
  const double t = (700 - z) / 100 + SwirlAfter;
  const double dx = 2 * std::cos(t), dy = 2 * std::sin(t);
  // W - d is not always exact; step to the neighbour whose sum lands on W.
  auto before = [](double want, double d) {
    double b = want - d;
    for (int i = 0; i < 8 && b + d != want; ++i) b = std::nextafter(b, b + d < want ? 1e9 : -1e9);
    return b;
  };
  TStar star{before(WantX, dx), before(WantY, dy), ZBefore, 4};
  EXPECT_EQ(star.X + dx, WantX);
  EXPECT_EQ(star.Y + dy, WantY);
  return star;
}

struct StarCase {
  const char* Name;
  double WantX, WantY, ZBefore;
  bool Reborn;
  int PlotX, PlotY;  // -1: nothing plotted
  uint32_t Grey;
};

void PrintTo(const StarCase& c, std::ostream* os) { *os << c.Name; }

class StarCaseTest : public ::testing::TestWithParam<StarCase> {};

TEST_P(StarCaseTest, MovesProjectsAndPlots) {
  const StarCase& c = GetParam();
  const double swirl = 1.0;  // the pass adds 0.02 first
  const double zAfter = c.ZBefore - 4 == 0 ? -1 : c.ZBefore - 4;

  TDemo demo;
  demo.LastStar = 0;
  demo.Stars[0] = Aimed(c.WantX, c.WantY, c.ZBefore, swirl + 0.02);
  TFrameBuffer dib;
  TRandom random{12345};
  double swirlAngle = swirl;
  MoveStars(demo, random, swirlAngle, dib.View());

  const TStar& s = demo.Stars[0];
  if (c.Reborn) {
    TRandom expect{12345};
    const double a = expect.RandomReal() * kPi * 2;
    EXPECT_EQ(s.X, std::cos(a) * 200);
    EXPECT_EQ(s.Y, std::sin(a) * 200);
    EXPECT_EQ(s.Z, expect.RandomInt(10) + 700);
    EXPECT_EQ(random.Seed, expect.Seed);
  } else {
    EXPECT_EQ(s.Z, zAfter);
    EXPECT_EQ(s.X, c.WantX);
    EXPECT_EQ(s.Y, c.WantY);
    EXPECT_EQ(random.Seed, 12345u);
  }
  EXPECT_EQ(s.Speed, 4);

  std::vector<int> changed;
  for (int k = 0; k < static_cast<int>(dib.Bits.size()); ++k) {
    if (dib.Bits[k] != kBackground) changed.push_back(k);
  }
  if (c.PlotX < 0) {
    EXPECT_TRUE(changed.empty());
  } else {
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], c.PlotY * 800 + c.PlotX);
    EXPECT_EQ(dib.Bits[changed[0]], c.Grey * 0x010101u);
  }
}

// With depth 100 after the move, sx = 400 - round(X) and sy = 300 - round(Y).
// Grey at depth 100: round(600 / 700 * 255) = round(218.57) = 219.
INSTANTIATE_TEST_SUITE_P(
    Cases, StarCaseTest,
    ::testing::Values(
        StarCase{"Centre", 0, 0, 104, false, 400, 300, 219},
        StarCase{"RightEdgeWrapsToNextRow", -400, 0, 104, false, 0, 301, 219},
        StarCase{"LeftEdgeInView", 399, 0, 104, false, 1, 300, 219},
        StarCase{"SxZeroReborn", 400, 0, 104, true, -1, -1, 0},
        StarCase{"TopRowInView", 0, 300, 104, false, 400, 0, 219},
        StarCase{"SyMinusOneReborn", 0, 301, 104, true, -1, -1, 0},
        StarCase{"BottomEdgeInViewNotPlotted", 0, -300, 104, false, -1, -1, 0},
        StarCase{"LastPixelOfBottomRow", -400, -299, 104, false, -1, -1, 0},  // k = 480,000
        StarCase{"LastPixel", -399, -299, 104, false, 799, 599, 219},
        StarCase{"HalfRoundsToEven", 0.5, -0.5, 104, false, 400, 300, 219},
        StarCase{"OneAndAHalfRoundsToTwo", 1.5, 2.5, 104, false, 398, 298, 219},
        StarCase{"Depth680NotDrawn", 0, 0, 684, false, -1, -1, 0},
        StarCase{"Depth679Dim", 0, 0, 683, false, 400, 300, 8},
        StarCase{"Depth1Brightest", 0, 0, 5, false, 400, 300, 255},
        StarCase{"DepthExactlyZeroBecomesMinusOne", 0, 0, 4, true, -1, -1, 0},
        StarCase{"BehindViewer", 0, 0, 2, true, -1, -1, 0}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(StarfieldTest, LaterStarsOverwriteEarlierOnes) {
  for (const auto& [first, second, grey] : {std::tuple{104.0, 204.0, 182u}, {204.0, 104.0, 219u}}) {
    TDemo demo;
    demo.LastStar = 1;
    demo.Stars[0] = Aimed(0, 0, first, kPi + 0.02);
    demo.Stars[1] = Aimed(0, 0, second, kPi + 0.02);
    TFrameBuffer dib;
    TRandom random;
    double swirl = kPi;
    MoveStars(demo, random, swirl, dib.View());
    EXPECT_EQ(dib.Bits[300 * 800 + 400], grey * 0x010101u) << first << " then " << second;
  }
}

TEST(StarfieldTest, SwirlAngleFirstWrapsInTick158) {
  TDemo demo;
  TRandom random;
  double swirl = 0;
  SetupStars(demo, random, swirl);
  TFrameBuffer dib;
  for (int tick = 1; tick <= 158; ++tick) {
    dib.Fill(kBackground);
    MoveStars(demo, random, swirl, dib.View());
    if (tick < 158) {
      ASSERT_NEAR(swirl, kPi + 0.02 * tick, 1e-9) << "tick " << tick;
    }
  }
  EXPECT_NEAR(swirl, kPi + 0.02 * 158 - 2 * kPi, 1e-9);
  // After a pass every star is either in view (depth at least 1) or reborn
  // at the far plane (700 to 709).
  for (const TStar& s : demo.Stars) {
    ASSERT_GE(s.Z, 1);
    ASSERT_LE(s.Z, 709);
  }
}

}  // namespace
}  // namespace kvvn::effects
