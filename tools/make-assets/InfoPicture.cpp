#include "InfoPicture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "FontFiles.h"

namespace kvvn::assets {
namespace {

constexpr int kCentreX = kPictureW / 2;
constexpr double kLogoWidth = 640;

// The artwork as grey levels; 0 means background.
struct TArt {
  TMap Level{kPictureW, kPictureH};

  void Set(int X, int Y, double Value) {
    if (X < 0 || Y < 0 || X >= Level.W || Y >= Level.H) return;
    Level.At(X, Y) = static_cast<float>(std::clamp(Value, double{kDarkestGrey}, double{kLightestGrey}));
  }
  void Clear(int X, int Y) {
    if (X < 0 || Y < 0 || X >= Level.W || Y >= Level.H) return;
    Level.At(X, Y) = 0.0f;
  }
  // Paints coverage as text of the given level: pixels under Threshold stay
  // background, partly covered ones ramp down no further than kDarkestGrey.
  // With Fade, the level falls to Fade from the top of the ink to its bottom.
  void Paint(const TMap& Coverage, double Value, double Fade = 0, float Threshold = 0.42f) {
    int Top = Coverage.H, Bottom = 0;
    for (int Y = 0; Y < Coverage.H; ++Y)
      for (int X = 0; X < Coverage.W; ++X)
        if (Coverage.Get(X, Y) >= Threshold) Top = std::min(Top, Y), Bottom = std::max(Bottom, Y);
    for (int Y = Top; Y <= Bottom; ++Y) {
      const double Row = Fade > 0 && Bottom > Top ? Value + (Fade - Value) * (Y - Top) / (Bottom - Top) : Value;
      for (int X = 0; X < Coverage.W; ++X) {
        const float C = Coverage.Get(X, Y);
        if (C < Threshold) continue;
        const double K = std::clamp((C - Threshold) / (0.8 - Threshold), 0.0, 1.0);
        Set(X, Y, kDarkestGrey + 10 + (Row - kDarkestGrey - 10) * (0.55 + 0.45 * K));
      }
    }
  }
  void HLine(int X0, int X1, int Y, double Value) {
    for (int X = X0; X <= X1; ++X) Set(X, Y, Value);
  }
  void VLine(int X, int Y0, int Y1, double Value) {
    for (int Y = Y0; Y <= Y1; ++Y) Set(X, Y, Value);
  }
};

// The group logo: slanted heavy capitals with a chrome fill (bright sky, a
// dark horizon at mid-height, bright ground), a bevel lit from the top left,
// speed slits through the lower half and a white outline kept apart from the
// letters by a background gap.
void DrawLogo(TArt& Art, TFace& Face, int Top) {
  const std::string Text = "DROVANQUIST";
  TTextStyle Style;
  Style.Render = TRender::Smooth;
  Style.SizePx = 100;
  Style.Shear = 0.2;
  Style.TrackingPx = 2;
  Style.ScaleX = 0.7;  // tall and narrow
  // Fit the slanted word, outline included, into kLogoWidth.
  {
    const double Span = Face.Measure(Text, Style) + Face.CapHeight(Style) * Style.Shear;
    Style.SizePx = static_cast<int>(100.0 * kLogoWidth / Span);
  }
  const double Width = Face.Measure(Text, Style);
  const double Cap = Face.CapHeight(Style);
  constexpr int kPad = 12;
  // Room below the baseline for the tail of the Q.
  TMap Shape(kPictureW, static_cast<int>(Cap * 1.25) + 2 * kPad);
  const double Baseline = kPad + Cap;
  // The slant moves the tops to the right; centre the slanted block.
  Face.Draw(Shape, kCentreX - Width / 2.0 - Cap * Style.Shear / 2.0, Baseline, Text, Style);

  constexpr double kGap = 2.6, kRing = 5.6, kBevel = 5.0;
  const TMap ToInside = DistanceToInside(Shape, static_cast<int>(kRing) + 1);
  const TMap ToOutside = DistanceToOutside(Shape, static_cast<int>(kBevel) + 2);
  auto Height = [&](int X, int Y) { return std::min(static_cast<double>(ToOutside.Get(X, Y)), kBevel) / kBevel; };
  const double CapTop = kPad, CapBottom = kPad + Cap;
  for (int Y = 0; Y < Shape.H; ++Y)
    for (int X = 0; X < Shape.W; ++X) {
      const int PY = Top + Y;
      if (Shape.Get(X, Y) >= 0.5f) {
        const double T = (Y + 0.5 - CapTop) / (CapBottom - CapTop);
        // Speed slits: background lines through the lower half, widening downwards.
        const double Slits[][2] = {{0.63, 0.655}, {0.74, 0.775}, {0.855, 0.90}};
        bool Slit = false;
        for (const auto& S : Slits) Slit = Slit || (T >= S[0] && T < S[1]);
        if (Slit) continue;
        double Chrome = T < 0.5 ? 252 - 62 * (T / 0.5) : 158 + 90 * std::min(1.0, (T - 0.5) / 0.45);
        const double GX = (Height(X + 1, Y) - Height(X - 1, Y)) * 0.5 * kBevel;
        const double GY = (Height(X, Y + 1) - Height(X, Y - 1)) * 0.5 * kBevel;
        const double Light = std::clamp((GX + GY) * 0.7071, -1.0, 1.0);
        Chrome = Light > 0 ? Chrome + (255 - Chrome) * Light : Chrome + (kDarkestGrey - Chrome) * -Light * 0.9;
        Art.Set(X, PY, Chrome);
      } else {
        const double D = ToInside.Get(X, Y);
        if (D > kGap && D <= kRing) Art.Set(X, PY, D <= kGap + 1.0 ? 255 : 232);
      }
    }
}

// A horizontal rule with a small diamond in the middle.
void DrawRule(TArt& Art, int Y, int HalfWidth, double Value) {
  Art.HLine(kCentreX - HalfWidth, kCentreX - 8, Y, Value);
  Art.HLine(kCentreX + 8, kCentreX + HalfWidth, Y, Value);
  for (int D = 0; D <= 4; ++D) {
    Art.HLine(kCentreX - (4 - D), kCentreX + (4 - D), Y - D, 255);
    Art.HLine(kCentreX - (4 - D), kCentreX + (4 - D), Y + D, 255);
  }
}

// Corner brackets framing the whole screen.
void DrawCorners(TArt& Art) {
  constexpr int kArm = 26, kInset = 2;
  const int R = kPictureW - 1 - kInset, B = kPictureH - 1 - kInset;
  for (int T = 0; T < 2; ++T) {
    Art.HLine(kInset, kInset + kArm, kInset + T, 200);
    Art.VLine(kInset + T, kInset, kInset + kArm, 200);
    Art.HLine(R - kArm, R, kInset + T, 200);
    Art.VLine(R - T, kInset, kInset + kArm, 200);
    Art.HLine(kInset, kInset + kArm, B - T, 200);
    Art.VLine(kInset + T, B - kArm, B, 200);
    Art.HLine(R - kArm, R, B - T, 200);
    Art.VLine(R - T, B - kArm, B, 200);
  }
}

void Text(TArt& Art, TFace& Face, double CentreX, int Baseline, const std::string& Line,
          const TTextStyle& Style, double Value, double Fade = 0) {
  TMap Coverage(kPictureW, kPictureH);
  Face.DrawCentred(Coverage, CentreX, Baseline, Line, Style);
  Art.Paint(Coverage, Value, Fade);
}

}  // namespace

TInfoPicture MakeInfoPicture(const TFontLibrary& Fonts) {
  TFace Logo(Fonts, kLogoFont);
  TFace Title(Fonts, kTitleFont);
  TFace Body(Fonts, kBodyFont);
  TFace Italic(Fonts, kItalicFont);
  TArt Art;

  DrawCorners(Art);

  // "team" above the logo, spaced out between two short rules.
  TTextStyle Small{.SizePx = 15, .TrackingPx = 9, .Render = TRender::Hinted};
  const double TeamWidth = Title.Measure("TEAM", Small);
  Text(Art, Title, kCentreX, 38, "TEAM", Small, 235);
  Art.HLine(kCentreX - static_cast<int>(TeamWidth / 2) - 90, kCentreX - static_cast<int>(TeamWidth / 2) - 16, 32, 190);
  Art.HLine(kCentreX + static_cast<int>(TeamWidth / 2) + 16, kCentreX + static_cast<int>(TeamWidth / 2) + 90, 32, 190);

  DrawLogo(Art, Logo, 42);

  TTextStyle Presents{.SizePx = 15, .TrackingPx = 3, .Render = TRender::Hinted};
  Text(Art, Italic, kCentreX, 193, "proudly presents", Presents, 205);

  DrawRule(Art, 209, 250, 185);

  TTextStyle TitleStyle{.SizePx = 42, .TrackingPx = 1.5, .Render = TRender::Smooth};
  Text(Art, Title, kCentreX, 255, "LANTERNS OF QUORVETH", TitleStyle, 255, 178);
  TTextStyle Tag{.SizePx = 14, .TrackingPx = 4, .Render = TRender::Hinted};
  Text(Art, Title, kCentreX, 279, "A TIDE-PUZZLE ADVENTURE", Tag, 190);

  TTextStyle BodyStyle{.SizePx = 16, .TrackingPx = 0.3, .Render = TRender::Hinted};
  const char* Description[] = {
      "Guide the lamplighter Oswin Tarrow through the drowned city of Quorveth,",
      "where every lantern you relight raises the water somewhere else.",
      "Forty-eight hand-made rooms, three endings and a score that follows",
      "the tide. Save anywhere, think everywhere.",
  };
  for (int I = 0; I < 4; ++I) Text(Art, Body, kCentreX, 311 + I * 20, Description[I], BodyStyle, 218);

  DrawRule(Art, 398, 250, 185);

  TTextStyle Role{.SizePx = 12, .TrackingPx = 4, .Render = TRender::Hinted};
  TTextStyle Handle{.SizePx = 28, .TrackingPx = 1, .Render = TRender::Smooth};
  const char* Roles[] = {"CODE", "GRAPHICS", "MUSIC"};
  const char* Handles[] = {"vektorik", "lumenkai", "zebraphon"};
  for (int I = 0; I < 3; ++I) {
    const double X = kCentreX + (I - 1) * 210;
    Text(Art, Title, X, 426, Roles[I], Role, 180);
    Text(Art, Title, X, 457, Handles[I], Handle, 255, 195);
  }

  TTextStyle Footer{.SizePx = 12, .TrackingPx = 2, .Render = TRender::Hinted};
  Text(Art, Body, kCentreX, 488, "release no. 07  \xB7  one disk  \xB7  english  \xB7  hd-installable", Footer, 170);

  TInfoPicture Picture;
  for (int I = 0; I < 256; ++I) {
    const auto G = static_cast<uint8_t>(I >= kDarkestGrey ? I : 0);
    Picture.Palette[static_cast<size_t>(I)] = TRgb{G, G, G};
  }
  Picture.Palette[kBackgroundIndex] = TRgb{15, 15, 15};
  Picture.Indices.assign(static_cast<size_t>(kPictureW * kPictureH), kBackgroundIndex);
  for (size_t I = 0; I < Picture.Indices.size(); ++I) {
    const float V = Art.Level.V[I];
    if (V > 0.0f) Picture.Indices[I] = static_cast<uint8_t>(std::lround(V));
  }
  return Picture;
}

}  // namespace kvvn::assets
