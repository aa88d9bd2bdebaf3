// Sharp scaling: where the frame goes on a screen, and what each frame pixel
// becomes there. The property that matters is that every frame pixel comes
// out the same size, and exactly replicated at whole-number factors.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Scale.h"

namespace kvvn::display {
namespace {

std::vector<uint32_t> Noise(int W, int H, uint32_t Seed) {
  std::mt19937 rng(Seed);
  std::vector<uint32_t> v(static_cast<std::size_t>(W) * H);
  for (auto& p : v) p = rng() & 0xFFFFFFu;
  return v;
}

// Scales Src (SW x SH) into a fresh DW x DH buffer.
std::vector<uint32_t> ScaleAll(const std::vector<uint32_t>& Src, int SW, int SH, int DW, int DH) {
  TSharpScaler s;
  s.Prepare(SW, SH, DW, DH);
  std::vector<uint32_t> out(static_cast<std::size_t>(DW) * DH, 0xDEADBEu);
  s.Scale(Src.data(), out.data(), DW);
  return out;
}

TEST(FitRect, LargestCentredRectangleWithTheFramesAspect) {
  struct {
    int W, H;
    TRect Want;
  } cases[] = {
      {800, 600, {0, 0, 800, 600}},        {1920, 1080, {240, 0, 1440, 1080}},
      {3840, 2160, {480, 0, 2880, 2160}},  {1600, 1200, {0, 0, 1600, 1200}},
      {1280, 1024, {0, 32, 1280, 960}},    {801, 600, {0, 0, 800, 600}},
      {1366, 768, {171, 0, 1024, 768}},    {640, 480, {0, 0, 640, 480}},
      {0, 600, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitRect(800, 600, c.W, c.H), c.Want) << c.W << "x" << c.H;
  }
}

TEST(FitRect, BarsAndFrameTileTheScreen) {
  for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}, {1280, 1024}, {800, 600}, {1000, 601}}) {
    const TRect f = FitRect(800, 600, w, h);
    std::vector<int> hits(static_cast<std::size_t>(w) * h, 0);
    auto cover = [&](const TRect& r) {
      ASSERT_GE(r.Width, 0);
      ASSERT_GE(r.Height, 0);
      for (int y = r.Y; y < r.Y + r.Height; ++y)
        for (int x = r.X; x < r.X + r.Width; ++x) ++hits[static_cast<std::size_t>(y) * w + x];
    };
    cover(f);
    for (const TRect& r : BarRects(w, h, f).Rects) cover(r);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), static_cast<long>(hits.size())) << w << "x" << h;
  }
}

TEST(SharpScale, OneToOneIsACopy) {
  const auto src = Noise(800, 600, 1);
  EXPECT_EQ(ScaleAll(src, 800, 600, 800, 600), src);
}

TEST(SharpScale, WholeFactorsReplicateEveryPixelExactly) {
  for (int k : {2, 3, 4}) {
    const int sw = 40, sh = 30;
    const auto src = Noise(sw, sh, static_cast<uint32_t>(k));
    const auto out = ScaleAll(src, sw, sh, sw * k, sh * k);
    long wrong = 0;
    for (int y = 0; y < sh * k; ++y)
      for (int x = 0; x < sw * k; ++x)
        wrong += out[static_cast<std::size_t>(y) * sw * k + x] != src[static_cast<std::size_t>(y / k) * sw + x / k];
    EXPECT_EQ(wrong, 0) << "factor " << k;
  }
}

// One white source pixel on black, at every column of a row: the screen
// row's brightness must add up to the same width s for each, with at most
// one partly lit pixel at each edge and all others fully lit.
TEST(SharpScale, EveryPixelComesOutTheSameWidthWithOneSoftEdgePixel) {
  for (auto [sw, dw] : {std::pair{800, 1440}, {800, 2880}, {800, 1000}, {800, 1600}, {800, 800}}) {
    const double s = static_cast<double>(dw) / sw;
    for (int i = 0; i < sw; ++i) {
      std::vector<uint32_t> src(static_cast<std::size_t>(sw), 0);
      src[static_cast<std::size_t>(i)] = 0xFFFFFF;
      const auto out = ScaleAll(src, sw, 1, dw, 1);
      double width = 0;
      int full = 0, partial = 0, firstLit = dw, lastLit = -1;
      for (int x = 0; x < dw; ++x) {
        const uint32_t p = out[static_cast<std::size_t>(x)];
        ASSERT_TRUE((p & 0xFF) == (p >> 8 & 0xFF) && (p & 0xFF) == (p >> 16)) << "grey stays grey";
        if ((p & 0xFF) == 0) continue;
        width += (p & 0xFF) / 255.0;
        ((p & 0xFF) == 255 ? full : partial) += 1;
        firstLit = std::min(firstLit, x);
        lastLit = x;
      }
      ASSERT_NEAR(width, s, 2.0 / 255) << sw << "->" << dw << " pixel " << i;
      ASSERT_LE(partial, 2) << sw << "->" << dw << " pixel " << i;
      ASSERT_GE(full, static_cast<int>(std::floor(s)) - 1) << sw << "->" << dw << " pixel " << i;
      ASSERT_EQ(lastLit - firstLit + 1, full + partial) << "lit pixels are contiguous";
    }
  }
}

