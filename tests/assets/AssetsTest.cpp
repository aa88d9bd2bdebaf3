// The committed artwork (assets/) has exactly the layout the intro loads:
// sizes, bit depths and colour tables; a grey picture on 80-88 %
// background with a chrome logo, haloed small text and a clear band above
// the scroller; a glyph strip whose mask is transparent exactly where the
// images are empty and whose capitals keep even gaps at the scroller's
// fixed advance; the window icon and the desktop icons. The BMPs are parsed
// here by hand and then once more through render::DecodeBmp, the loader the
// intro uses; the PNG icons through libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BmpFile.h"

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

// Level of palette entry I (the pictures are grey, so red stands for all).
int Level(const TBmp& Bmp, uint32_t I) { return Bmp.Table[I].R; }

TEST_F(Picture, IsMostlyBackgroundAndOtherwiseGrey) {
  ASSERT_EQ(Bmp->Table.size(), 256u);
  int background = 0;
  std::set<uint32_t> used;
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 700; ++x) {
      const uint32_t i = Bmp->At(x, y);
      if (i == 7) ++background;
      else used.insert(i);
    }
  const double share = background / 350000.0;
  EXPECT_GE(share, 0.80);
  EXPECT_LE(share, 0.88);
  for (uint32_t i : used) {
    const TRgb c = Bmp->Table[i];
    EXPECT_TRUE(c.R == c.G && c.G == c.B) << "entry " << i << " is not grey";
    EXPECT_FALSE(c.R == 15) << "entry " << i << " would be drawn transparent";
  }
  // Besides white, a range of greys: the logo is shaded, not flat.
  EXPECT_GE(used.size(), 60u);
}

// The halo around the small text: an opaque near-black entry (1) that only
// ever lies within two pixels of ink, so it outlines letters and never
// stands alone.
TEST_F(Picture, HaloIsNearBlackAndOnlyBesideInk) {
  std::set<uint32_t> halo;
  int pixels = 0, lonely = 0;
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 700; ++x) {
      const uint32_t i = Bmp->At(x, y);
      if (i == 7 || Level(*Bmp, i) > 10) continue;
      halo.insert(i);
      ++pixels;
      bool besideInk = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          if (x + dx < 0 || y + dy < 0 || x + dx >= 700 || y + dy >= 500) continue;
          const uint32_t n = Bmp->At(x + dx, y + dy);
          besideInk = besideInk || (n != 7 && Level(*Bmp, n) >= 150);
        }
      lonely += besideInk ? 0 : 1;
    }
  EXPECT_EQ(halo.size(), 1u) << "one halo entry";
  EXPECT_EQ(halo.count(1u), 1u) << "the halo is palette entry 1";
  EXPECT_GT(pixels, 2000) << "the small text has no halo";
  EXPECT_EQ(lonely, 0) << "halo pixels away from any ink";
}

// The body text (the description between the two rules, below the title
// and the tag line) has its halo all round: no background pixel, where a
// star could show, lies within two pixels of its ink.
TEST_F(Picture, BodyTextKeepsStarsTwoPixelsAway) {
  std::vector<int> rules;  // rows holding a long rule
  for (int y = 0; y < 500; ++y) {
    int run = 0;
    for (int x = 0; x < 700; ++x) run += Bmp->At(x, y) != 7 && Level(*Bmp, Bmp->At(x, y)) == 185 ? 1 : 0;
    if (run >= 400) rules.push_back(y);
  }
  ASSERT_EQ(rules.size(), 2u) << "the two rules around title and description";
  int ink = 0, exposed = 0;
  for (int y = rules[0] + 75; y < rules[1] - 10; ++y)
    for (int x = 0; x < 700; ++x) {
      const uint32_t i = Bmp->At(x, y);
      if (i == 7 || Level(*Bmp, i) < 150) continue;
      ++ink;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (dx * dx + dy * dy <= 4 && x + dx >= 0 && x + dx < 700 && Bmp->At(x + dx, y + dy) == 7) ++exposed;
    }
  EXPECT_GT(ink, 3000) << "no body text between rows " << rules[0] + 75 << " and " << rules[1] - 10;
  EXPECT_EQ(exposed, 0) << "background within two pixels of the body text's ink";
}

