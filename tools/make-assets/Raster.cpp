/*
 * Turns text into coverage by walking a pen along the string: each byte is looked up as a glyph,
 * kerned against the one before and loaded under the size and transform set on the face. Measuring
 * and drawing repeat the same pen arithmetic, which is what lets centred text be placed from its
 * measured width. The distance maps come from one search run with opposite tests around the 0.5
 * threshold.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kvvn::assets {

namespace {
// The outline's own advance, not the hinter's rounded one, so that letter
// spacing stays even in hinted text.
double Advance(FT_GlyphSlot Glyph, const TTextStyle& Style) {
  // FreeType gives this advance in 16.16 fixed point and leaves the face's transform out of it, so
  // ScaleX is applied here: 655360 is 10 px, or 7 px at ScaleX 0.7.
  return static_cast<double>(Glyph->linearHoriAdvance) / 65536.0 * Style.ScaleX;
}
}  // namespace

TFontLibrary::TFontLibrary() {
  if (FT_Init_FreeType(&Lib) != 0) throw std::runtime_error("FreeType did not start");
}

// FreeType also destroys faces still open on the library, so every TFace must be gone before its
// TFontLibrary.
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

// Size and transform are state of the face and persist between calls, so this must run before a
// glyph is loaded in another style. Matrix entries are 16.16 (Shear 0.2 becomes 13107) and the pen
// shift is in 1/64 pixel (0.25 becomes 16).
void TFace::Prepare(const TTextStyle& Style, double PenFraction) {
  if (FT_Set_Pixel_Sizes(Face, 0, static_cast<FT_UInt>(Style.SizePx)) != 0)
    throw std::runtime_error("cannot size font " + Path);
  FT_Matrix matrix;
  matrix.xx = static_cast<FT_Fixed>(std::lround(Style.ScaleX * 65536.0));
  matrix.xy = static_cast<FT_Fixed>(std::lround(Style.Shear * 65536.0));
  matrix.yx = 0;
  matrix.yy = 0x10000;
  FT_Vector delta;
  delta.x = static_cast<FT_Pos>(std::lround(PenFraction * 64.0));
  delta.y = 0;
  FT_Set_Transform(Face, &matrix, &delta);
}

double TFace::Measure(std::string_view Text, const TTextStyle& Style) {
  Prepare(Style, 0.0);
  double pen = 0;
  FT_UInt previous = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    // The cast keeps bytes above 0x7F positive, so "\xB7" is looked up as character 0xB7 and not
    // as a huge sign-extended code.
    const FT_UInt index = FT_Get_Char_Index(Face, static_cast<unsigned char>(Text[i]));
    if (previous != 0 && index != 0) {
      FT_Vector kern;
      // Kerning comes back in 1/64 pixel and untransformed, so it needs the same stretch as the
      // advances.
      if (FT_Get_Kerning(Face, previous, index, FT_KERNING_UNFITTED, &kern) == 0)
        pen += static_cast<double>(kern.x) / 64.0 * Style.ScaleX;
    }
    if (FT_Load_Glyph(Face, index, LoadFlags(Style)) != 0) throw std::runtime_error("glyph load failed");
    pen += Advance(Face->glyph, Style);
    // Tracking counts only between characters: three letters get two gaps.
    if (i + 1 < Text.size()) pen += Style.TrackingPx;
    previous = index;
  }
  return pen;
}

double TFace::CapHeight(const TTextStyle& Style) {
  TTextStyle upright = Style;
  upright.Shear = 0;
  Prepare(upright, 0.0);
  if (FT_Load_Char(Face, 'H', FT_LOAD_NO_HINTING) != 0) throw std::runtime_error("glyph load failed");
  FT_BBox box;
  FT_Outline_Get_CBox(&Face->glyph->outline, &box);
  // The box is in 1/64 pixel and the outline is unhinted, so the height can be fractional.
  return static_cast<double>(box.yMax) / 64.0;
}

void TFace::Draw(TMap& Dest, double X, double Baseline, std::string_view Text, const TTextStyle& Style) {
  double pen = X;
  FT_UInt previous = 0;
  const int baseRow = static_cast<int>(std::lround(Baseline));
  const bool mono = Style.Render == TRender::Mono;
  for (unsigned char ch : Text) {
    const FT_UInt index = FT_Get_Char_Index(Face, ch);
    if (previous != 0 && index != 0) {
      FT_Vector kern;
      Prepare(Style, 0.0);
      if (FT_Get_Kerning(Face, previous, index, FT_KERNING_UNFITTED, &kern) == 0)
        pen += static_cast<double>(kern.x) / 64.0 * Style.ScaleX;
    }
    // Hinted text sits on whole pixels so that stems stay crisp.
    const double whole = std::floor(Style.Render == TRender::Smooth ? pen : std::round(pen));
    // Smooth text passes the pen's fraction into the outline: pen 10.25 draws at column 10,
    // shifted by 0.25. Other modes round 10.6 to 11 with no shift. The pen itself stays unrounded,
    // so rounding errors do not add up along the line.
    Prepare(Style, Style.Render == TRender::Smooth ? pen - whole : 0.0);
    FT_Int32 flags = LoadFlags(Style) | FT_LOAD_RENDER;
    if (FT_Load_Glyph(Face, index, flags) != 0) throw std::runtime_error("glyph render failed");
    const FT_GlyphSlot glyph = Face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int left = static_cast<int>(whole) + glyph->bitmap_left;
    // bitmap_top counts upwards from the baseline while map rows count downwards: baseline row 34
    // and bitmap_top 11 start the glyph at row 23.
    const int top = baseRow - glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        float c;
        // One-bit bitmaps pack eight pixels to a byte, leftmost in the highest bit: column 10 is
        // mask 0x20 of byte 1.
        if (mono || bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
          c = (line[col / 8] & (0x80 >> (col % 8))) != 0 ? 1.0f : 0.0f;
        else
          c = static_cast<float>(line[col]) / 255.0f;
        const int dx = left + static_cast<int>(col);
        const int dy = top + static_cast<int>(row);
        if (dx < 0 || dy < 0 || dx >= Dest.W || dy >= Dest.H) continue;
        float& d = Dest.At(dx, dy);
        d = std::max(d, c);
      }
    pen += Advance(glyph, Style) + Style.TrackingPx;
    previous = index;
  }
}

void TFace::DrawCentred(TMap& Dest, double CentreX, double Baseline, std::string_view Text,
                        const TTextStyle& Style) {
  // A 101 px text centred on 370 starts at 319.5.
  Draw(Dest, CentreX - Measure(Text, Style) / 2.0, Baseline, Text, Style);
}

namespace {
// Shared brute-force search: for each pixel where Start(value) holds, the
// distance to the nearest pixel where Target(value) holds.
template <typename FStart, typename FTarget>
TMap Distance(const TMap& Mask, int Radius, FStart Start, FTarget Target, bool OutsideIsTarget) {
  // Pixels that fail Start keep this map's initial 0.
  TMap out(Mask.W, Mask.H);
  const float far = static_cast<float>(Radius + 1);
  for (int y = 0; y < Mask.H; ++y)
    for (int x = 0; x < Mask.W; ++x) {
      if (!Start(Mask.Get(x, y))) continue;
      // Starting one step beyond Radius makes "nothing found" come out as Radius + 1. It also
      // drops far corners of the square window: with Radius 5 the limit is 36, so offset (5,5) at
      // 50 is skipped while (5,3) at 34 still counts.
      int best = (Radius + 1) * (Radius + 1);
      for (int dy = -Radius; dy <= Radius; ++dy)
        for (int dx = -Radius; dx <= Radius; ++dx) {
          const int d2 = dx * dx + dy * dy;
          if (d2 >= best) continue;
          const int sx = x + dx, sy = y + dy;
          const bool outside = sx < 0 || sy < 0 || sx >= Mask.W || sy >= Mask.H;
          if (outside ? OutsideIsTarget : Target(Mask.Get(sx, sy))) best = d2;
        }
      out.At(x, y) = std::min(far, static_cast<float>(std::sqrt(static_cast<double>(best))));
    }
  return out;
}
}  // namespace

TMap DistanceToInside(const TMap& Mask, int Radius) {
  // Off-map pixels never count as ink here.
  return Distance(
      Mask, Radius, [](float V) { return V < 0.5f; }, [](float V) { return V >= 0.5f; }, false);
}

TMap DistanceToOutside(const TMap& Mask, int Radius) {
  // Off-map pixels do count as outside, so ink touching the map's border gets distance 1 there.
  return Distance(
      Mask, Radius, [](float V) { return V >= 0.5f; }, [](float V) { return V < 0.5f; }, true);
}

TMap Shrink(const TMap& Source, int Factor) {
  // Integer division drops leftover columns and rows: a width of 33 shrunk by 4 gives 8, and the
  // last column is not read.
  TMap out(Source.W / Factor, Source.H / Factor);
  const float area = static_cast<float>(Factor * Factor);
  for (int y = 0; y < out.H; ++y)
    for (int x = 0; x < out.W; ++x) {
      float sum = 0;
      for (int sy = 0; sy < Factor; ++sy)
        for (int sx = 0; sx < Factor; ++sx) sum += Source.Get(x * Factor + sx, y * Factor + sy);
      out.At(x, y) = sum / area;
    }
  return out;
}

}  // namespace kvvn::assets