// 2-D: an isolated star anywhere in an 800 x 600 frame at 1.8x covers the
// same area (1.8 x 1.8 pixels' worth of light) wherever it is.
TEST(SharpScale, IsolatedStarsHaveTheSameAreaEverywhere) {
  const int sw = 80, sh = 60, dw = 144, dh = 108;
  for (int y = 0; y < sh; y += 7) {
    for (int x = 0; x < sw; x += 3) {
      std::vector<uint32_t> src(static_cast<std::size_t>(sw) * sh, 0x0F0F0F);
      src[static_cast<std::size_t>(y) * sw + x] = 0xC0C0C0;
      const auto out = ScaleAll(src, sw, sh, dw, dh);
      double light = 0;
      for (uint32_t p : out) light += static_cast<double>((p & 0xFF) - 0x0F) / (0xC0 - 0x0F);
      ASSERT_NEAR(light, 1.8 * 1.8, 0.05) << "star at " << x << "," << y;
    }
  }
}

TEST(SharpScale, SmallerThanTheFrameStaysInRangeAndKeepsFlatColour) {
  std::vector<uint32_t> src(800 * 600, 0x336699);
  for (auto [w, h] : {std::pair{400, 300}, {533, 400}, {100, 75}, {3, 2}, {1, 1}}) {
    const auto out = ScaleAll(src, 800, 600, w, h);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x336699u), static_cast<long>(out.size())) << w;
  }
}

// Each screen pixel is its frame pixels blended across, then down, by the
// axis tables; however the scaler shares work between rows and columns.
TEST(SharpScale, EveryScreenPixelIsTheTwoAxisBlendOfItsFramePixels) {
  const auto frame = Noise(800, 600, 9);
  for (auto [dw, dh] : {std::pair{1440, 1080}, {2880, 2160}, {1000, 750}, {1600, 1200}, {600, 450}}) {
    const auto out = ScaleAll(frame, 800, 600, dw, dh);
    const TAxisMap cols = BuildAxisMap(800, dw), rows = BuildAxisMap(600, dh);
    long wrong = 0;
    for (int y = 0; y < dh; ++y) {
      const uint32_t* top = &frame[static_cast<std::size_t>(rows.First[y]) * 800];
      const uint32_t* bottom = &frame[static_cast<std::size_t>(rows.Second[y]) * 800];
      for (int x = 0; x < dw; ++x) {
        const uint32_t a = BlendPixel(top[cols.First[x]], top[cols.Second[x]], cols.Weight[x]);
        const uint32_t b = BlendPixel(bottom[cols.First[x]], bottom[cols.Second[x]], cols.Weight[x]);
        wrong += out[static_cast<std::size_t>(y) * dw + x] != BlendPixel(a, b, rows.Weight[y]);
      }
    }
    EXPECT_EQ(wrong, 0) << dw;
  }
}

// Only the parts whose frame pixels changed are rewritten, and the result is
// the same as scaling the new frame from scratch. (1:1 copies everything.)
TEST(SharpScale, RewritesOnlyWhatChangedAndMatchesAFreshScale) {
  for (auto [dw, dh] : {std::pair{1440, 1080}, {1000, 750}, {2400, 1800}, {2880, 2160}, {600, 450}}) {
    auto frame = Noise(800, 600, 7);
    TSharpScaler s;
    s.Prepare(800, 600, dw, dh);
    std::vector<uint32_t> screen(static_cast<std::size_t>(dw) * dh, 0);
    s.Scale(frame.data(), screen.data(), dw);
    EXPECT_EQ(s.WrittenTop(), 0);
    EXPECT_EQ(s.WrittenBottom(), dh);

    // Nothing changed: nothing written.
    s.Scale(frame.data(), screen.data(), dw);
    EXPECT_EQ(s.WrittenBottom() - s.WrittenTop(), 0);

    // A few pixels and a row change.
    frame[300 * 800 + 400] ^= 0xFFFFFF;
    frame[10 * 800 + 0] ^= 0x00FF00;
    frame[599 * 800 + 799] ^= 0xFF0000;
    for (int x = 0; x < 800; ++x) frame[200 * 800 + x] = 0x123456;
    s.Scale(frame.data(), screen.data(), dw);
    EXPECT_EQ(screen, ScaleAll(frame, 800, 600, dw, dh)) << dw;

    // One pixel: only the rows it reaches are written.
    frame[300 * 800 + 400] ^= 0xFFFFFF;
    s.Scale(frame.data(), screen.data(), dw);
    const double k = static_cast<double>(dh) / 600;
    EXPECT_GE(s.WrittenTop(), static_cast<int>(std::floor(300 * k)) - 1);
    EXPECT_LE(s.WrittenBottom(), static_cast<int>(std::ceil(301 * k)) + 1);
    EXPECT_EQ(screen, ScaleAll(frame, 800, 600, dw, dh)) << dw;

    // After Invalidate the whole rectangle is written again.
    std::fill(screen.begin(), screen.end(), 0);
    s.Invalidate();
    s.Scale(frame.data(), screen.data(), dw);
    EXPECT_EQ(screen, ScaleAll(frame, 800, 600, dw, dh)) << dw;
  }
}