// Drawn at (30, 30), the artwork, and the logo on its own, are centred on
// the frame's middle column (x 400).
TEST_F(Picture, ArtworkIsCentredOnTheFrame) {
  auto axis = [&](int Top, int Bottom) {
    int left = 700, right = -1;
    for (int y = Top; y < Bottom; ++y)
      for (int x = 0; x < 700; ++x)
        if (Bmp->At(x, y) != 7) left = std::min(left, x), right = std::max(right, x);
    return 30.0 + (left + right + 1) / 2.0;
  };
  EXPECT_NEAR(axis(0, 500), 400.0, 3.0) << "the artwork";
  EXPECT_NEAR(axis(40, 130), 400.0, 3.0) << "the logo";
}

// Logo rows: the block of rows below the "TEAM" line that hold artwork.
struct TBand {
  int Top = -1, Bottom = -1;
};
TBand LogoBand(const TBmp& Bmp) {
  TBand band;
  for (int y = 40; y < 250; ++y) {
    int ink = 0;
    for (int x = 0; x < 700; ++x) ink += Bmp.At(x, y) != 7 ? 1 : 0;
    if (ink > 0 && band.Top < 0) band.Top = y;
    if (ink == 0 && band.Top >= 0) break;
    if (ink > 0) band.Bottom = y;
  }
  return band;
}

