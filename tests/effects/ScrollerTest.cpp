// The scroller's movement, wrap, rounding and glyph placement, seen through
// a glyph atlas whose cell i is one opaque pixel of value i + 1 at its
// top-left corner.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Pixels.h"
#include "Scroller.h"

namespace kvvn::effects {
namespace {

constexpr int kGlyphs = 50;

// 50 glyph cells of 32 x 33, packed; cell i is transparent but for its
// top-left pixel, which holds i + 1.
struct TMarkerFont {
  TMarkerFont() : Images(32 * 33 * kGlyphs, 0), Masks(Images.size(), 0) {
    for (int i = 0; i < kGlyphs; ++i) {
      Images[i * 32 * 33] = static_cast<uint32_t>(i + 1);
      Masks[i * 32 * 33] = 1;
    }
  }
  TGlyphAtlas Atlas() const { return {Images.data(), Masks.data(), 32, 33, kGlyphs}; }
  std::vector<uint32_t> Images;
  std::vector<uint8_t> Masks;
};

// A black Width x Height target in plain memory.
struct TTarget {
  TTarget(int W, int H) : Width(W), Height(H), Bits(static_cast<std::size_t>(W) * H, 0) {}
  pixels::TPixels View() { return {Bits.data(), Width, Height, Width}; }
  uint32_t Pixel(int X, int Y) const { return Bits[static_cast<std::size_t>(Y) * Width + X]; }
  int Width, Height;
  std::vector<uint32_t> Bits;
};

// (x, glyph index) of every glyph corner drawn in row Y.
std::vector<std::pair<int, int>> Marks(const TTarget& Dest, int Y) {
  std::vector<std::pair<int, int>> marks;
  for (int x = 0; x < Dest.Width; ++x) {
    if (Dest.Pixel(x, Y) != 0) marks.emplace_back(x, static_cast<int>(Dest.Pixel(x, Y)) - 1);
  }
  return marks;
}

bool Blank(const TTarget& Dest) {
  for (const uint32_t p : Dest.Bits) {
    if (p != 0) return false;
  }
  return true;
}

TEST(ScrollerTest, GetFontIDMapsLowercaseOnly) {
  EXPECT_EQ(GetFontID("a"), 0);
  EXPECT_EQ(GetFontID("b"), 1);
  EXPECT_EQ(GetFontID("z"), 25);
  for (const char* other : {"A", "Z", " ", "`", "{", "0", "", "ab"}) {
    EXPECT_EQ(GetFontID(other), 60) << '"' << other << '"';
  }
}

TEST(ScrollerTest, SetupAndFirstTicks) {
  TScroller s;
  SetupScroller(s);
  EXPECT_EQ(s.Text, "team drovanquist is back to bring you another quality game");
  EXPECT_EQ(s.Text.size(), 58u);
  EXPECT_EQ(s.X, 900);
  EXPECT_EQ(s.Y, 530);
  EXPECT_EQ(s.DX, -2.5);
  EXPECT_EQ(s.DY, 0);

  const TMarkerFont font;
  TTarget dest(1000, 600);
  // The first glyph would sit at round(897.5) + 32 = 930, past 800: the
  // line stops before it even on a wider target.
  StepScroller(s, dest.View(), font.Atlas());
  EXPECT_EQ(s.X, 897.5);
  EXPECT_TRUE(Blank(dest));
  // 100 pixels a second at 40 ticks a second.
  for (int i = 1; i < 40; ++i) StepScroller(s, dest.View(), font.Atlas());
  EXPECT_EQ(s.X, 800);
}

struct PlaceCase {
  const char* Name;
  const char* Text;
  double XBefore, Y;
  int Row;                                  // expected round(Y)
  std::vector<std::pair<int, int>> Marks;  // (x, glyph) along that row
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.Name; }

class ScrollerPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ScrollerPlaceTest, DrawsGlyphs32PixelsApart) {
  const PlaceCase& c = GetParam();
  TScroller s{c.Text, c.XBefore, c.Y, -2.5, 0};
  const TMarkerFont font;
  TTarget dest(1000, 600);  // wider than the frame, to see where the line stops
  StepScroller(s, dest.View(), font.Atlas());
  EXPECT_EQ(Marks(dest, c.Row), c.Marks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollerPlaceTest,
    ::testing::Values(
        PlaceCase{"WholePosition", "abc", 2.5, 530, 530, {{32, 0}, {64, 1}, {96, 2}}},
        PlaceCase{"HalfDownToEven", "a", 3.0, 530, 530, {{32, 0}}},      // 0.5 -> 0
        PlaceCase{"HalfUpToEven", "a", 4.0, 530, 530, {{34, 0}}},        // 1.5 -> 2
        PlaceCase{"NegativeHalf", "a", 2.0, 530, 530, {{32, 0}}},        // -0.5 -> 0
        PlaceCase{"YHalfToEven", "a", 2.5, 530.5, 530, {{32, 0}}},
        PlaceCase{"YHalfUp", "a", 2.5, 531.5, 532, {{32, 0}}},
        PlaceCase{"SpacesAndCapitalsLeaveGaps", "a Bz", 2.5, 530, 530, {{32, 0}, {128, 25}}},
        // round(X) = 736: glyphs at 768 and 800 are drawn, 832 ends the line.
        PlaceCase{"StopsPast800", "abcd", 738.5, 530, 530, {{768, 0}, {800, 1}}},
        // round(X) = -100: the glyphs at -68 and -36 are skipped, the one at
        // -4 is clipped (its corner is off the left edge), the fourth is at 28.
        PlaceCase{"LeftEdge", "abcd", -97.5, 530, 530, {{28, 3}}}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(ScrollerTest, WrapsUsing33PixelsPerCharacter) {
  const TMarkerFont font;
  TTarget dest(800, 600);
  // 58 x 33 = 1,914: X = -1,914 stays, anything below goes back to 900.
  for (const auto& [before, after] : {std::pair{-1911.5, -1914.0}, {-1912.5, 900.0}}) {
    TScroller s;
    SetupScroller(s);
    s.X = before;
    StepScroller(s, dest.View(), font.Atlas());
    EXPECT_EQ(s.X, after) << "from " << before;
  }
  // From set-up: tick 1,126 is the first below -1,914.
  TScroller s;
  SetupScroller(s);
  for (int tick = 1; tick <= 1125; ++tick) StepScroller(s, dest.View(), font.Atlas());
  EXPECT_EQ(s.X, -1912.5);
  StepScroller(s, dest.View(), font.Atlas());
  EXPECT_EQ(s.X, 900);
}

}  // namespace
}  // namespace kvvn::effects
