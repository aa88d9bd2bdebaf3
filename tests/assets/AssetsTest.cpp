// The committed artwork (assets/) has exactly the layout the intro loads:
// sizes, bit depths and colour tables; a picture of light greys on 80-88 %
// background; a glyph strip whose mask is transparent exactly where the
// images are empty. The BMPs are parsed here by hand and then once more
// through SDL_LoadBMP, the loader the intro uses.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kAssets = KVVN_ASSETS_DIR;

constexpr int kGlyphW = 32, kGlyphH = 33, kColumns = 4, kSlots = 56;

struct TRgb {
  int R, G, B;
};

// The fields of an uncompressed BMP that the intro depends on.
struct TBmp {
  uint32_t HeaderSize = 0;
  int32_t Width = 0, Height = 0;
  int Bits = 0;
  uint32_t Compression = 0;
  std::vector<TRgb> Table;
  std::vector<uint8_t> Bytes;
  uint32_t Offset = 0;

  // Raw pixel value at (X, Y), Y counted from the top: an index for
  // 1 and 8 bits, 0xAARRGGBB-style little-endian word for 24 and 32 bits.
  uint32_t At(int X, int Y) const {
    const size_t Stride = ((static_cast<size_t>(Width) * static_cast<size_t>(Bits) + 31) / 32) * 4;
    const size_t Row = Offset + static_cast<size_t>(Height - 1 - Y) * Stride;
    switch (Bits) {
      case 1: return (Bytes[Row + static_cast<size_t>(X / 8)] >> (7 - X % 8)) & 1u;
      case 8: return Bytes[Row + static_cast<size_t>(X)];
      default: {
        const size_t P = Row + static_cast<size_t>(X) * static_cast<size_t>(Bits / 8);
        uint32_t V = 0;
        for (int I = Bits / 8 - 1; I >= 0; --I) V = (V << 8) | Bytes[P + static_cast<size_t>(I)];
        return V;
      }
    }
  }
};

uint32_t Le(const std::vector<uint8_t>& B, size_t At, int Size) {
  uint32_t V = 0;
  for (int I = Size - 1; I >= 0; --I) V = (V << 8) | B[At + static_cast<size_t>(I)];
  return V;
}

TBmp Load(const std::string& Name) {
  std::ifstream File(kAssets + "/" + Name, std::ios::binary);
  TBmp Bmp;
  Bmp.Bytes.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
  if (Bmp.Bytes.size() < 54 || Bmp.Bytes[0] != 'B' || Bmp.Bytes[1] != 'M') {
    ADD_FAILURE() << Name << " is not a BMP";
    return Bmp;
  }
  EXPECT_EQ(Le(Bmp.Bytes, 2, 4), Bmp.Bytes.size()) << Name << ": file size field";
  Bmp.Offset = Le(Bmp.Bytes, 10, 4);
  Bmp.HeaderSize = Le(Bmp.Bytes, 14, 4);
  Bmp.Width = static_cast<int32_t>(Le(Bmp.Bytes, 18, 4));
  Bmp.Height = static_cast<int32_t>(Le(Bmp.Bytes, 22, 4));
  Bmp.Bits = static_cast<int>(Le(Bmp.Bytes, 28, 2));
  Bmp.Compression = Le(Bmp.Bytes, 30, 4);
  uint32_t Colours = Le(Bmp.Bytes, 46, 4);
  if (Colours == 0 && Bmp.Bits <= 8) Colours = 1u << Bmp.Bits;
  for (uint32_t I = 0; I < Colours; ++I) {
    const size_t P = 14 + Bmp.HeaderSize + I * 4;
    Bmp.Table.push_back({Bmp.Bytes[P + 2], Bmp.Bytes[P + 1], Bmp.Bytes[P]});
  }
  const size_t Stride = ((static_cast<size_t>(Bmp.Width) * static_cast<size_t>(Bmp.Bits) + 31) / 32) * 4;
  EXPECT_GE(Bmp.Bytes.size(), Bmp.Offset + Stride * static_cast<size_t>(Bmp.Height)) << Name << " is cut short";
  return Bmp;
}

void ExpectLayout(const TBmp& Bmp, int Width, int Height, int Bits, size_t TableSize) {
  EXPECT_EQ(Bmp.HeaderSize, 40u);
  EXPECT_EQ(Bmp.Width, Width);
  EXPECT_EQ(Bmp.Height, Height) << "positive height: stored bottom-up";
  EXPECT_EQ(Bmp.Bits, Bits);
  EXPECT_EQ(Bmp.Compression, 0u) << "BI_RGB";
  EXPECT_EQ(Bmp.Table.size(), TableSize);
}