// Every letter of the logo has an outline of its own: the background gap
// around a letter (and around each counter) is closed off by a ring (a
// piece of nearly only 226 and 255), and each ring closes off the gap of one
// letter only. Where letters share one outline, one ring encloses the gaps
// of both, or a single ring line runs between them. Pieces: 8-connected
// runs of artwork; gaps: 4-connected background.
TEST_F(Picture, EveryLogoLetterHasItsOwnOutline) {
  const TBand band = LogoBand(*Bmp);
  ASSERT_GE(band.Top, 0);
  const int top = std::max(0, band.Top - 2), bottom = band.Bottom + 2, h = bottom - top + 1;
  std::vector<int> label(static_cast<size_t>(700 * h), 0);
  auto at = [&](int X, int Y) -> int& { return label[static_cast<size_t>((Y - top) * 700 + X)]; };
  auto art = [&](int X, int Y) { return Bmp->At(X, Y) != 7; };
  // Label artwork pieces 1, 2, ... and background gaps -1, -2, ...
  int pieces = 0, gaps = 0;
  std::vector<int> gapSize{0};
  std::vector<int> pieceSize{0}, ringPixels{0};
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < 700; ++x) {
      if (at(x, y) != 0) continue;
      const bool isArt = art(x, y);
      const int id = isArt ? ++pieces : -(++gaps);
      if (!isArt) gapSize.push_back(0);
      if (isArt) pieceSize.push_back(0), ringPixels.push_back(0);
      std::vector<std::pair<int, int>> stack{{x, y}};
      at(x, y) = id;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        if (!isArt) ++gapSize[static_cast<size_t>(-id)];
        const int level = Level(*Bmp, Bmp->At(px, py));
        if (isArt) {
          ++pieceSize[static_cast<size_t>(id)];
          ringPixels[static_cast<size_t>(id)] += level == 226 || level == 255 ? 1 : 0;
        }
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (!isArt && dx != 0 && dy != 0) continue;
            const int nx = px + dx, ny = py + dy;
            if (nx < 0 || nx >= 700 || ny < top || ny > bottom || at(nx, ny) != 0 || art(nx, ny) != isArt) continue;
            at(nx, ny) = id;
            stack.push_back({nx, ny});
          }
      }
    }
  // The pieces each gap touches; the largest gap is the open background.
  std::vector<std::set<int>> touches(static_cast<size_t>(gaps) + 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < 700; ++x) {
      if (at(x, y) >= 0) continue;
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && nx < 700 && ny >= top && ny <= bottom && at(nx, ny) > 0)
          touches[static_cast<size_t>(-at(x, y))].insert(at(nx, ny));
      }
    }
  const size_t open = static_cast<size_t>(std::max_element(gapSize.begin(), gapSize.end()) - gapSize.begin());
  // A ring is (nearly) all 226 and 255; a glint spilt onto it may add a few other greys.
  auto isRing = [&](int Piece) {
    return ringPixels[static_cast<size_t>(Piece)] * 10 >= pieceSize[static_cast<size_t>(Piece)] * 9;
  };
  // Each ring, and the letters whose gaps it closes off.
  std::map<int, std::set<int>> lettersOfRing;
  for (size_t g = 1; g < touches.size(); ++g) {
    if (g == open || gapSize[g] < 20) continue;
    for (int ring : touches[g]) {
      if (!isRing(ring)) continue;
      for (int letter : touches[g])
        if (!isRing(letter)) lettersOfRing[ring].insert(letter);
    }
  }
  // Row by row, between two different letters there are two rings (one
  // each) with background between them, never a single one.
  int shared = 0;
  for (int y = top; y <= bottom; ++y) {
    int lastLetter = 0, rings = 0;
    bool inRing = false;
    for (int x = 0; x < 700; ++x) {
      const int piece = at(x, y);
      const bool ring = piece > 0 && isRing(piece);
      if (ring && !inRing) ++rings;
      inRing = ring;
      if (piece <= 0 || ring) continue;
      if (lastLetter != 0 && piece != lastLetter && rings == 1) ++shared;
      lastLetter = piece, rings = 0;
    }
  }
  EXPECT_EQ(shared, 0) << "rows where two letters share one outline";
  int outlines = 0;
  for (const auto& [ring, letters] : lettersOfRing) {
    EXPECT_LE(letters.size(), 1u) << "one outline around " << letters.size() << " letters";
    outlines += letters.empty() ? 0 : 1;
  }
  std::printf("%d outlines around letters and counters\n", outlines);
  EXPECT_GE(outlines, 11) << "fewer outlines than letters";
}

// The glints on the logo: white centres at least 20 levels over the chrome
// around them, soft arms of 5-6 px that only brighten, all on the letter.
// The chrome beneath is read a few pixels off the arms, diagonally, and
// above and below them.
TEST_F(Picture, LogoGlintsBrightenTheChrome) {
  const TBand band = LogoBand(*Bmp);
  ASSERT_GE(band.Top, 0);
  auto level = [&](int X, int Y) { return Bmp->At(X, Y) == 7 ? -1 : Level(*Bmp, Bmp->At(X, Y)); };
  int glints = 0;
  for (int y = band.Top + 8; y < band.Bottom - 8; ++y)
    for (int x = 8; x < 692; ++x) {
      if (level(x, y) != 255) continue;
      // A centre: the arms' first pixels bright, the diagonals next to them not.
      bool cross = true;
      for (int d : {-2, 2})
        cross = cross && level(x + d, y) > level(x + d, y + 2) + 8 && level(x, y + d) > level(x + 2, y + d) + 8;
      if (!cross) continue;
      ++glints;
      std::vector<int> beneath;
      for (int dy : {-4, 4})
        for (int dx : {-4, 4}) beneath.push_back(level(x + dx, y + dy));
      std::sort(beneath.begin(), beneath.end());
      const int chrome = beneath[2];
      EXPECT_GE(255 - chrome, 20) << "glint at " << x << "," << y << " over chrome of " << chrome;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) EXPECT_GE(level(x + dx, y + dy), 60) << "glint at " << x << "," << y << " off the letter";
      // Arm length: pixels along the arm brighter than the chrome two rows off it.
      std::printf("glint at picture %d,%d: 255 over chrome of %d, arms", x, y, chrome);
      for (const auto& [ax, ay] : {std::pair{1, 0}, std::pair{-1, 0}}) {
        int arm = 0;
        auto off = [&](int X) { return std::max(level(X, y - 2), level(X, y + 2)); };
        while (arm < 9 && level(x + ax * (arm + 1), y) > off(x + ax * (arm + 1)) + 3) ++arm;
        std::printf(" %d", arm);
        EXPECT_GE(arm, 4) << "glint at " << x << "," << y << ": arm of " << arm;
        EXPECT_LE(arm, 6) << "glint at " << x << "," << y << ": arm of " << arm;
      }
      std::printf(" px\n");
      for (int d = -6; d <= 6; ++d) {
        if (level(x + d, y) < 0 || level(x + d, y - 3) < 40 || level(x + d, y + 3) < 40) continue;  // off the letter
        EXPECT_GE(level(x + d, y), std::min(level(x + d, y - 3), level(x + d, y + 3)) - 4)
            << "glint darker than the chrome at " << x + d << "," << y;
      }
    }
  std::printf("logo rows %d..%d, %d glints\n", band.Top, band.Bottom, glints);
  EXPECT_EQ(glints, 4);
}

