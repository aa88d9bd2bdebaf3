#include "GoldGlyphs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "FontFiles.h"

namespace kvvn::assets {
namespace {

constexpr int kSuper = 4;                // every image is drawn at 4x and averaged down
constexpr double kOutlinePx = 1.25;      // dark outline around each shape
constexpr double kBevelPx = 2.5;         // width of the lit and shaded edges
constexpr double kMaxInkWidthPx = 27.5;  // letters wider than this are narrowed

struct TColour {
  double R, G, B;
};

TColour Mix(const TColour& A, const TColour& B, double T) {
  return {A.R + (B.R - A.R) * T, A.G + (B.G - A.G) * T, A.B + (B.B - A.B) * T};
}

const TColour kGoldTop{255, 236, 130};
const TColour kGoldMiddle{246, 184, 38};
const TColour kAmberBottom{168, 82, 6};
const TColour kEdgeLight{255, 252, 222};
const TColour kEdgeShade{104, 46, 2};
const TColour kOutline{36, 16, 2};

// The body colour at hi-res row Y for a shape whose main part spans rows Top..Bottom.
TColour Gradient(double Y, double Top, double Bottom) {
  const double T = std::clamp((Y - Top) / (Bottom - Top), 0.0, 1.0);
  return T < 0.45 ? Mix(kGoldTop, kGoldMiddle, T / 0.45) : Mix(kGoldMiddle, kAmberBottom, (T - 0.45) / 0.55);
}

uint32_t Pack(const TColour& C) {
  auto Channel = [](double V) {
    return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(V)), 0, 255));
  };
  return (Channel(C.R) << 16) | (Channel(C.G) << 8) | Channel(C.B);
}

// One finished image: colours and opacity at final size.
struct TCell {
  int W = 0, H = 0;
  std::vector<uint32_t> Pixels;
  std::vector<uint8_t> Opaque;
};

// Turns a hi-res shape (coverage >= 0.5 is inside) into a gold bevelled
// image Shape.W / kSuper wide. Top and Bottom are the hi-res rows the
// gradient runs between.
TCell Gild(const TMap& Shape, double Top, double Bottom) {
  const double Outline = kOutlinePx * kSuper;
  const double Bevel = kBevelPx * kSuper;
  const TMap ToInside = DistanceToInside(Shape, static_cast<int>(std::ceil(Outline)) + 1);
  const TMap ToOutside = DistanceToOutside(Shape, static_cast<int>(std::ceil(Bevel)) + 2);
  auto Height = [&](int X, int Y) {
    return std::min(static_cast<double>(ToOutside.Get(X, Y)), Bevel) / Bevel;
  };
  TCell Cell;
  Cell.W = Shape.W / kSuper;
  Cell.H = Shape.H / kSuper;
  Cell.Pixels.assign(static_cast<size_t>(Cell.W * Cell.H), 0);
  Cell.Opaque.assign(static_cast<size_t>(Cell.W * Cell.H), 0);
  for (int CY = 0; CY < Cell.H; ++CY)
    for (int CX = 0; CX < Cell.W; ++CX) {
      TColour Sum{0, 0, 0};
      int Count = 0;
      for (int SY = 0; SY < kSuper; ++SY)
        for (int SX = 0; SX < kSuper; ++SX) {
          const int X = CX * kSuper + SX, Y = CY * kSuper + SY;
          TColour C;
          if (Shape.Get(X, Y) >= 0.5f) {
            // Slope of a roof that rises over the bevel width: facing the
            // top-left light it brightens, facing away it darkens.
            const double GX = (Height(X + 1, Y) - Height(X - 1, Y)) * 0.5 * Bevel;
            const double GY = (Height(X, Y + 1) - Height(X, Y - 1)) * 0.5 * Bevel;
            const double Light = std::clamp((GX + GY) * 0.7071, -1.0, 1.0);
            C = Gradient(Y, Top, Bottom);
            C = Light > 0 ? Mix(C, kEdgeLight, Light * 0.85) : Mix(C, kEdgeShade, -Light * 0.8);
          } else if (ToInside.Get(X, Y) <= Outline) {
            C = kOutline;
          } else {
            continue;
          }
          Sum = {Sum.R + C.R, Sum.G + C.G, Sum.B + C.B};
          ++Count;
        }
      if (Count * 2 < kSuper * kSuper) continue;  // under half covered: transparent
      const size_t I = static_cast<size_t>(CY * Cell.W + CX);
      Cell.Pixels[I] = Pack({Sum.R / Count, Sum.G / Count, Sum.B / Count});
      // Opaque pixels are never 0, so 0 marks "transparent" in the colour strip too.
      if (Cell.Pixels[I] == 0) Cell.Pixels[I] = 0x010101;
      Cell.Opaque[I] = 1;
    }
  return Cell;
}

struct TInkBox {
  int Left, Right;  // hi-res columns, inclusive
  bool Empty;
};

TInkBox Ink(const TMap& M) {
  TInkBox Box{M.W, -1, true};
  for (int Y = 0; Y < M.H; ++Y)
    for (int X = 0; X < M.W; ++X)
      if (M.Get(X, Y) >= 0.5f) {
        Box.Left = std::min(Box.Left, X);
        Box.Right = std::max(Box.Right, X);
        Box.Empty = false;
      }
  return Box;
}