class Picture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Bmp = new TBmp(Load("picture.bmp")); }
  static void TearDownTestSuite() { delete Bmp; }
  static TBmp* Bmp;
};
TBmp* Picture::Bmp = nullptr;

TEST_F(Picture, IsIndexed700x500WithTheBackgroundInEntry7) {
  ExpectLayout(*Bmp, 700, 500, 8, 256);
  ASSERT_EQ(Bmp->Table.size(), 256u);
  EXPECT_EQ(Bmp->Table[7].R, 15);
  EXPECT_EQ(Bmp->Table[7].G, 15);
  EXPECT_EQ(Bmp->Table[7].B, 15);
}

TEST_F(Picture, IsMostlyBackgroundAndOtherwiseLightGrey) {
  ASSERT_EQ(Bmp->Table.size(), 256u);
  int Background = 0;
  std::set<uint32_t> Used;
  for (int Y = 0; Y < 500; ++Y)
    for (int X = 0; X < 700; ++X) {
      const uint32_t I = Bmp->At(X, Y);
      if (I == 7) ++Background;
      else Used.insert(I);
    }
  const double Share = Background / 350000.0;
  EXPECT_GE(Share, 0.80);
  EXPECT_LE(Share, 0.88);
  for (uint32_t I : Used) {
    const TRgb C = Bmp->Table[I];
    EXPECT_TRUE(C.R == C.G && C.G == C.B) << "entry " << I << " is not grey";
    EXPECT_GE(C.R, 150) << "entry " << I << " is a dark grey: it would fringe the artwork";
  }
  // Besides white, a range of greys: the logo is shaded, not flat.
  EXPECT_GE(Used.size(), 40u);
}

// Each of the 14 x 4 slots of the glyph strip, with colour and mask bits.
class Glyphs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Colour = new TBmp(Load("glyphs.bmp"));
    Mask = new TBmp(Load("glyphs-mask.bmp"));
  }
  static void TearDownTestSuite() {
    delete Colour;
    delete Mask;
  }
  static bool Opaque(int Slot, int X, int Y) {
    return Mask->At((Slot % kColumns) * kGlyphW + X, (Slot / kColumns) * kGlyphH + Y) == 0;
  }
  static uint32_t Pixel(int Slot, int X, int Y) {
    return Colour->At((Slot % kColumns) * kGlyphW + X, (Slot / kColumns) * kGlyphH + Y);
  }
  static TBmp* Colour;
  static TBmp* Mask;
};
TBmp* Glyphs::Colour = nullptr;
TBmp* Glyphs::Mask = nullptr;

TEST_F(Glyphs, StripIs32BitAndMaskIs1BitAt128x462) {
  ExpectLayout(*Colour, 128, 462, 32, 0);
  ExpectLayout(*Mask, 128, 462, 1, 2);
  for (int Y = 0; Y < 462; ++Y)
    for (int X = 0; X < 128; ++X) ASSERT_EQ(Colour->At(X, Y) >> 24, 0u) << "at " << X << "," << Y;
}

TEST_F(Glyphs, ColourIsZeroWhereTheMaskIsTransparent) {
  for (int Y = 0; Y < 462; ++Y)
    for (int X = 0; X < 128; ++X)
      if (Mask->At(X, Y) == 1) {
        ASSERT_EQ(Colour->At(X, Y), 0u) << "at " << X << "," << Y;
      }
}

TEST_F(Glyphs, ImagesAreDrawnExactlyInTheirSlots) {
  for (int Slot = 0; Slot < kSlots; ++Slot) {
    const bool Drawn = Slot <= 30 || Slot == 32 || Slot == 33;
    int Count = 0;
    for (int Y = 0; Y < kGlyphH; ++Y)
      for (int X = 0; X < kGlyphW; ++X) Count += Opaque(Slot, X, Y) ? 1 : 0;
    if (Drawn) {
      EXPECT_GT(Count, 20) << "image " << Slot << " is (nearly) empty";
    } else {
      EXPECT_EQ(Count, 0) << "image " << Slot << " should be empty";
    }
  }
}

