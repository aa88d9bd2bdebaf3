#include "Icon.h"

#include <algorithm>
#include <cmath>

#include "FontFiles.h"

namespace kvvn::assets {
namespace {

uint32_t Argb(double Alpha, double R, double G, double B) {
  auto channel = [](double V) { return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(V)), 0, 255)); };
  return (channel(Alpha * 255.0) << 24) | (channel(R) << 16) | (channel(G) << 8) | channel(B);
}

// Chrome shade at height T (0 top .. 1 bottom of the letter): bright sky
// fading to mid grey, a sharp dark horizon at 55 %, then ground rising
// from mid grey back to bright.
double Chrome(double T) {
  if (T < 0.55) return 255.0 - 105.0 * (T / 0.55);
  if (T < 0.70) return 44.0 + 76.0 * (T - 0.55) / 0.15;
  return 120.0 + 118.0 * std::min(1.0, (T - 0.70) / 0.30);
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
  const TMap toOutside = DistanceToOutside(letter, static_cast<int>(std::ceil(bevelPx)) + 2);
  auto height = [&](int X, int Y) { return std::min(static_cast<double>(toOutside.Get(X, Y)), bevelPx) / bevelPx; };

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
          double v;
          if (!InRoundedSquare(fx, fy, lo + rimPx, hiEdge - rimPx, cornerPx - rimPx)) {
            v = 236.0 - 96.0 * t;  // the light rim, lit from above
          } else if (!InRoundedSquare(fx, fy, lo + rimPx + super, hiEdge - rimPx - super, cornerPx - rimPx - super)) {
            v = 8.0;  // a dark line inside the rim sets it off from the panel
          } else if (letter.Get(x, y) >= 0.5f) {
            v = Chrome((fy - top) / (bottom - top + 1));
            if (small) {
              // Too few pixels for bevel and horizon to read: a brighter,
              // flatter chrome keeps the letter clear of the panel.
              v = 255.0 - (255.0 - v) * 0.45;
              r += v, g += v, b += v;
              cover += 1;
              continue;
            }
            const double gx = (height(x + 1, y) - height(x - 1, y)) * 0.5 * bevelPx;
            const double gy = (height(x, y + 1) - height(x, y - 1)) * 0.5 * bevelPx;
            const double light = std::clamp(gx * 0.6 + gy * 0.8, -1.0, 1.0);
            v = light > 0 ? v + (255.0 - v) * light * 0.7 : v * (1.0 + 0.4 * light);
          } else if (toInside.Get(x, y) <= outlinePx) {
            v = 4.0;
          } else {
            v = 50.0 - 34.0 * t;  // the panel: dark grey, darker downwards
          }
          r += v, g += v, b += v;
          cover += 1;
        }
      const double n = super * super;
      icon[static_cast<size_t>(py * Size + px)] = cover > 0 ? Argb(cover / n, r / cover, g / cover, b / cover) : 0;
    }

  // Highlights: glints where a chrome letter catches the light, on the
  // upper left of the stem and the lower right of the bowl (from 32 px up).
  if (Size >= 32) {
    auto glint = [&](int HiX, int HiY) {
      const int gx = HiX / super, gy = HiY / super;
      const int arm = std::max(1, Size / 32);
      for (int d = -arm; d <= arm; ++d)
        for (const auto& [ox, oy] : {std::pair{d, 0}, std::pair{0, d}}) {
          const int x = gx + ox, y = gy + oy;
          if (x < 0 || y < 0 || x >= Size || y >= Size) continue;
          const double level = d == 0 ? 255.0 : 232.0;
          icon[static_cast<size_t>(y * Size + x)] = Argb(1.0, level, level, level);
        }
    };
    // The first ink met going right along a row, moved into the stroke.
    auto firstInk = [&](int Row, int From, int Step) {
      for (int x = From; x >= 0 && x < hi; x += Step)
        if (letter.Get(x, Row) >= 0.5f) return x + Step * static_cast<int>(1.6 * unit * super);
      return From;
    };
    const int upper = top + (bottom - top) / 6, lower = top + (bottom - top) * 5 / 6;
    glint(firstInk(upper, 0, 1), upper);
    glint(firstInk(lower, hi - 1, -1), lower);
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