// With the changes named by the caller, the screen must still match a fresh
// scale after every frame: named pixels (stars coming and going, repeats,
// unchanged and out-of-range ones), rows named whole (compared where the
// scaler's copy of the row is current, written whole where named pixels made
// it stale), and frames given without names in between, which must fall
// back to comparing everything.
TEST(SharpScale, NamedChangesGiveTheSameScreenAsAFreshScale) {
  struct TCase {
    const char* Name;
    int Every;  // every Every-th frame is given without names (0: never)
  } cases[] = {{"AlwaysNamed", 0}, {"SometimesUnnamed", 5}};
  for (const TCase& c : cases) {
    for (auto [dw, dh] : {std::pair{1440, 1080}, {2880, 2160}, {600, 450}}) {
      auto frame = Noise(800, 600, 11);
      TSharpScaler s;
      s.Prepare(800, 600, dw, dh);
      std::vector<uint32_t> screen(static_cast<std::size_t>(dw) * dh, 0);
      s.Scale(frame.data(), screen.data(), dw);
      std::mt19937 rng(5);
      std::vector<int32_t> stars(300), named;
      for (auto& k : stars) k = static_cast<int32_t>(rng() % (800 * 600));
      int band = 100;  // a band of rows that changes whole, moving down
      for (int tick = 1; tick <= 24; ++tick) {
        // Stars leave their pixels and land on new ones; all are named,
        // with repeats, a pixel that did not change and two out of range.
        named.assign(stars.begin(), stars.end());
        for (auto& k : stars) {
          frame[static_cast<std::size_t>(k)] = 0x0F0F0F;
          k = static_cast<int32_t>(rng() % (800 * 600));
        }
        for (const int32_t k : stars) frame[static_cast<std::size_t>(k)] = rng() & 0xFFFFFFu;
        named.insert(named.end(), stars.begin(), stars.end());
        named.insert(named.end(), stars.begin(), stars.begin() + 10);
        named.push_back(123);
        named.push_back(-1);
        named.push_back(800 * 600);
        // The band: new content in rows [band, band + 8), then it moves.
        const int oldBand = band;
        band += tick % 3 == 0 ? 5 : 0;
        for (int y = band; y < band + 8; ++y)
          for (int x = (tick * 7) % 40; x < 800; x += 40) frame[static_cast<std::size_t>(y) * 800 + x] = rng() & 0xFFFFFFu;
        pixels::TFrameChanges changes;
        changes.All = false;
        changes.Pixels = {named.data(), nullptr};
        changes.Counts = {static_cast<int32_t>(named.size()), 0};
        changes.Rows = {{{oldBand, oldBand + 8}, {band, band + 8}, {-20, 2}, {598, 700}}};
        const bool unnamed = c.Every != 0 && tick % c.Every == 0;
        s.Scale(frame.data(), screen.data(), dw, unnamed ? nullptr : &changes);
        ASSERT_EQ(screen, ScaleAll(frame, 800, 600, dw, dh)) << c.Name << " " << dw << " tick " << tick;
      }
      // "All" writes everything, as after an expose.
      std::fill(screen.begin(), screen.end(), 0);
      s.Invalidate();
      pixels::TFrameChanges all;
      s.Scale(frame.data(), screen.data(), dw, &all);
      EXPECT_EQ(screen, ScaleAll(frame, 800, 600, dw, dh)) << c.Name << " " << dw;
    }
  }
}

TEST(SharpScale, WritesIntoARectangleOfALargerSurface) {
  const auto frame = Noise(800, 600, 3);
  const TRect r = FitRect(800, 600, 1920, 1080);
  std::vector<uint32_t> surface(1920 * 1080, 0xABCDEF);
  TSharpScaler s;
  s.Prepare(800, 600, r.Width, r.Height);
  s.Scale(frame.data(), surface.data() + r.Y * 1920 + r.X, 1920);
  const auto alone = ScaleAll(frame, 800, 600, r.Width, r.Height);
  long wrong = 0, outside = 0;
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) {
      const uint32_t p = surface[static_cast<std::size_t>(y) * 1920 + x];
      const bool in = x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height;
      if (in) wrong += p != alone[static_cast<std::size_t>(y - r.Y) * r.Width + (x - r.X)];
      else outside += p != 0xABCDEF;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace kvvn::display
