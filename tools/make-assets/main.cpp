// make-assets: writes the intro's artwork into the folder given as the only
// argument: picture.bmp, glyphs.bmp, glyphs-mask.bmp, icon.bmp, the desktop
// icons icons/kvvn-<N>.png and the previews preview-picture.png,
// preview-glyphs.png and preview-icons.png. The same font files give
// byte-identical output (tests/assets checks the committed copies).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "Bmp.h"
#include "GoldGlyphs.h"
#include "Icon.h"
#include "InfoPicture.h"
#include "Png.h"
#include "Raster.h"

namespace {

using namespace kvvn::assets;

constexpr int kFrameW = 800;
constexpr int kFrameH = 600;
constexpr int kPictureX = 30;  // where the intro draws the picture
constexpr int kPictureY = 30;
constexpr int kScrollerY = 530;  // the scroller's glyph row
constexpr uint32_t kFrameBackground = 0x0F0F0F;

// Strip images 0 to 25 are the letters, and both cases share them: 'd' and 'D' give 3. Callers
// skip the -1 given for other characters, which leaves their cell blank.
int GlyphIndex(char Ch) {
  if (Ch >= 'A' && Ch <= 'Z') return Ch - 'A';
  if (Ch >= 'a' && Ch <= 'z') return Ch - 'a';
  return -1;
}

// Draws image Index of the strip at (X, Y) of a Width-wide canvas, each
// pixel Scale x Scale, through its mask.
void BlitGlyph(std::vector<uint32_t>& Canvas, int Width, const TGlyphStrip& Strip, int Index, int X, int Y, int Scale) {
  const int sx = (Index % kGlyphColumns) * kGlyphW, sy = (Index / kGlyphColumns) * kGlyphH;
  const int height = static_cast<int>(Canvas.size()) / Width;
  for (int y = 0; y < kGlyphH * Scale; ++y)
    for (int x = 0; x < kGlyphW * Scale; ++x) {
      // Integer division repeats source pixels: at Scale 2, canvas columns 0 and 1 both read glyph
      // column 0.
      const size_t from = static_cast<size_t>((sy + y / Scale) * kStripW + sx + x / Scale);
      // Text may run past the sides or the bottom and is cut off there. Without the X tests a
      // pixel over the right edge would land at the start of the next row. Y itself has to be 0 or
      // more, as it is in the calls below.
      if (Strip.Transparent[from] != 0 || X + x < 0 || X + x >= Width || Y + y >= height) continue;
      Canvas[static_cast<size_t>((Y + y) * Width + X + x)] = Strip.Pixels[from];
    }
}

// The picture as the intro shows it: at (30, 30) on the 800 x 600 frame,
// background pixels left out, with the greeting's start on the scroller row.
void WritePicturePreview(const std::string& Path, const TInfoPicture& Picture, const TGlyphStrip& Strip) {
  std::vector<uint32_t> frame(static_cast<size_t>(kFrameW * kFrameH), kFrameBackground);
  for (int y = 0; y < kPictureH; ++y)
    for (int x = 0; x < kPictureW; ++x) {
      const uint8_t i = Picture.Indices[static_cast<size_t>(y * kPictureW + x)];
      if (i == kBackgroundIndex) continue;
      const TRgb c = Picture.Palette[i];
      frame[static_cast<size_t>((kPictureY + y) * kFrameW + kPictureX + x)] =
          (uint32_t{c.R} << 16) | (uint32_t{c.G} << 8) | c.B;
    }
  const std::string_view greeting = "team drovanquist is back";
  // Each character takes one glyph width, drawn or not, so the spaces between words keep their
  // room.
  for (size_t i = 0; i < greeting.size(); ++i)
    if (GlyphIndex(greeting[i]) >= 0)
      BlitGlyph(frame, kFrameW, Strip, GlyphIndex(greeting[i]), 16 + static_cast<int>(i) * kGlyphW, kScrollerY, 1);
  WritePngRgb(Path, kFrameW, kFrameH, frame);
}

// All 50 images doubled, ten a row, then two sample lines at natural size.
void WriteGlyphPreview(const std::string& Path, const TGlyphStrip& Strip) {
  constexpr int kScale = 2, kColumns = 10, kGap = 8;
  constexpr int kCellW = kGlyphW * kScale + kGap, kCellH = kGlyphH * kScale + kGap;
  constexpr int kW = kColumns * kCellW + kGap;
  // Counts whole rows only: 50 images at ten a row give 5. The last row's glyphs end at 5 *
  // kCellH, so the samples start two gaps, 16 pixels, below them.
  constexpr int kSampleY = (kGlyphCount / kColumns) * kCellH + kGap * 2;
  constexpr std::string_view kSamples[] = {"DROVANQUIST IS BACK!", "ANOTHER QUALITY GAME"};
  constexpr int kH = kSampleY + 2 * (kGlyphH + kGap) + kGap;
  std::vector<uint32_t> out(static_cast<size_t>(kW * kH), kFrameBackground);
  for (int i = 0; i < kGlyphCount; ++i)
    BlitGlyph(out, kW, Strip, i, kGap + (i % kColumns) * kCellW, kGap + (i / kColumns) * kCellH, kScale);
  for (int line = 0; line < 2; ++line) {
    const std::string_view sample = kSamples[line];
    // Centres the line. Both samples have 20 characters and kW is 20 * kGlyphW + 88, so x0 is 44
    // whatever the glyph width.
    const int x0 = (kW - static_cast<int>(sample.size()) * kGlyphW) / 2;
    for (size_t i = 0; i < sample.size(); ++i) {
      const int index = sample[i] == '!' ? 28 : GlyphIndex(sample[i]);
      if (index >= 0) BlitGlyph(out, kW, Strip, index, x0 + static_cast<int>(i) * kGlyphW, kSampleY + line * (kGlyphH + kGap), 1);
    }
  }
  WritePngRgb(Path, kW, kH, out);
}

// Every icon size side by side, on a dark and on a light panel.
void WriteIconPreview(const std::string& Path, const std::vector<std::vector<uint32_t>>& Icons) {
  constexpr int kGap = 12;
  int width = kGap, height = 0;
  for (const auto& icon : Icons) {
    // Icons are square but come without their side length, so it is the root of the pixel count:
    // 1024 pixels give 32. Rounding keeps a root a hair under the whole number from being cut to
    // 31.
    const int size = static_cast<int>(std::lround(std::sqrt(static_cast<double>(icon.size()))));
    width += size + kGap;
    height = std::max(height, size);
  }
  const int h = 2 * (height + 2 * kGap);
  std::vector<uint32_t> out(static_cast<size_t>(width * h));
  // The panels are filled before the icons because the blend below reads the colour already in
  // place.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < width; ++x) out[static_cast<size_t>(y * width + x)] = y < h / 2 ? 0x2B2B2B : 0xE8E8E8;
  for (int band = 0; band < 2; ++band) {
    int x0 = kGap;
    for (const auto& icon : Icons) {
      const int size = static_cast<int>(std::lround(std::sqrt(static_cast<double>(icon.size()))));
      // Smaller icons are centred on the tallest: with a height of 48, a 16-pixel icon starts 16
      // rows lower.
      const int y0 = band * (h / 2) + kGap + (height - size) / 2;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const uint32_t p = icon[static_cast<size_t>(y * size + x)];
          uint32_t& d = out[static_cast<size_t>((y0 + y) * width + x0 + x)];
          const uint32_t a = p >> 24;
          // Blends one channel by the alpha in the top byte; adding 127 rounds to nearest. Colour
          // 200 at alpha 128 over 43 (0x2B) gives (25600 + 5461 + 127) / 255 = 122. Alpha 255
          // yields the icon's colour exactly and alpha 0 leaves the panel as it was.
          auto mix = [&](int Shift) { return ((((p >> Shift) & 0xFF) * a + ((d >> Shift) & 0xFF) * (255 - a) + 127) / 255) << Shift; };
          d = mix(16) | mix(8) | mix(0);
        }
      x0 += size + kGap;
    }
  }
  WritePngRgb(Path, width, h, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  try {
    // Creates the output folder too, and accepts folders that exist already. It has to come before
    // the first write.
    std::filesystem::create_directories(dir + "icons");
    TFontLibrary fonts;
    const TInfoPicture picture = MakeInfoPicture(fonts);
    WriteBmp8(dir + "picture.bmp", kPictureW, kPictureH, picture.Indices, picture.Palette);
    const TGlyphStrip strip = MakeGlyphStrip(fonts);
    WriteBmp32(dir + "glyphs.bmp", kStripW, kStripH, strip.Pixels);
    WriteBmp1(dir + "glyphs-mask.bmp", kStripW, kStripH, strip.Transparent);
    std::vector<std::vector<uint32_t>> icons;
    for (int size : kIconSizes) {
      icons.push_back(MakeIcon(fonts, size));
      WritePngRgba(dir + "icons/kvvn-" + std::to_string(size) + ".png", size, size, icons.back());
      // The 24-bit BMP has no alpha channel, so the icon is flattened first. icon.bmp is written
      // only if kIconSize is among kIconSizes.
      if (size == kIconSize) WriteBmp24(dir + "icon.bmp", kIconSize, kIconSize, FlattenIcon(icons.back()));
    }
    WritePicturePreview(dir + "preview-picture.png", picture, strip);
    WriteGlyphPreview(dir + "preview-glyphs.png", strip);
    WriteIconPreview(dir + "preview-icons.png", icons);

    size_t background = 0;
    for (uint8_t i : picture.Indices) background += i == kBackgroundIndex ? 1 : 0;
    std::printf("picture background: %.2f %%\n", 100.0 * static_cast<double>(background) /
                                                     static_cast<double>(picture.Indices.size()));
  } catch (const std::exception& e) {
    // Exit code 1 means the work failed, 2 a wrong call. Files written before the failure stay in
    // the folder.
    std::fprintf(stderr, "make-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