// The picture ends at frame row 529, right above the scroller (530-562):
// its last 30 rows stay empty so the scroller has a band of its own.
TEST_F(Picture, LeavesABandAboveTheScroller) {
  int firstEmpty = 500;
  for (int y = 499; y >= 0; --y) {
    bool empty = true;
    for (int x = 0; x < 700 && empty; ++x) empty = Bmp->At(x, y) == 7;
    if (!empty) break;
    firstEmpty = y;
  }
  EXPECT_LE(firstEmpty, 470);
  EXPECT_GE(firstEmpty, 440) << "the artwork no longer reaches down to the band";
}

// Chrome: in the logo, a row band of dark greys (the horizon) with bright
// sky above it and the ground lightening again below it.
TEST_F(Picture, LogoHasAChromeHorizon) {
  auto rowStats = [&](int Y, int& Dark, double& Mean) {
    Dark = 0;
    double sum = 0;
    int count = 0;
    for (int x = 0; x < 700; ++x) {
      const uint32_t i = Bmp->At(x, Y);
      if (i == 7 || Level(*Bmp, i) <= 10) continue;
      Dark += Level(*Bmp, i) < 100 ? 1 : 0;
      sum += Level(*Bmp, i);
      ++count;
    }
    Mean = count > 0 ? sum / count : 0;
  };
  int horizon = -1, most = 0;
  for (int y = 0; y < 250; ++y) {
    int dark;
    double mean;
    rowStats(y, dark, mean);
    if (dark > most) most = dark, horizon = y;
  }
  ASSERT_GE(most, 150) << "no dark horizon in the logo";
  int dark;
  double sky, ground, below;
  rowStats(horizon - 16, dark, sky);
  rowStats(horizon + 4, dark, below);
  rowStats(horizon + 22, dark, ground);
  EXPECT_GE(sky, 175) << "sky above the horizon at row " << horizon;
  EXPECT_GT(ground, below + 30) << "the ground does not lighten below the horizon";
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

// Opaque extent of one image: first and last column and row, -1 when empty.
struct TExtent {
  int Left = -1, Right = -1, Top = -1, Bottom = -1;
};

// The letters: distinct, 26-30 px tall, sharing one line, gold (red >=
// green >= blue in the body) with a dark outline, a bright line along the
// lit facet and a deep brown shaded facet.
TEST_F(Glyphs, LettersAreDistinctGoldBevelledAndSitOnOneLine) {
  std::set<std::vector<uint32_t>> seen;
  for (int slot = 0; slot < 26; ++slot) {
    const char letter = static_cast<char>('A' + slot);
    std::vector<uint32_t> image;
    int top = kGlyphH, bottom = -1, gold = 0, dark = 0, rim = 0, shade = 0;
    for (int y = 0; y < kGlyphH; ++y)
      for (int x = 0; x < kGlyphW; ++x) {
        const uint32_t p = Opaque(slot, x, y) ? Pixel(slot, x, y) : 0xFF000000u;
        image.push_back(p);
        if (p == 0xFF000000u) continue;
        top = std::min(top, y), bottom = std::max(bottom, y);
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r >= 150 && r >= g && g >= b) ++gold;
        if (r + g + b < 150) ++dark;
        if (r >= 245 && g >= 240 && b >= 200) ++rim;
        if (r >= 60 && r <= 130 && g <= 60) ++shade;
      }
    EXPECT_TRUE(seen.insert(image).second) << letter << " repeats an earlier letter";
    EXPECT_GT(gold, 60) << letter;
    EXPECT_GT(dark, 20) << letter << " has no dark outline";
    EXPECT_GE(rim, 15) << letter << ": no bright line on the lit facet";
    EXPECT_GE(shade, 30) << letter << ": no deep brown on the shaded facet";
    EXPECT_GE(bottom - top + 1, 26) << letter;
    EXPECT_LE(bottom - top + 1, 30) << letter;
    EXPECT_NEAR(top, 2, 1) << letter;
    if (letter != 'Q') {  // Q's tail reaches lower
      EXPECT_NEAR(bottom, 28, 1) << letter;
    }
  }
}

