#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kvvn::assets {

namespace {
// The outline's own advance, not the hinter's rounded one, so that letter
// spacing stays even in hinted text.
double Advance(FT_GlyphSlot Glyph, const TTextStyle& Style) {
  return static_cast<double>(Glyph->linearHoriAdvance) / 65536.0 * Style.ScaleX;
}
}  // namespace

TFontLibrary::TFontLibrary() {
  if (FT_Init_FreeType(&Lib) != 0) throw std::runtime_error("FreeType did not start");
}

TFontLibrary::~TFontLibrary() { FT_Done_FreeType(Lib); }

TFace::TFace(const TFontLibrary& Library, const std::string& FontPath) : Path(FontPath) {
  if (FT_New_Face(Library.Handle(), Path.c_str(), 0, &Face) != 0)
    throw std::runtime_error("cannot open font " + Path +
                             " (install the font packages listed in scripts/packages.txt)");
}

TFace::~TFace() { FT_Done_Face(Face); }

FT_Int32 TFace::LoadFlags(const TTextStyle& Style) const {
  switch (Style.Render) {
    case TRender::Smooth: return FT_LOAD_NO_HINTING;
    case TRender::Hinted: return FT_LOAD_TARGET_LIGHT;
    case TRender::Mono: return FT_LOAD_TARGET_MONO;
  }
  return FT_LOAD_DEFAULT;
}

void TFace::Prepare(const TTextStyle& Style, double PenFraction) {
  if (FT_Set_Pixel_Sizes(Face, 0, static_cast<FT_UInt>(Style.SizePx)) != 0)
    throw std::runtime_error("cannot size font " + Path);
  FT_Matrix M;
  M.xx = static_cast<FT_Fixed>(std::lround(Style.ScaleX * 65536.0));
  M.xy = static_cast<FT_Fixed>(std::lround(Style.Shear * 65536.0));
  M.yx = 0;
  M.yy = 0x10000;
  FT_Vector Delta;
  Delta.x = static_cast<FT_Pos>(std::lround(PenFraction * 64.0));
  Delta.y = 0;
  FT_Set_Transform(Face, &M, &Delta);
}

double TFace::Measure(std::string_view Text, const TTextStyle& Style) {
  Prepare(Style, 0.0);
  double Pen = 0;
  FT_UInt Previous = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    const FT_UInt Index = FT_Get_Char_Index(Face, static_cast<unsigned char>(Text[I]));
    if (Previous != 0 && Index != 0) {
      FT_Vector Kern;
      if (FT_Get_Kerning(Face, Previous, Index, FT_KERNING_UNFITTED, &Kern) == 0)
        Pen += static_cast<double>(Kern.x) / 64.0 * Style.ScaleX;
    }
    if (FT_Load_Glyph(Face, Index, LoadFlags(Style)) != 0) throw std::runtime_error("glyph load failed");
    Pen += Advance(Face->glyph, Style);
    if (I + 1 < Text.size()) Pen += Style.TrackingPx;
    Previous = Index;
  }
  return Pen;
}

double TFace::CapHeight(const TTextStyle& Style) {
  TTextStyle Upright = Style;
  Upright.Shear = 0;
  Prepare(Upright, 0.0);
  if (FT_Load_Char(Face, 'H', FT_LOAD_NO_HINTING) != 0) throw std::runtime_error("glyph load failed");
  FT_BBox Box;
  FT_Outline_Get_CBox(&Face->glyph->outline, &Box);
  return static_cast<double>(Box.yMax) / 64.0;
}

