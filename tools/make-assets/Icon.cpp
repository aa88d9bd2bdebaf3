#include "Icon.h"

#include <algorithm>
#include <cmath>

#include "FontFiles.h"
#include "Gold.h"

namespace kvvn::assets {
namespace {

uint32_t Argb(double Alpha, double R, double G, double B) {
  auto channel = [](double V) { return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(V)), 0, 255)); };
  return (channel(Alpha * 255.0) << 24) | (channel(R) << 16) | (channel(G) << 8) | channel(B);
}

const TColour kGlint{255, 255, 244};

// Box blur of Radius, run twice along each axis (close to a Gaussian): the
// bevel's height map smoothed before it is shaded, so the distance map's
// grid does not show as streaks on the facets.
TMap Blur(const TMap& Source, int Radius) {
  TMap map = Source;
  for (int pass = 0; pass < 4; ++pass) {
    const bool across = pass % 2 == 0;
    TMap out(map.W, map.H);
    for (int y = 0; y < map.H; ++y)
      for (int x = 0; x < map.W; ++x) {
        double sum = 0;
        for (int d = -Radius; d <= Radius; ++d) {
          // Edges repeat their last value.
          const int sx = across ? std::clamp(x + d, 0, map.W - 1) : x;
          const int sy = across ? y : std::clamp(y + d, 0, map.H - 1);
          sum += map.Get(sx, sy);
        }
        out.At(x, y) = static_cast<float>(sum / (2 * Radius + 1));
      }
    map = std::move(out);
  }
  return map;
}

// Whether (X, Y) lies inside the square Lo..Hi (both axes) with corners rounded to Radius.
bool InRoundedSquare(double X, double Y, double Lo, double Hi, double Radius) {
  const double cx = std::clamp(X, Lo + Radius, Hi - Radius), cy = std::clamp(Y, Lo + Radius, Hi - Radius);
  const double dx = X - cx, dy = Y - cy;
  return dx * dx + dy * dy <= Radius * Radius;
}

}  // namespace