class GlyphInk : public Glyphs {
 protected:
  static TExtent Extent(int Slot) {
    TExtent e;
    for (int y = 0; y < kGlyphH; ++y)
      for (int x = 0; x < kGlyphW; ++x) {
        if (!Opaque(Slot, x, y)) continue;
        if (e.Left < 0 || x < e.Left) e.Left = x;
        e.Right = std::max(e.Right, x);
        if (e.Top < 0) e.Top = y;
        e.Bottom = y;
      }
    return e;
  }
};

// Every drawn image, outline included, keeps off the cell's first and last
// column and its last row: the scroller butts cells together, so ink there
// would touch the neighbour or be cut flat.
TEST_F(GlyphInk, KeepsOffTheCellEdges) {
  for (int slot = 0; slot < kSlots; ++slot) {
    for (int y = 0; y < kGlyphH; ++y) {
      EXPECT_FALSE(Opaque(slot, 0, y)) << "image " << slot << " row " << y;
      EXPECT_FALSE(Opaque(slot, kGlyphW - 1, y)) << "image " << slot << " row " << y;
    }
    for (int x = 0; x < kGlyphW; ++x) EXPECT_FALSE(Opaque(slot, x, kGlyphH - 1)) << "image " << slot << " column " << x;
  }
}

// The capitals are made for the fixed 32-pixel advance: 20-26 px of ink,
// centred in the cell.
TEST_F(GlyphInk, CapitalsAreFittedAndCentred) {
  for (int slot = 0; slot < 26; ++slot) {
    const TExtent e = Extent(slot);
    const char letter = static_cast<char>('A' + slot);
    EXPECT_GE(e.Right - e.Left + 1, 20) << letter;
    EXPECT_LE(e.Right - e.Left + 1, 26) << letter;
    EXPECT_LE(std::abs(e.Left + e.Right + 1 - kGlyphW), 1) << letter << " is off-centre";
  }
}

