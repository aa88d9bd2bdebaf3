// Raster: float coverage maps, text set from FreeType outlines into them,
// and the distance measures the bevels and outlines are built from.
// Everything is plain arithmetic on IEEE doubles/floats (no libm beyond
// sqrt), so the same fonts give the same maps on every run.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <string>
#include <string_view>
#include <vector>

namespace kvvn::assets {

// A W x H field of floats, rows top to bottom; reads outside give 0.
struct TMap {
  int W = 0;
  int H = 0;
  std::vector<float> V;

  TMap() = default;
  TMap(int Width, int Height) : W(Width), H(Height), V(static_cast<size_t>(Width) * static_cast<size_t>(Height), 0.0f) {}
  float& At(int X, int Y) { return V[static_cast<size_t>(Y) * static_cast<size_t>(W) + static_cast<size_t>(X)]; }
  float Get(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= W || Y >= H) return 0.0f;
    return V[static_cast<size_t>(Y) * static_cast<size_t>(W) + static_cast<size_t>(X)];
  }
};

// How glyphs are rasterised: unhinted grey coverage (large display type),
// light-hinted grey coverage, or hinted one-bit (small crisp text).
enum class TRender { Smooth, Hinted, Mono };

struct TTextStyle {
  int SizePx = 16;         // em size in pixels
  double TrackingPx = 0;   // extra space after every character
  double ScaleX = 1.0;     // horizontal stretch of the outlines
  double Shear = 0.0;      // slant: x shifts by Shear * height above the baseline
  TRender Render = TRender::Smooth;
};

class TFontLibrary {
 public:
  TFontLibrary();
  ~TFontLibrary();
  TFontLibrary(const TFontLibrary&) = delete;
  TFontLibrary& operator=(const TFontLibrary&) = delete;
  FT_Library Handle() const { return Lib; }

 private:
  FT_Library Lib = nullptr;
};

// One font file, opened by explicit path. Throws when it cannot be opened.
class TFace {
 public:
  TFace(const TFontLibrary& Library, const std::string& Path);
  ~TFace();
  TFace(const TFace&) = delete;
  TFace& operator=(const TFace&) = delete;

  // Advance width of Text in pixels (trailing tracking not counted).
  double Measure(std::string_view Text, const TTextStyle& Style);
  // Height of the capital H above the baseline in pixels.
  double CapHeight(const TTextStyle& Style);
  // Sets Text with its pen starting at (X, Baseline); coverage is combined
  // into Dest with max().
  void Draw(TMap& Dest, double X, double Baseline, std::string_view Text, const TTextStyle& Style);
  // Same, with X chosen so the text is centred on CentreX.
  void DrawCentred(TMap& Dest, double CentreX, double Baseline, std::string_view Text,
                   const TTextStyle& Style);

 private:
  void Prepare(const TTextStyle& Style, double PenFraction);
  FT_Int32 LoadFlags(const TTextStyle& Style) const;
  FT_Face Face = nullptr;
  std::string Path;
};

// Distance in pixels from every pixel to the nearest pixel whose value is
// >= 0.5 in Mask (0 on such pixels), searched up to Radius; farther pixels get Radius + 1.
TMap DistanceToInside(const TMap& Mask, int Radius);
// Distance from every pixel of Mask (>= 0.5) to the nearest pixel outside it,
// capped the same way; 0 outside the mask.
TMap DistanceToOutside(const TMap& Mask, int Radius);

// Averages Factor x Factor blocks: the map shrunk by Factor.
TMap Shrink(const TMap& Source, int Factor);

}  // namespace kvvn::assets