// The letters: distinct, 26-30 px tall, centred, sharing one line, gold
// (red >= green >= blue in the body) with a dark outline.
TEST_F(Glyphs, LettersAreDistinctGoldAndSitOnOneLine) {
  std::set<std::vector<uint32_t>> Seen;
  for (int Slot = 0; Slot < 26; ++Slot) {
    const char Letter = static_cast<char>('A' + Slot);
    std::vector<uint32_t> Image;
    int Top = kGlyphH, Bottom = -1, Left = kGlyphW, Right = -1, Gold = 0, Dark = 0;
    for (int Y = 0; Y < kGlyphH; ++Y)
      for (int X = 0; X < kGlyphW; ++X) {
        const uint32_t P = Opaque(Slot, X, Y) ? Pixel(Slot, X, Y) : 0xFF000000u;
        Image.push_back(P);
        if (P == 0xFF000000u) continue;
        Top = std::min(Top, Y), Bottom = std::max(Bottom, Y);
        Left = std::min(Left, X), Right = std::max(Right, X);
        const uint32_t R = (P >> 16) & 0xFF, G = (P >> 8) & 0xFF, B = P & 0xFF;
        if (R >= 150 && R >= G && G >= B) ++Gold;
        if (R + G + B < 150) ++Dark;
      }
    EXPECT_TRUE(Seen.insert(Image).second) << Letter << " repeats an earlier letter";
    EXPECT_GT(Gold, 60) << Letter;
    EXPECT_GT(Dark, 20) << Letter << " has no dark outline";
    const int Height = Bottom - Top + 1;
    EXPECT_GE(Height, 26) << Letter;
    EXPECT_LE(Height, 30) << Letter;
    EXPECT_LE(std::abs((Left + Right + 1) - kGlyphW), 2) << Letter << " is off-centre";
    if (Letter != 'J' && Letter != 'Q') {  // the two letters that reach below the line
      EXPECT_NEAR(Top, 2, 1) << Letter;
      EXPECT_NEAR(Bottom, 29, 1) << Letter;
    }
  }
}

TEST(Icon, Is32x32With24BitColour) {
  const TBmp Icon = Load("icon.bmp");
  ExpectLayout(Icon, 32, 32, 24, 0);
  std::set<uint32_t> Colours;
  for (int Y = 0; Y < 32; ++Y)
    for (int X = 0; X < 32; ++X) Colours.insert(Icon.At(X, Y));
  EXPECT_GT(Colours.size(), 20u) << "a drawn emblem, not a flat square";
}

// SDL_LoadBMP is how the intro reads these files: the formats must come out
// as the render code expects, and the pixel values as parsed above.
TEST(Sdl, LoadsEveryFileAsTheIntroExpects) {
  struct TCase {
    const char* Name;
    int W, H, BitsPerPixel;
  };
  const TCase Cases[] = {{"picture.bmp", 700, 500, 8},
                         {"glyphs.bmp", 128, 462, 32},
                         {"glyphs-mask.bmp", 128, 462, 8},  // SDL widens 1-bit to 8-bit indices
                         {"icon.bmp", 32, 32, 24}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SDL_Surface* S = SDL_LoadBMP((kAssets + "/" + Case.Name).c_str());
    ASSERT_NE(S, nullptr) << SDL_GetError();
    EXPECT_EQ(S->w, Case.W);
    EXPECT_EQ(S->h, Case.H);
    EXPECT_EQ(S->format->BitsPerPixel, Case.BitsPerPixel);
    const TBmp Raw = Load(Case.Name);
    if (Case.BitsPerPixel == 8) {
      ASSERT_NE(S->format->palette, nullptr);
      if (std::string(Case.Name) == "picture.bmp") {
        const SDL_Color C = S->format->palette->colors[7];
        EXPECT_TRUE(C.r == 15 && C.g == 15 && C.b == 15);
      }
      SDL_LockSurface(S);
      const auto* Pixels = static_cast<const uint8_t*>(S->pixels);
      int Mismatch = 0;
      for (int Y = 0; Y < S->h; ++Y)
        for (int X = 0; X < S->w; ++X) Mismatch += Pixels[Y * S->pitch + X] != Raw.At(X, Y) ? 1 : 0;
      SDL_UnlockSurface(S);
      EXPECT_EQ(Mismatch, 0) << "SDL reads other index values than the file holds";
    }
    SDL_FreeSurface(S);
  }
}

}  // namespace