// Across every pair of neighbouring letters in the greeting, the nearest
// gap between their ink, row by row (outline included), stays 7-12 px and
// within 4 px of every other pair's, so no word shows holes or clashes.
TEST_F(GlyphInk, GreetingGapsStayEven) {
  const std::string greeting = "team drovanquist is back to bring you another quality game";
  int smallest = kGlyphW, largest = 0;
  for (size_t i = 0; i + 1 < greeting.size(); ++i) {
    const char a = greeting[i], b = greeting[i + 1];
    if (a == ' ' || b == ' ') continue;
    int gap = 2 * kGlyphW;
    for (int y = 0; y < kGlyphH; ++y) {
      int right = -1, left = -1;
      for (int x = 0; x < kGlyphW; ++x) {
        if (Opaque(a - 'a', x, y)) right = x;
        if (left < 0 && Opaque(b - 'a', x, y)) left = x;
      }
      if (right >= 0 && left >= 0) gap = std::min(gap, kGlyphW + left - right - 1);
    }
    std::printf("%c%c %d  ", a, b, gap);
    EXPECT_GE(gap, 7) << a << b;
    EXPECT_LE(gap, 12) << a << b;
    smallest = std::min(smallest, gap), largest = std::max(largest, gap);
  }
  std::printf("\ngreeting's nearest row-by-row gaps: %d..%d px\n", smallest, largest);
  EXPECT_LE(largest - smallest, 4) << "uneven spacing";
}

// Body: an opaque pixel clearly brighter than the dark outline (the shaded
// facet's deep brown included).
bool IsBody(uint32_t P) { return ((P >> 16) & 0xFF) + ((P >> 8) & 0xFF) + (P & 0xFF) >= 100; }

// Every stroke of every capital carries at least 4 px of body at rows 10,
// 15 and 20 (top, middle and lower part of the capitals): none is a
// hairline that the bevel eats.
TEST_F(Glyphs, EveryStrokeHasBody) {
  for (int slot = 0; slot < 26; ++slot) {
    const char letter = static_cast<char>('A' + slot);
    for (int y : {10, 15, 20}) {
      std::string runs;
      int run = 0, thinnest = kGlyphW;
      for (int x = 0; x <= kGlyphW; ++x) {
        const bool body = x < kGlyphW && Opaque(slot, x, y) && IsBody(Pixel(slot, x, y));
        if (body) {
          ++run;
        } else if (run > 0) {
          runs += std::to_string(run) + " ";
          thinnest = std::min(thinnest, run);
          run = 0;
        }
      }
      EXPECT_GE(thinnest, 4) << letter << " row " << y << ": body runs " << runs;
    }
  }
}

// Strokes under 7 px get a 2 px bevel, so a band of plain gold (neither
// whitened by the light nor browned by the shade) stays between the two
// facets; a 3 px bevel would leave none on these 5-6 px stems. Read across
// row 20, where the plain gold is about (213, 137, 24).
TEST_F(Glyphs, ThinStemsKeepPlainGoldBetweenTheirFacets) {
  for (char letter : {'H', 'I', 'N', 'T'}) {
    const int slot = letter - 'A';
    int run = 0, plain = 0;
    for (int x = 0; x <= kGlyphW; ++x) {
      const uint32_t p = x < kGlyphW && Opaque(slot, x, 20) ? Pixel(slot, x, 20) : 0;
      if (IsBody(p)) {
        ++run;
        plain += ((p >> 16) & 0xFF) >= 200 && (p & 0xFF) <= 40 ? 1 : 0;
        continue;
      }
      if (run == 0) continue;
      // The first stem met along the row.
      EXPECT_LE(run, 7) << letter << ": not a thin stem (edge pixels included)";
      EXPECT_GE(plain, 1) << letter << ": the bevel leaves no plain gold in a " << run << " px stem";
      break;
    }
  }
}

