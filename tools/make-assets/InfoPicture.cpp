#include "InfoPicture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "FontFiles.h"

namespace kvvn::assets {
namespace {

constexpr int kCentreX = kPictureW / 2;
constexpr double kLogoWidth = 640;
constexpr int kTextGreyFloor = 150;  // anti-aliased text edges ramp no darker than this

enum class THalo { None, Shadow, Around };

// The artwork as grey levels (0 means background) plus the halo marks.
struct TArt {
  TMap Level{kPictureW, kPictureH};
  TMap HaloMarks{kPictureW, kPictureH};

  void Set(int X, int Y, double Value) {
    if (X < 0 || Y < 0 || X >= Level.W || Y >= Level.H) return;
    Level.At(X, Y) = static_cast<float>(std::clamp(Value, double{kDarkestGrey}, double{kLightestGrey}));
  }
  // Paints coverage as text of the given level: pixels under Threshold stay
  // background, partly covered ones ramp down no further than
  // kTextGreyFloor. With Fade, the level falls to Fade from the top of the
  // ink to its bottom. Halo says which background pixels next to the ink
  // become halo: all eight neighbours, or only the one below and to the
  // right (a drop shadow), or none.
  void Paint(const TMap& Coverage, double Value, double Fade, THalo Halo, float Threshold = 0.42f) {
    int top = Coverage.H, bottom = 0;
    for (int y = 0; y < Coverage.H; ++y)
      for (int x = 0; x < Coverage.W; ++x)
        if (Coverage.Get(x, y) >= Threshold) top = std::min(top, y), bottom = std::max(bottom, y);
    for (int y = top; y <= bottom; ++y) {
      const double row = Fade > 0 && bottom > top ? Value + (Fade - Value) * (y - top) / (bottom - top) : Value;
      for (int x = 0; x < Coverage.W; ++x) {
        const float c = Coverage.Get(x, y);
        if (c < Threshold) continue;
        const double k = std::clamp((c - Threshold) / (0.8 - Threshold), 0.0, 1.0);
        Set(x, y, kTextGreyFloor + 10 + (row - kTextGreyFloor - 10) * (0.55 + 0.45 * k));
        if (Halo == THalo::None) continue;
        const int from = Halo == THalo::Around ? -1 : 1;
        for (int dy = from; dy <= 1; ++dy)
          for (int dx = from; dx <= 1; ++dx)
            if (x + dx >= 0 && y + dy >= 0 && x + dx < HaloMarks.W && y + dy < HaloMarks.H)
              HaloMarks.At(x + dx, y + dy) = 1.0f;
      }
    }
  }
  void HLine(int X0, int X1, int Y, double Value) {
    for (int x = X0; x <= X1; ++x) Set(x, Y, Value);
  }
  void VLine(int X, int Y0, int Y1, double Value) {
    for (int y = Y0; y <= Y1; ++y) Set(X, y, Value);
  }
};

// Chrome at height T of the letters (0 cap line .. 1 baseline): a sky
// running from bright to mid grey, a sharp dark horizon at 55 %, then the
// ground rising from mid grey back to bright.
double Chrome(double T) {
  if (T < 0.55) return 255.0 - 105.0 * (T / 0.55);
  if (T < 0.70) return 44.0 + 76.0 * (T - 0.55) / 0.15;
  return 120.0 + 118.0 * std::min(1.0, (T - 0.70) / 0.30);
}

// A small four-armed glint of white centred on (X, Y).
void Glint(TArt& Art, int X, int Y, int Arm) {
  for (int d = -Arm; d <= Arm; ++d) {
    const double level = d == 0 ? 255.0 : 255.0 - 14.0 * std::abs(d);
    Art.Set(X + d, Y, level);
    Art.Set(X, Y + d, level);
  }
  Art.Set(X - 1, Y - 1, 236), Art.Set(X + 1, Y - 1, 236), Art.Set(X - 1, Y + 1, 236), Art.Set(X + 1, Y + 1, 236);
}

// The group logo: slanted heavy capitals with a chrome fill, a bevel lit
// from the top left, a few glints on the upper edges and a white outline
// kept apart from the letters by a background gap. Returns the logo's
// last row.
int DrawLogo(TArt& Art, TFace& Face, int Top) {
  const std::string text = "DROVANQUIST";
  TTextStyle style;
  style.Render = TRender::Smooth;
  style.SizePx = 100;
  style.Shear = 0.2;
  style.TrackingPx = 2;
  style.ScaleX = 0.7;  // tall and narrow
  // Fit the slanted word, outline included, into kLogoWidth.
  {
    const double span = Face.Measure(text, style) + Face.CapHeight(style) * style.Shear;
    style.SizePx = static_cast<int>(100.0 * kLogoWidth / span);
  }
  const double width = Face.Measure(text, style);
  const double cap = Face.CapHeight(style);
  constexpr int kPad = 12;
  // Room below the baseline for the tail of the Q.
  TMap shape(kPictureW, static_cast<int>(cap * 1.25) + 2 * kPad);
  const double baseline = kPad + cap;
  // The slant moves the tops to the right; centre the slanted block.
  Face.Draw(shape, kCentreX - width / 2.0 - cap * style.Shear / 2.0, baseline, text, style);

  constexpr double kGap = 2.6, kRing = 4.8, kBevel = 2.5;
  const TMap toInside = DistanceToInside(shape, static_cast<int>(kRing) + 1);
  const TMap toOutside = DistanceToOutside(shape, static_cast<int>(kBevel) + 2);
  auto height = [&](int X, int Y) { return std::min(static_cast<double>(toOutside.Get(X, Y)), kBevel) / kBevel; };
  const double capTop = kPad, capBottom = kPad + cap;
  int lastRow = Top;
  for (int y = 0; y < shape.H; ++y)
    for (int x = 0; x < shape.W; ++x) {
      const int py = Top + y;
      if (shape.Get(x, y) >= 0.5f) {
        // Below the baseline (the Q's tail) the ground keeps its last shade.
        const double t = std::min(1.0, (y + 0.5 - capTop) / (capBottom - capTop));
        double chrome = Chrome(t);
        const double gx = (height(x + 1, y) - height(x - 1, y)) * 0.5 * kBevel;
        const double gy = (height(x, y + 1) - height(x, y - 1)) * 0.5 * kBevel;
        const double light = std::clamp((gx + gy) * 0.7071, -1.0, 1.0);
        chrome = light > 0 ? chrome + (255 - chrome) * light * 0.75 : chrome + (60.0 - chrome) * -light * 0.6;
        Art.Set(x, py, chrome);
        lastRow = std::max(lastRow, py);
      } else {
        const double d = toInside.Get(x, y);
        if (d > kGap && d <= kRing) {
          Art.Set(x, py, d <= kGap + 1.0 ? 255 : 226);
          lastRow = std::max(lastRow, py);
        }
      }
    }
  // Glints where the light catches the top edges of D, A, Q and T.
  const double glintAt[] = {0.09, 0.40, 0.63, 0.93};
  const double left = kCentreX - kLogoWidth / 2.0;
  for (double f : glintAt) {
    const int x = static_cast<int>(std::lround(left + f * kLogoWidth));
    for (int y = 0; y < shape.H; ++y)
      if (shape.Get(x, y) >= 0.5f) {
        Glint(Art, x, Top + y + 3, 4);
        break;
      }
  }
  return lastRow;
}

// A horizontal rule with a small diamond in the middle.
void DrawRule(TArt& Art, int Y, int HalfWidth, double Value) {
  Art.HLine(kCentreX - HalfWidth, kCentreX - 8, Y, Value);
  Art.HLine(kCentreX + 8, kCentreX + HalfWidth, Y, Value);
  for (int d = 0; d <= 4; ++d) {
    Art.HLine(kCentreX - (4 - d), kCentreX + (4 - d), Y - d, 255);
    Art.HLine(kCentreX - (4 - d), kCentreX + (4 - d), Y + d, 255);
  }
}

// Corner brackets framing the artwork, the lower ones at Bottom.
void DrawCorners(TArt& Art, int Bottom) {
  constexpr int kArm = 26, kInset = 2;
  const int r = kPictureW - 1 - kInset, b = Bottom;
  for (int t = 0; t < 2; ++t) {
    Art.HLine(kInset, kInset + kArm, kInset + t, 200);
    Art.VLine(kInset + t, kInset, kInset + kArm, 200);
    Art.HLine(r - kArm, r, kInset + t, 200);
    Art.VLine(r - t, kInset, kInset + kArm, 200);
    Art.HLine(kInset, kInset + kArm, b - t, 200);
    Art.VLine(kInset + t, b - kArm, b, 200);
    Art.HLine(r - kArm, r, b - t, 200);
    Art.VLine(r - t, b - kArm, b, 200);
  }
}

void Text(TArt& Art, TFace& Face, double CentreX, int Baseline, const std::string& Line,
          const TTextStyle& Style, double Value, double Fade = 0) {
  TMap coverage(kPictureW, kPictureH);
  Face.DrawCentred(coverage, CentreX, Baseline, Line, Style);
  // Small text gets a halo, and the body text a shadow: over the densest
  // stars they would break up.
  Art.Paint(coverage, Value, Fade, Style.SizePx <= 14 ? THalo::Around : Style.SizePx <= 16 ? THalo::Shadow : THalo::None);
}

}  // namespace

TInfoPicture MakeInfoPicture(const TFontLibrary& Fonts) {
  TFace logo(Fonts, kLogoFont);
  TFace title(Fonts, kTitleFont);
  TFace body(Fonts, kBodyFont);
  TFace italic(Fonts, kItalicFont);
  TArt art;

  constexpr int kBracketBottom = kClearFromRow - 10;
  DrawCorners(art, kBracketBottom);

  // "team" above the logo, spaced out between two short rules.
  TTextStyle small{.SizePx = 15, .TrackingPx = 9, .Render = TRender::Hinted};
  const int teamHalf = static_cast<int>(title.Measure("TEAM", small) / 2);
  Text(art, title, kCentreX, 34, "TEAM", small, 235);
  art.HLine(kCentreX - teamHalf - 90, kCentreX - teamHalf - 16, 28, 190);
  art.HLine(kCentreX + teamHalf + 16, kCentreX + teamHalf + 90, 28, 190);

  const int logoBottom = DrawLogo(art, logo, 36);

  TTextStyle presents{.SizePx = 15, .TrackingPx = 3, .Render = TRender::Hinted};
  Text(art, italic, kCentreX, logoBottom + 17, "proudly presents", presents, 205);
  const int ruleTop = logoBottom + 30;
  DrawRule(art, ruleTop, 250, 185);

  TTextStyle titleStyle{.SizePx = 40, .TrackingPx = 1.5, .Render = TRender::Smooth};
  Text(art, title, kCentreX, ruleTop + 43, "LANTERNS OF QUORVETH", titleStyle, 255, 178);
  TTextStyle tag{.SizePx = 14, .TrackingPx = 4, .Render = TRender::Hinted};
  Text(art, title, kCentreX, ruleTop + 65, "A TIDE-PUZZLE ADVENTURE", tag, 196);

  TTextStyle bodyStyle{.SizePx = 16, .TrackingPx = 0.3, .Render = TRender::Hinted};
  const char* description[] = {
      "Guide the lamplighter Oswin Tarrow through the drowned city of Quorveth,",
      "where every lantern you relight raises the water somewhere else.",
      "Forty-eight hand-made rooms, three endings and a score that follows",
      "the tide. Save anywhere, think everywhere.",
  };
  for (int i = 0; i < 4; ++i) Text(art, body, kCentreX, ruleTop + 95 + i * 19, description[i], bodyStyle, 222);

  const int secondRule = ruleTop + 95 + 3 * 19 + 22;
  DrawRule(art, secondRule, 250, 185);

  TTextStyle role{.SizePx = 12, .TrackingPx = 4, .Render = TRender::Hinted};
  TTextStyle handle{.SizePx = 28, .TrackingPx = 1, .Render = TRender::Smooth};
  const char* roles[] = {"CODE", "GRAPHICS", "MUSIC"};
  const char* handles[] = {"vektorik", "lumenkai", "zebraphon"};
  for (int i = 0; i < 3; ++i) {
    const double x = kCentreX + (i - 1) * 210;
    Text(art, title, x, secondRule + 26, roles[i], role, 186);
    Text(art, title, x, secondRule + 56, handles[i], handle, 255, 195);
  }

  TTextStyle footer{.SizePx = 12, .TrackingPx = 2, .Render = TRender::Hinted};
  Text(art, body, kCentreX, kBracketBottom - 4,
       "release no. 07  \xB7  one disk  \xB7  english  \xB7  hd-installable", footer, 176);

  TInfoPicture picture;
  for (int i = 0; i < 256; ++i) {
    const auto g = static_cast<uint8_t>(i >= kDarkestGrey ? i : 0);
    picture.Palette[static_cast<size_t>(i)] = TRgb{g, g, g};
  }
  picture.Palette[kBackgroundIndex] = TRgb{15, 15, 15};
  picture.Palette[kHaloIndex] = TRgb{kHaloLevel, kHaloLevel, kHaloLevel};
  picture.Indices.assign(static_cast<size_t>(kPictureW * kPictureH), kBackgroundIndex);
  for (size_t i = 0; i < picture.Indices.size(); ++i) {
    const float v = art.Level.V[i];
    if (v > 0.0f) picture.Indices[i] = static_cast<uint8_t>(std::lround(v));
    else if (art.HaloMarks.V[i] > 0.0f) picture.Indices[i] = kHaloIndex;
    if (static_cast<int>(i) / kPictureW >= kClearFromRow && picture.Indices[i] != kBackgroundIndex)
      throw std::logic_error("the picture's artwork reaches into the band above the scroller");
  }
  return picture;
}

}  // namespace kvvn::assets
