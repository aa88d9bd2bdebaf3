// The layering of one frame: the picture's background shows the frame
// buffer, its artwork covers it, the credit line lies on top of both, and
// the scroller's glyphs on top of everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Frame.h"
#include "Scroller.h"
#include "Starfield.h"

namespace kvvn::frame {
namespace {

constexpr uint32_t kTransparent = 0x0F0F0F;
constexpr uint32_t kArt = 0xC8C8C8;
constexpr uint32_t kGlyph = 0xD4A017;

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    dib.SetSize(800, 600);
    dib.Fill(0);
    back.SetWidth(800);
    back.SetHeight(600);
    // A 700x500 picture: background everywhere but a block of artwork at
    // picture (100..199, 100..149), so frame (130..229, 130..179).
    std::vector<uint32_t> pixels(700 * 500, kTransparent);
    for (int y = 100; y < 150; ++y)
      for (int x = 100; x < 200; ++x) pixels[static_cast<std::size_t>(y) * 700 + x] = kArt;
    picture.Assign(700, 500, std::move(pixels));
    picture.SetTransparentColor(kTransparent);
    // 26 solid 32x33 glyphs with a fully opaque mask.
    const int w = 32 * 4, h = 33 * 7;
    glyphs.Assign(32, 33, 26, 4, w, h, std::vector<uint32_t>(w * h, kGlyph),
                  std::vector<uint8_t>(w * h, 1));
    effects::SetupScroller(demo.Scroller);
    effects::SetupStars(demo, random, swirl);
    state = {&dib, &back, &picture, &glyphs, &demo, &random, &swirl, "kVVN - credit line"};
  }

  static bool InPicture(int x, int y) { return x >= 30 && x < 730 && y >= 30 && y < 530; }
  static bool InArt(int x, int y) { return x >= 130 && x < 230 && y >= 130 && y < 180; }

  render::TDIB dib;
  render::TBitmap back;
  render::TPicture picture;
  render::TImageList glyphs;
  effects::TDemo demo;
  effects::TRandom random;
  double swirl = 0;
  TFrameState state;
};

TEST_F(Frame, PictureBackgroundShowsTheFrameBufferAndItsArtworkCoversIt) {
  ASSERT_TRUE(ComposeFrame(state));
  int starsSeenThroughPicture = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const uint32_t under = dib.Bits[y * 800 + x], shown = back.Pixel(x, y);
      if (y < 20 && x < 420) continue;  // the credit line, checked below
      if (InArt(x, y)) {
        ASSERT_EQ(shown, kArt) << x << "," << y;
      } else {
        ASSERT_EQ(shown, under) << x << "," << y;
        if (InPicture(x, y) && under != kFrameBackground) ++starsSeenThroughPicture;
      }
    }
  }
  EXPECT_GT(starsSeenThroughPicture, 100);
}

TEST_F(Frame, CreditLineLiesOnTopOfTheRasterBar) {
  ASSERT_TRUE(ComposeFrame(state));
  ASSERT_NE(back.Canvas.Face(), nullptr);
  int white = 0;
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 420; ++x) {
      const uint32_t under = dib.Bits[y * 800 + x], shown = back.Pixel(x, y);
      if (shown == under) continue;
      EXPECT_GE(y, 5);
      EXPECT_GE(x, 5);
      EXPECT_GT(shown & 0xFF, under & 0xFF) << "white text lightens what is under it";
      white += shown == 0xFFFFFF;
    }
  }
  EXPECT_GT(white, 20);
}

TEST_F(Frame, ScrollerGlyphsCoverThePicture) {
  demo.Scroller.Y = 140;  // over the artwork block
  demo.Scroller.X = 100 + 2.5 - 32;  // first glyph at x 100 after the step
  ASSERT_TRUE(ComposeFrame(state));
  EXPECT_EQ(back.Pixel(140, 150), kGlyph);   // over the artwork
  EXPECT_EQ(back.Pixel(100, 140), kGlyph);   // over the picture's background
  EXPECT_EQ(back.Pixel(99, 140), dib.Bits[140 * 800 + 99]);
}

TEST_F(Frame, WithoutBuffersATickDrawsNothingAndChangesNoState) {
  const effects::TDemo before = demo;
  const uint32_t seed = random.Seed;
  const double swirlBefore = swirl;
  TFrameState noDib = state, noBack = state;
  noDib.DIB = nullptr;
  noBack.BackBuffer = nullptr;
  EXPECT_FALSE(ComposeFrame(noDib));
  EXPECT_FALSE(ComposeFrame(noBack));
  EXPECT_EQ(random.Seed, seed);
  EXPECT_EQ(swirl, swirlBefore);
  EXPECT_EQ(demo.Scroller.X, before.Scroller.X);
  EXPECT_EQ(demo.Stars[0].Z, before.Stars[0].Z);
}