// Smooth diagonals: pixels the shape only partly covers are kept and shaded
// towards the outline, so along the silhouette no gold meets a transparent
// pixel (a dropped half-covered pixel leaves the gold body stepped and bare).
TEST_F(Glyphs, SilhouetteIsOutlineAllRound) {
  for (int slot = 0; slot < 26; ++slot) {
    int bare = 0;
    for (int y = 0; y < kGlyphH; ++y)
      for (int x = 0; x < kGlyphW; ++x) {
        if (!Opaque(slot, x, y)) continue;
        const uint32_t p = Pixel(slot, x, y);
        if (((p >> 16) & 0xFF) < 140) continue;  // outline or shaded partial pixel
        bool edge = false;
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
          edge = edge || x + dx < 0 || y + dy < 0 || x + dx >= kGlyphW || y + dy >= kGlyphH || !Opaque(slot, x + dx, y + dy);
        bare += edge ? 1 : 0;
      }
    EXPECT_EQ(bare, 0) << static_cast<char>('A' + slot) << ": gold pixels on the silhouette";
  }
}

TEST(Icon, Is32x32With24BitColour) {
  const TBmp icon = Load("icon.bmp");
  ExpectLayout(icon, 32, 32, 24, 0);
  std::set<uint32_t> colours;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) colours.insert(icon.At(x, y));
  EXPECT_GT(colours.size(), 20u) << "a drawn emblem, not a flat square";
}

// The desktop icons: one design at every hicolor size, RGBA with
// transparent corners, a light rim around a dark panel and the letter's
// ink centred.
TEST(Icon, DesktopSizesShowTheEmblemCentredWithALightRim) {
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string path = kAssets + "/icons/kvvn-" + std::to_string(size) + ".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path;
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, PNG_FORMAT_FLAG_ALPHA) << "no alpha channel";
    ASSERT_EQ(image.width, static_cast<png_uint_32>(size));
    ASSERT_EQ(image.height, static_cast<png_uint_32>(size));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr), 0);
    auto grey = [&](int X, int Y) { return rgba[static_cast<size_t>((Y * size + X) * 4)]; };
    auto alpha = [&](int X, int Y) { return rgba[static_cast<size_t>((Y * size + X) * 4 + 3)]; };
    EXPECT_LT(alpha(0, 0), 32) << "corners are (nearly) transparent";
    EXPECT_EQ(alpha(size / 2, size / 2), 255);
    // Rim: the outermost pixel in the middle of the top edge is light and
    // the panel just inside the rim is dark.
    EXPECT_GE(grey(size / 2, 0), 150);
    EXPECT_LE(grey(size / 8, size / 2), 60);
    // The letter's dark outline (inside the panel, past the rim) is centred.
    const int inset = std::max(3, size / 10);
    int left = size, right = -1, top = size, bottom = -1;
    for (int y = inset; y < size - inset; ++y)
      for (int x = inset; x < size - inset; ++x)
        if (grey(x, y) >= 150) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(right, 0) << "no bright letter";
    const double tolerance = 1.0 + size / 32.0;
    EXPECT_NEAR((left + right + 1) / 2.0, size / 2.0, tolerance);
    EXPECT_NEAR((top + bottom + 1) / 2.0, size / 2.0, tolerance);
    EXPECT_GE(bottom - top + 1, size / 2) << "the letter fills most of the panel";
  }
}

