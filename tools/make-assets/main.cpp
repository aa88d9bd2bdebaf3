// make-assets: writes the intro's artwork into the folder given as the only
// argument: picture.bmp, glyphs.bmp, glyphs-mask.bmp, icon.bmp and the two
// previews preview-picture.png and preview-glyphs.png. The same font files
// give byte-identical output (tests/assets checks the committed copies).
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "Bmp.h"
#include "GoldGlyphs.h"
#include "InfoPicture.h"
#include "PngFile.h"
#include "Raster.h"

namespace {

using namespace kvvn::assets;

constexpr int kFrameW = 800;
constexpr int kFrameH = 600;
constexpr int kPictureX = 30;  // where the intro draws the picture
constexpr int kPictureY = 30;
constexpr uint32_t kFrameBackground = 0x0F0F0F;

// The picture as the intro shows it: at (30, 30) on the 800 x 600 frame,
// background pixels left out.
void WritePicturePreview(const std::string& Path, const TInfoPicture& Picture) {
  std::vector<uint32_t> Frame(static_cast<size_t>(kFrameW * kFrameH), kFrameBackground);
  for (int Y = 0; Y < kPictureH; ++Y)
    for (int X = 0; X < kPictureW; ++X) {
      const uint8_t I = Picture.Indices[static_cast<size_t>(Y * kPictureW + X)];
      if (I == kBackgroundIndex) continue;
      const TRgb C = Picture.Palette[I];
      Frame[static_cast<size_t>((kPictureY + Y) * kFrameW + kPictureX + X)] =
          (uint32_t{C.R} << 16) | (uint32_t{C.G} << 8) | C.B;
    }
  kvvn::render::WritePng(Path, kFrameW, kFrameH, Frame.data());
}

// All 50 images doubled, ten a row, then a sample line at natural size.
void WriteGlyphPreview(const std::string& Path, const TGlyphStrip& Strip) {
  constexpr int kScale = 2, kColumns = 10, kGap = 8;
  constexpr int kCellW = kGlyphW * kScale + kGap, kCellH = kGlyphH * kScale + kGap;
  constexpr int kW = kColumns * kCellW + kGap;
  constexpr int kSampleY = (kGlyphCount / kColumns) * kCellH + kGap * 2;
  constexpr int kH = kSampleY + kGlyphH + kGap * 2;
  std::vector<uint32_t> Out(static_cast<size_t>(kW * kH), kFrameBackground);
  auto Blit = [&](int Index, int OX, int OY, int Scale) {
    const int SX = (Index % kGlyphColumns) * kGlyphW, SY = (Index / kGlyphColumns) * kGlyphH;
    for (int Y = 0; Y < kGlyphH * Scale; ++Y)
      for (int X = 0; X < kGlyphW * Scale; ++X) {
        const size_t From = static_cast<size_t>((SY + Y / Scale) * kStripW + SX + X / Scale);
        if (Strip.Transparent[From] == 0) Out[static_cast<size_t>((OY + Y) * kW + OX + X)] = Strip.Pixels[From];
      }
  };
  for (int I = 0; I < kGlyphCount; ++I)
    Blit(I, kGap + (I % kColumns) * kCellW, kGap + (I / kColumns) * kCellH, kScale);
  const std::string_view Sample = "DROVANQUIST IS BACK!";
  const int SampleX = (kW - static_cast<int>(Sample.size()) * kGlyphW) / 2;
  for (size_t I = 0; I < Sample.size(); ++I) {
    const char C = Sample[I];
    const int Index = C >= 'A' && C <= 'Z' ? C - 'A' : C == '!' ? 28 : -1;
    if (Index >= 0) Blit(Index, SampleX + static_cast<int>(I) * kGlyphW, kSampleY, 1);
  }
  kvvn::render::WritePng(Path, kW, kH, Out.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string Dir = std::string(argv[1]) + "/";
  try {
    TFontLibrary Fonts;
    const TInfoPicture Picture = MakeInfoPicture(Fonts);
    WriteBmp8(Dir + "picture.bmp", kPictureW, kPictureH, Picture.Indices, Picture.Palette);
    const TGlyphStrip Strip = MakeGlyphStrip(Fonts);
    WriteBmp32(Dir + "glyphs.bmp", kStripW, kStripH, Strip.Pixels);
    WriteBmp1(Dir + "glyphs-mask.bmp", kStripW, kStripH, Strip.Transparent);
    WriteBmp24(Dir + "icon.bmp", kIconSize, kIconSize, MakeIcon(Fonts));
    WritePicturePreview(Dir + "preview-picture.png", Picture);
    WriteGlyphPreview(Dir + "preview-glyphs.png", Strip);

    size_t Background = 0;
    for (uint8_t I : Picture.Indices) Background += I == kBackgroundIndex ? 1 : 0;
    std::printf("picture background: %.2f %%\n", 100.0 * static_cast<double>(Background) /
                                                     static_cast<double>(Picture.Indices.size()));
  } catch (const std::exception& E) {
    std::fprintf(stderr, "make-assets: %s\n", E.what());
    return 1;
  }
  return 0;
}