void TFace::Draw(TMap& Dest, double X, double Baseline, std::string_view Text, const TTextStyle& Style) {
  double Pen = X;
  FT_UInt Previous = 0;
  const int BaseRow = static_cast<int>(std::lround(Baseline));
  const bool Mono = Style.Render == TRender::Mono;
  for (unsigned char Ch : Text) {
    const FT_UInt Index = FT_Get_Char_Index(Face, Ch);
    if (Previous != 0 && Index != 0) {
      FT_Vector Kern;
      Prepare(Style, 0.0);
      if (FT_Get_Kerning(Face, Previous, Index, FT_KERNING_UNFITTED, &Kern) == 0)
        Pen += static_cast<double>(Kern.x) / 64.0 * Style.ScaleX;
    }
    // Hinted text sits on whole pixels so that stems stay crisp.
    const double Whole = std::floor(Style.Render == TRender::Smooth ? Pen : std::round(Pen));
    Prepare(Style, Style.Render == TRender::Smooth ? Pen - Whole : 0.0);
    FT_Int32 Flags = LoadFlags(Style) | FT_LOAD_RENDER;
    if (FT_Load_Glyph(Face, Index, Flags) != 0) throw std::runtime_error("glyph render failed");
    const FT_GlyphSlot G = Face->glyph;
    const FT_Bitmap& B = G->bitmap;
    const int Left = static_cast<int>(Whole) + G->bitmap_left;
    const int Top = BaseRow - G->bitmap_top;
    for (unsigned Row = 0; Row < B.rows; ++Row)
      for (unsigned Col = 0; Col < B.width; ++Col) {
        const unsigned char* Line = B.buffer + static_cast<ptrdiff_t>(Row) * B.pitch;
        float C;
        if (Mono || B.pixel_mode == FT_PIXEL_MODE_MONO)
          C = (Line[Col / 8] & (0x80 >> (Col % 8))) != 0 ? 1.0f : 0.0f;
        else
          C = static_cast<float>(Line[Col]) / 255.0f;
        const int DX = Left + static_cast<int>(Col);
        const int DY = Top + static_cast<int>(Row);
        if (DX < 0 || DY < 0 || DX >= Dest.W || DY >= Dest.H) continue;
        float& D = Dest.At(DX, DY);
        D = std::max(D, C);
      }
    Pen += Advance(G, Style) + Style.TrackingPx;
    Previous = Index;
  }
}

void TFace::DrawCentred(TMap& Dest, double CentreX, double Baseline, std::string_view Text,
                        const TTextStyle& Style) {
  Draw(Dest, CentreX - Measure(Text, Style) / 2.0, Baseline, Text, Style);
}

namespace {
// Shared brute-force search: for each pixel where Start(value) holds, the
// distance to the nearest pixel where Target(value) holds.
template <typename FStart, typename FTarget>
TMap Distance(const TMap& Mask, int Radius, FStart Start, FTarget Target, bool OutsideIsTarget) {
  TMap Out(Mask.W, Mask.H);
  const float Far = static_cast<float>(Radius + 1);
  for (int Y = 0; Y < Mask.H; ++Y)
    for (int X = 0; X < Mask.W; ++X) {
      if (!Start(Mask.Get(X, Y))) continue;
      int Best = (Radius + 1) * (Radius + 1);
      for (int DY = -Radius; DY <= Radius; ++DY)
        for (int DX = -Radius; DX <= Radius; ++DX) {
          const int D2 = DX * DX + DY * DY;
          if (D2 >= Best) continue;
          const int SX = X + DX, SY = Y + DY;
          const bool Outside = SX < 0 || SY < 0 || SX >= Mask.W || SY >= Mask.H;
          if (Outside ? OutsideIsTarget : Target(Mask.Get(SX, SY))) Best = D2;
        }
      Out.At(X, Y) = std::min(Far, static_cast<float>(std::sqrt(static_cast<double>(Best))));
    }
  return Out;
}
}  // namespace

TMap DistanceToInside(const TMap& Mask, int Radius) {
  return Distance(
      Mask, Radius, [](float V) { return V < 0.5f; }, [](float V) { return V >= 0.5f; }, false);
}

TMap DistanceToOutside(const TMap& Mask, int Radius) {
  return Distance(
      Mask, Radius, [](float V) { return V >= 0.5f; }, [](float V) { return V < 0.5f; }, true);
}

TMap Shrink(const TMap& Source, int Factor) {
  TMap Out(Source.W / Factor, Source.H / Factor);
  const float Area = static_cast<float>(Factor * Factor);
  for (int Y = 0; Y < Out.H; ++Y)
    for (int X = 0; X < Out.W; ++X) {
      float Sum = 0;
      for (int SY = 0; SY < Factor; ++SY)
        for (int SX = 0; SX < Factor; ++SX) Sum += Source.Get(X * Factor + SX, Y * Factor + SY);
      Out.At(X, Y) = Sum / Area;
    }
  return Out;
}

}  // namespace kvvn::assets