// Relative luminance of an sRGB colour (0 black .. 1 white).
double Luminance(int R, int G, int B) {
  auto linear = [](int C) {
    const double v = C / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(R) + 0.7152 * linear(G) + 0.0722 * linear(B);
}

// The emblem ties to the intro: a gold letter in the scroller's colours
// that stands out from its dark tile at a contrast of at least 4.5:1 at
// every size; no glints below 64 px (they would be specks), and from 64 px
// up soft glints whose arms fade out over several pixels.
TEST(Icon, GoldLetterStandsOutAndGlintsOnlyWhereTheyFit) {
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string path = kAssets + "/icons/kvvn-" + std::to_string(size) + ".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr), 0);
    auto channel = [&](int X, int Y, int C) { return static_cast<int>(rgba[static_cast<size_t>((Y * size + X) * 4 + C)]); };
    const int inset = std::max(3, size / 10);
    double letterL = 0, tileL = 0, r = 0, g = 0, b = 0;
    int letter = 0, tile = 0, white = 0, bestB = -1, glintX = 0, glintY = 0;
    for (int y = inset; y < size - inset; ++y)
      for (int x = inset; x < size - inset; ++x) {
        const int R = channel(x, y, 0), G = channel(x, y, 1), B = channel(x, y, 2);
        if (R - B >= 60) {
          letterL += Luminance(R, G, B), r += R, g += G, b += B;
          ++letter;
        } else if (std::abs(R - B) <= 4 && R >= 8 && R <= 80) {
          tileL += Luminance(R, G, B);
          ++tile;
        }
        if (std::min({R, G, B}) >= 235) ++white;
        if (R >= 200 && B > bestB) bestB = B, glintX = x, glintY = y;
      }
    ASSERT_GT(letter, size * size / 20) << "no gold letter";
    ASSERT_GT(tile, size * size / 20) << "no dark tile";
    EXPECT_TRUE(r >= g && g >= b && r - b >= 100 * letter) << "the letter is not gold";
    const double contrast = (letterL / letter + 0.05) / (tileL / tile + 0.05);
    std::printf("icon %d: letter/tile contrast %.1f:1\n", size, contrast);
    EXPECT_GE(contrast, 4.5);
    if (size < 64) {
      EXPECT_EQ(white, 0) << "a glint at " << size << " px";
      continue;
    }
    EXPECT_GT(white, 0) << "no glint at " << size << " px";
    // Along the glint's horizontal arm the gold fades back in step by step.
    const int reach = size / 10;
    int steps = 0;
    for (int dir : {-1, 1}) {
      bool falling = true;
      for (int d = 1; d <= reach; ++d) falling = falling && channel(glintX + dir * d, glintY, 2) <= channel(glintX + dir * (d - 1), glintY, 2);
      const int near = channel(glintX + dir * (size / 32), glintY, 2), far = channel(glintX + dir * reach, glintY, 2);
      if (falling && near > far + 20 && near < bestB) ++steps;
    }
    EXPECT_GE(steps, 1) << "the glint at " << glintX << "," << glintY << " is a hard cross, not a soft one";
  }
}

// render::DecodeBmp is how the intro reads these files: every pixel must
// come out as parsed above, through the colour table for indexed files, and
// the indices themselves for them too (the mask's bits, the picture's
// transparent entry 7).
TEST(Decoder, ReadsEveryFileAsTheIntroExpects) {
  struct TCase {
    const char* Name;
    int W, H;
    bool Indexed;
  };
  const TCase Cases[] = {{"picture.bmp", 700, 500, true},
                         {"glyphs.bmp", 128, 462, false},
                         {"glyphs-mask.bmp", 128, 462, true},
                         {"icon.bmp", 32, 32, false}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TBmp Raw = Load(Case.Name);
    kvvn::render::TImage Image;
    std::string Error;
    ASSERT_TRUE(kvvn::render::DecodeBmp(Raw.Bytes, Image, Error)) << Error;
    ASSERT_EQ(Image.Width, Case.W);
    ASSERT_EQ(Image.Height, Case.H);
    ASSERT_EQ(Image.Indices.size(), Case.Indexed ? static_cast<size_t>(Case.W * Case.H) : 0u);
    int Mismatch = 0;
    for (int Y = 0; Y < Case.H; ++Y)
      for (int X = 0; X < Case.W; ++X) {
        const size_t I = static_cast<size_t>(Y * Case.W + X);
        const uint32_t V = Raw.At(X, Y);
        uint32_t Want = V & 0x00FFFFFFu;
        if (Case.Indexed) {
          const TRgb C = Raw.Table.at(V);
          Want = static_cast<uint32_t>(C.R << 16 | C.G << 8 | C.B);
          Mismatch += Image.Indices[I] != V ? 1 : 0;
        }
        Mismatch += Image.Pixels[I] != Want ? 1 : 0;
      }
    EXPECT_EQ(Mismatch, 0) << "the decoder reads other values than the file holds";
  }
}

}  // namespace