// The trail path (take back last tick's stars, copy only what may differ)
// against the full clear and copy, tick by tick over both buffers, long
// enough for stars to be reborn and the scroller to wrap. Partly masked
// glyphs, so that a glyph pixel left behind would show. One case moves the
// glyphs up over the picture and the credit line as well, with the picture
// drawn transparent and opaque.
struct TTrailCase {
  const char* Name;
  double GlyphStepY;
  bool OpaquePicture;
};
// Test lists show the case by name, not by its bytes, which hold a pointer
// and so change from build to build.
void PrintTo(const TTrailCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TrailTest : public Frame, public ::testing::WithParamInterface<TTrailCase> {};

TEST_P(TrailTest, GivesTheSameBuffersAsAFullClearEveryTick) {
  const int w = 32 * 4, h = 33 * 7;
  std::vector<uint8_t> mask(w * h);
  for (int i = 0; i < w * h; ++i) mask[i] = (i % 3) != 0;
  render::TImageList holey;
  holey.Assign(32, 33, 26, 4, w, h, std::vector<uint32_t>(w * h, kGlyph), mask);
  picture.Transparent = !GetParam().OpaquePicture;

  // Two identical rigs; the first keeps a trail.
  struct TRig {
    render::TDIB Dib;
    render::TBitmap Back;
    effects::TDemo Demo;
    effects::TRandom Random;
    double Swirl = 0;
    TFrameState State;
  };
  auto rigs = std::make_unique<TRig[]>(2);
  auto trail = std::make_unique<TFrameTrail>();
  for (int r = 0; r < 2; ++r) {
    TRig& rig = rigs[r];
    rig.Dib.SetSize(800, 600);
    rig.Dib.Fill(0);
    rig.Back.SetWidth(800);
    rig.Back.SetHeight(600);
    effects::SetupScroller(rig.Demo.Scroller);
    rig.Demo.Scroller.DY = GetParam().GlyphStepY;
    effects::SetupStars(rig.Demo, rig.Random, rig.Swirl);
    rig.State = {&rig.Dib, &rig.Back, &picture, &holey, &rig.Demo, &rig.Random, &rig.Swirl,
                 "kVVN - credit line", r == 0 ? trail.get() : nullptr};
  }
  TRig& fast = rigs[0];
  const TRig& full = rigs[1];
  render::TBitmap otherBack;  // swapped in halfway: new memory must be copied whole
  otherBack.SetWidth(800);
  otherBack.SetHeight(600);

  // The changes the fast rig reports must name every back buffer pixel that
  // differs from its last frame (a presenter rewrites only those).
  pixels::TFrameChanges changes;
  fast.State.Changes = &changes;
  std::vector<uint32_t> before(800 * 600);
  std::vector<uint8_t> named(800 * 600);
  int partial = 0;

  bool wrapped = false;
  int reborn = 0;
  for (int tick = 1; tick <= 1300; ++tick) {
    if (tick == 650) fast.State.BackBuffer = &otherBack;
    const double xBefore = fast.Demo.Scroller.X;
    const double zBefore = fast.Demo.Stars[7].Z;
    std::memcpy(before.data(), fast.State.BackBuffer->Pixels(), 800 * 600 * 4);
    ASSERT_TRUE(ComposeFrame(fast.State));
    ASSERT_TRUE(ComposeFrame(rigs[1].State));
    ASSERT_EQ(changes.All, tick == 1 || tick == 650) << "tick " << tick;
    if (!changes.All) {
      ++partial;
      std::fill(named.begin(), named.end(), uint8_t{0});
      for (int list = 0; list < 2; ++list)
        for (int32_t i = 0; i < changes.Counts[list]; ++i) named[changes.Pixels[list][i]] = 1;
      for (const auto& rows : changes.Rows)
        for (int y = std::max(rows.Top, 0); y < std::min(rows.Bottom, 600); ++y)
          std::fill_n(named.begin() + y * 800, 800, uint8_t{1});
      const uint32_t* now = fast.State.BackBuffer->Pixels();
      int missed = 0;
      for (int k = 0; k < 800 * 600; ++k) missed += now[k] != before[k] && named[k] == 0;
      ASSERT_EQ(missed, 0) << "tick " << tick;
    }
    wrapped = wrapped || fast.Demo.Scroller.X > xBefore;
    reborn += fast.Demo.Stars[7].Z > zBefore;
    ASSERT_EQ(std::memcmp(fast.Dib.Bits, full.Dib.Bits, 800 * 600 * 4), 0) << "tick " << tick;
    ASSERT_EQ(std::memcmp(fast.State.BackBuffer->Pixels(), full.Back.Pixels(), 800 * 600 * 4), 0)
        << "tick " << tick;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_GE(reborn, 2);
  EXPECT_EQ(partial, 1298);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrailTest,
                         ::testing::Values(TTrailCase{"GlyphsLevel", 0, false},
                                           TTrailCase{"GlyphsClimbOverPictureAndCredit", -0.45, false},
                                           TTrailCase{"GlyphsClimbOverOpaquePicture", -0.45, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace kvvn::frame
