// The raster bar's rows, and calls whose rows fall outside the buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "Pixels.h"
#include "RasterBar.h"

namespace kvvn::effects {
namespace {

constexpr uint32_t kBackground = 0x0F0F0F;
constexpr uint32_t kGuard = 0xDEADBEEF;
constexpr int kGuardWords = 64;

// A Width x Height pixel buffer between two runs of guard words.
struct Guarded {
  Guarded(int W, int H) : Width(W), Height(H), Words(W * H + 2 * kGuardWords, kGuard) {
    for (int i = 0; i < W * H; ++i) Pixels()[i] = kBackground;
  }
  uint32_t* Pixels() { return Words.data() + kGuardWords; }
  pixels::TPixels View() { return {Pixels(), Width, Height, Width}; }
  uint32_t Row(int r) { return Pixels()[r * Width]; }
  bool RowIs(int r, uint32_t Colour) {
    for (int x = 0; x < Width; ++x) {
      if (Pixels()[r * Width + x] != Colour) return false;
    }
    return true;
  }
  bool GuardsIntact() const {
    for (int i = 0; i < kGuardWords; ++i) {
      if (Words[i] != kGuard || Words[Words.size() - 1 - i] != kGuard) return false;
    }
    return true;
  }
  int Width, Height;
  std::vector<uint32_t> Words;
};

TEST(RasterBarTest, FrameTickCallShadesRowsOneTo21) {
  Guarded frame(800, 600);
  DrawHRasterBar(frame.View(), 1, 20, 0x646464, 0x020202);
  EXPECT_TRUE(frame.RowIs(0, kBackground));
  EXPECT_TRUE(frame.RowIs(1, 0x626262));  // grey 98
  EXPECT_TRUE(frame.RowIs(2, 0x606060));
  EXPECT_TRUE(frame.RowIs(21, 0x3A3A3A));  // grey 58
  EXPECT_TRUE(frame.RowIs(22, kBackground));
  EXPECT_TRUE(frame.RowIs(599, kBackground));
  EXPECT_TRUE(frame.GuardsIntact());
}

// Subtraction is on the packed value: a borrow runs into the next channel.
TEST(RasterBarTest, StepIsSubtractedFromThePackedValue) {
  Guarded frame(4, 3);
  DrawHRasterBar(frame.View(), 0, 1, 0x000100, 0x000001);
  EXPECT_EQ(frame.Row(0), 0x0000FFu);
  EXPECT_EQ(frame.Row(1), 0x0000FEu);
  EXPECT_EQ(frame.Row(2), kBackground);
}

// A view narrower than its rows: only Width pixels of each row are filled.
TEST(RasterBarTest, FillsTheViewsWidthOfEachRowOnly) {
  Guarded frame(6, 3);
  DrawHRasterBar({frame.Pixels(), 4, 3, 6}, 0, 1, 0x646464, 0x020202);
  for (int r = 0; r < 2; ++r) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(frame.Pixels()[r * 6 + x], x < 4 ? (r == 0 ? 0x626262u : 0x606060u) : kBackground)
          << x << "," << r;
    }
  }
  EXPECT_TRUE(frame.RowIs(2, kBackground));
  EXPECT_TRUE(frame.GuardsIntact());
}

struct OutsideCase {
  const char* Name;
  int32_t Top, Count;
  std::vector<uint32_t> Rows;  // expected first pixel of rows 0..5 of a 6-row buffer
};

void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.Name; }

class RasterBarOutsideTest : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(RasterBarOutsideTest, WritesOnlyRowsInsideTheBuffer) {
  const OutsideCase& c = GetParam();
  Guarded frame(8, 6);
  DrawHRasterBar(frame.View(), c.Top, c.Count, 0x646464, 0x020202);
  EXPECT_TRUE(frame.GuardsIntact());
  for (int r = 0; r < 6; ++r) {
    EXPECT_TRUE(frame.RowIs(r, c.Rows[r])) << "row " << r;
  }
}

constexpr uint32_t B = kBackground;
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterBarOutsideTest,
    ::testing::Values(
        // Rows -3 .. 1: row 0 has had the step taken four times.
        OutsideCase{"StartsAbove", -3, 4, {0x5C5C5C, 0x5A5A5A, B, B, B, B}},
        OutsideCase{"RunsPastTheBottom", 4, 10, {B, B, B, B, 0x626262, 0x606060}},
        OutsideCase{"EntirelyBelow", 6, 3, {B, B, B, B, B, B}},
        OutsideCase{"EntirelyAbove", -10, 5, {B, B, B, B, B, B}},
        OutsideCase{"NegativeCount", 2, -1, {B, B, B, B, B, B}},
        OutsideCase{"WrappingSum", INT_MAX - 1, 5, {B, B, B, B, B, B}},
        OutsideCase{"ZeroCountIsOneRow", 2, 0, {B, B, 0x626262, B, B, B}}),
    [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace kvvn::effects