std::vector<uint32_t> MakeIcon(const TFontLibrary& Fonts, int Size) {
  const int super = std::clamp(512 / Size, 2, 8);
  const int hi = Size * super;
  const double unit = static_cast<double>(Size) / 32.0;  // design pixels are 1/32 of the icon
  const double rimPx = std::max(1.0, 1.25 * unit) * super;
  const double outlinePx = std::max(1.0, 1.3 * unit) * super;
  const double cornerPx = 6.0 * unit * super;
  const bool small = Size <= 24;

  // The letter: the logo's face, slanted and narrowed like the logo.
  TFace face(Fonts, kLogoFont);
  TTextStyle style;
  style.Render = TRender::Smooth;
  style.SizePx = 100;
  style.Shear = 0.2;
  style.ScaleX = 0.82;
  const double capPx = 20.0 * unit * super;
  style.SizePx = static_cast<int>(std::lround(100.0 * capPx / face.CapHeight(style)));
  TMap letter(hi, hi);
  face.Draw(letter, 0.0, (hi + capPx) / 2.0, "D", style);
  // Centre the ink.
  int left = hi, right = -1, top = hi, bottom = -1;
  for (int y = 0; y < hi; ++y)
    for (int x = 0; x < hi; ++x)
      if (letter.Get(x, y) >= 0.5f) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  {
    const TMap source = letter;
    const int shiftX = (hi - (right - left + 1)) / 2 - left, shiftY = (hi - (bottom - top + 1)) / 2 - top;
    for (int y = 0; y < hi; ++y)
      for (int x = 0; x < hi; ++x) letter.At(x, y) = source.Get(x - shiftX, y - shiftY);
    left += shiftX, right += shiftX, top += shiftY, bottom += shiftY;
  }
  const TMap toInside = DistanceToInside(letter, static_cast<int>(std::ceil(outlinePx)) + 1);
  const double bevelPx = 1.2 * unit * super;
  TMap heightMap = DistanceToOutside(letter, static_cast<int>(std::ceil(bevelPx)) + 2);
  for (float& v : heightMap.V) v = static_cast<float>(std::min(static_cast<double>(v), bevelPx) / bevelPx);
  heightMap = Blur(heightMap, std::max(1, static_cast<int>(std::lround(bevelPx / 4.0))));
  auto height = [&](int X, int Y) { return static_cast<double>(heightMap.Get(X, Y)); };

  // Glints (from 64 px up, where they have room): soft four-armed stars on
  // the upper left of the stem and the lower right of the bowl, whose arms
  // fade out over an eighth of the icon.
  struct TSpot {
    double X, Y;
  };
  std::vector<TSpot> glints;
  if (Size >= 64) {
    // The first ink met going along a row, moved into the stroke.
    auto firstInk = [&](int Row, int From, int Step) {
      for (int x = From; x >= 0 && x < hi; x += Step)
        if (letter.Get(x, Row) >= 0.5f) return x + Step * static_cast<int>(1.6 * unit * super);
      return From;
    };
    const int upper = top + (bottom - top) / 6, lower = top + (bottom - top) * 5 / 6;
    glints.push_back({firstInk(upper, 0, 1) + 0.5, upper + 0.5});
    glints.push_back({firstInk(lower, hi - 1, -1) + 0.5, lower + 0.5});
  }
  const double armPx = Size / 8.0 * super, widthPx = 0.45 * unit * super, corePx = 0.9 * unit * super;
  auto glintWeight = [&](double X, double Y) {
    double w = 0;
    for (const TSpot& g : glints) {
      const double dx = std::fabs(X - g.X), dy = std::fabs(Y - g.Y);
      auto arm = [&](double Along, double Across) {
        if (Along >= armPx) return 0.0;
        const double fade = 1.0 - Along / armPx;
        return fade * fade * std::exp(-(Across * Across) / (widthPx * widthPx));
      };
      const double core = std::exp(-(dx * dx + dy * dy) / (corePx * corePx));
      w = std::max({w, arm(dx, dy), arm(dy, dx), core});
    }
    return w;
  };

  std::vector<uint32_t> icon(static_cast<size_t>(Size * Size));
  const double lo = 0.0, hiEdge = hi;
  for (int py = 0; py < Size; ++py)
    for (int px = 0; px < Size; ++px) {
      double r = 0, g = 0, b = 0, cover = 0;
      for (int sy = 0; sy < super; ++sy)
        for (int sx = 0; sx < super; ++sx) {
          const int x = px * super + sx, y = py * super + sy;
          const double fx = x + 0.5, fy = y + 0.5;
          if (!InRoundedSquare(fx, fy, lo, hiEdge, cornerPx)) continue;
          const double t = fy / hi;
          TColour c;
          if (!InRoundedSquare(fx, fy, lo + rimPx, hiEdge - rimPx, cornerPx - rimPx)) {
            const double v = 236.0 - 96.0 * t;  // the light rim, lit from above
            c = {v, v, v};
          } else if (!InRoundedSquare(fx, fy, lo + rimPx + super, hiEdge - rimPx - super, cornerPx - rimPx - super)) {
            c = {8, 8, 8};  // a dark line inside the rim sets it off from the panel
          } else if (letter.Get(x, y) >= 0.5f) {
            c = Gold((fy - top) / (bottom - top + 1));
            if (small) {
              // Too few pixels for a bevel to read: a brighter, flatter gold
              // keeps the letter clear of the panel.
              c = Mix(c, kGoldTop, 0.45);
            } else {
              const double gx = (height(x + 1, y) - height(x - 1, y)) * 0.5 * bevelPx;
              const double gy = (height(x, y + 1) - height(x, y - 1)) * 0.5 * bevelPx;
              const double light = std::clamp(gx * 0.6 + gy * 0.8, -1.0, 1.0);
              c = light > 0 ? Mix(c, kEdgeLight, light * 0.8) : Mix(c, kEdgeShade, -light * 0.7);
              c = Mix(c, kGlint, glintWeight(fx, fy));
            }
          } else if (toInside.Get(x, y) <= outlinePx) {
            c = {4, 4, 4};
          } else {
            const double v = 34.0 - 24.0 * t;  // the panel: dark grey, darker downwards
            c = {v, v, v};
          }
          r += c.R, g += c.G, b += c.B;
          cover += 1;
        }
      const double n = super * super;
      icon[static_cast<size_t>(py * Size + px)] = cover > 0 ? Argb(cover / n, r / cover, g / cover, b / cover) : 0;
    }
  return icon;
}

std::vector<uint32_t> FlattenIcon(const std::vector<uint32_t>& Icon) {
  std::vector<uint32_t> out(Icon.size());
  for (size_t i = 0; i < Icon.size(); ++i) {
    const double a = static_cast<double>(Icon[i] >> 24) / 255.0;
    auto blend = [&](int Shift) { return static_cast<double>((Icon[i] >> Shift) & 0xFF) * a + 15.0 * (1.0 - a); };
    out[i] = Argb(1.0, blend(16), blend(8), blend(0)) & 0xFFFFFFu;
  }
  return out;
}

}  // namespace kvvn::assets