// Sets Ch centred in a hi-res cell of CellW x CellH (final pixels) with the
// capitals' top at CapTop and their height CapPx; narrows wide letters.
TMap SetCharacter(TFace& Face, char Ch, int CellW, int CellH, double CapTop, double CapPx) {
  TTextStyle Style;
  Style.Render = TRender::Smooth;
  Style.SizePx = 100 * kSuper;
  const double Ratio = Face.CapHeight(Style) / Style.SizePx;
  Style.SizePx = static_cast<int>(std::lround(CapPx * kSuper / Ratio));
  const double Baseline = (CapTop + CapPx) * kSuper;
  const std::string Text(1, Ch);
  for (int Pass = 0; Pass < 2; ++Pass) {
    TMap Wide(CellW * kSuper * 2, CellH * kSuper);
    Face.Draw(Wide, CellW * kSuper / 2.0, Baseline, Text, Style);
    const TInkBox Box = Ink(Wide);
    if (Box.Empty) throw std::runtime_error(std::string("no outline for ") + Ch);
    const double Width = Box.Right - Box.Left + 1;
    if (Pass == 0 && Width > kMaxInkWidthPx * kSuper) {
      Style.ScaleX = kMaxInkWidthPx * kSuper / Width;
      continue;
    }
    TMap Cell(CellW * kSuper, CellH * kSuper);
    const int Shift = (Cell.W - static_cast<int>(Width)) / 2 - Box.Left;
    for (int Y = 0; Y < Cell.H; ++Y)
      for (int X = 0; X < Cell.W; ++X) Cell.At(X, Y) = Wide.Get(X - Shift, Y);
    return Cell;
  }
  throw std::logic_error("unreachable");
}

// A four-pointed star (astroid) of radius RadiusPx, optionally with a
// smaller diagonal star behind it, centred in a glyph cell.
TMap Sparkle(double RadiusPx, double DiagonalPx) {
  TMap Cell(kGlyphW * kSuper, kGlyphH * kSuper);
  const double CX = kGlyphW * kSuper / 2.0, CY = kGlyphH * kSuper / 2.0;
  auto Star = [](double DX, double DY, double R) {
    return std::sqrt(std::fabs(DX)) + std::sqrt(std::fabs(DY)) <= std::sqrt(R);
  };
  for (int Y = 0; Y < Cell.H; ++Y)
    for (int X = 0; X < Cell.W; ++X) {
      const double DX = (X + 0.5 - CX) / kSuper, DY = (Y + 0.5 - CY) / kSuper;
      // The diagonal star: the same shape turned by 45 degrees.
      const double U = (DX + DY) * 0.7071, V = (DX - DY) * 0.7071;
      if (Star(DX, DY, RadiusPx) || (DiagonalPx > 0 && Star(U, V, DiagonalPx))) Cell.At(X, Y) = 1.0f;
    }
  return Cell;
}

void Place(TGlyphStrip& Strip, int Slot, const TCell& Cell) {
  const int OX = (Slot % kGlyphColumns) * kGlyphW, OY = (Slot / kGlyphColumns) * kGlyphH;
  for (int Y = 0; Y < kGlyphH; ++Y)
    for (int X = 0; X < kGlyphW; ++X) {
      const size_t From = static_cast<size_t>(Y * Cell.W + X);
      const size_t To = static_cast<size_t>((OY + Y) * kStripW + OX + X);
      Strip.Pixels[To] = Cell.Pixels[From];
      Strip.Transparent[To] = Cell.Opaque[From] != 0 ? 0 : 1;
    }
}

constexpr double kCapTopPx = 4.5;  // capitals span rows 4.5 .. 28, outline 3.25 .. 29.25
constexpr double kCapPx = 23.5;
constexpr const char kPunctuation[] = ".,!?-";

}  // namespace

TGlyphStrip MakeGlyphStrip(const TFontLibrary& Fonts) {
  TFace Face(Fonts, kGlyphFont);
  TGlyphStrip Strip;
  Strip.Pixels.assign(static_cast<size_t>(kStripW * kStripH), 0);
  Strip.Transparent.assign(static_cast<size_t>(kStripW * kStripH), 1);
  const double Top = kCapTopPx * kSuper, Bottom = (kCapTopPx + kCapPx) * kSuper;
  for (int I = 0; I < 26; ++I)
    Place(Strip, I, Gild(SetCharacter(Face, static_cast<char>('A' + I), kGlyphW, kGlyphH, kCapTopPx, kCapPx), Top, Bottom));
  for (int I = 0; I < 5; ++I)
    Place(Strip, 26 + I, Gild(SetCharacter(Face, kPunctuation[I], kGlyphW, kGlyphH, kCapTopPx, kCapPx), Top, Bottom));
  const double SparkleTop = (kGlyphH / 2.0 - 9.0) * kSuper, SparkleBottom = (kGlyphH / 2.0 + 9.0) * kSuper;
  Place(Strip, 32, Gild(Sparkle(11.0, 5.5), SparkleTop, SparkleBottom));
  Place(Strip, 33, Gild(Sparkle(7.0, 0.0), SparkleTop, SparkleBottom));
  return Strip;
}

std::vector<uint32_t> MakeIcon(const TFontLibrary& Fonts) {
  constexpr uint32_t kBackground = 0x0F0F0F;
  constexpr double kIconCapTop = 2.5, kIconCap = 27.0;
  TFace Face(Fonts, kGlyphFont);
  const TCell K = Gild(SetCharacter(Face, 'K', kIconSize, kIconSize, kIconCapTop, kIconCap),
                       kIconCapTop * kSuper, (kIconCapTop + kIconCap) * kSuper);
  std::vector<uint32_t> Icon(static_cast<size_t>(kIconSize * kIconSize), kBackground);
  for (size_t I = 0; I < Icon.size(); ++I)
    if (K.Opaque[I] != 0) Icon[I] = K.Pixels[I];
  return Icon;
}

}  // namespace kvvn::assets
