#include "GoldGlyphs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "FontFiles.h"
#include "Gold.h"

namespace kvvn::assets {
namespace {

constexpr int kSuper = 4;               // every image is drawn at 4x and averaged down
constexpr double kOutlinePx = 1.25;     // dark outline around each shape
constexpr double kBevelPx = 3.0;        // width of the lit and shaded facets
constexpr double kThinBevelPx = 2.0;    // ... on strokes narrower than kThinStrokePx
constexpr double kThinStrokePx = 7.0;
// A pixel needs this many of its kSuper x kSuper samples inside the ink to
// be drawn at all.
constexpr int kMinCoveredSamples = 3;
constexpr double kRimPx = 1.1;          // the bright line along the lit facet
constexpr double kCapTopPx = 3.5;       // capitals span rows 3.5 .. 27, outline 2.25 .. 28.25
constexpr double kCapPx = 23.5;
constexpr double kBaselinePx = kCapTopPx + kCapPx;
// Lowest row a tail's body may reach: its outline then ends in row 30,
// two rows above the cell's last.
constexpr double kTailLimitPx = 29.5;
// Body widths (outline excluded) the capitals are fitted into; with the
// outline on both sides the ink is 21 to 24.5 pixels wide.
constexpr double kMinBodyPx = 18.5;
constexpr double kMaxBodyPx = 22.0;
// The serif bars of I and J.
constexpr double kBarPx = 3.5;

const TColour kRimLight{255, 255, 240};
const TColour kOutline{30, 12, 2};

// The body colour at hi-res row Y for a shape whose main part spans rows Top..Bottom.
TColour Gradient(double Y, double Top, double Bottom) {
  return Gold((Y - Top) / (Bottom - Top));
}

uint32_t Pack(const TColour& C) {
  auto channel = [](double V) {
    return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(V)), 0, 255));
  };
  return (channel(C.R) << 16) | (channel(C.G) << 8) | channel(C.B);
}

// One finished image: colours and opacity at final size.
struct TCell {
  int W = 0, H = 0;
  std::vector<uint32_t> Pixels;
  std::vector<uint8_t> Opaque;
};

// Half the width of the stroke each inside pixel belongs to, in hi-res
// pixels: the largest distance to the outside within Radius of it (a
// square max filter over the distance map, one axis at a time).
TMap StrokeHalfWidth(const TMap& ToOutside, int Radius) {
  TMap across(ToOutside.W, ToOutside.H);
  for (int y = 0; y < ToOutside.H; ++y)
    for (int x = 0; x < ToOutside.W; ++x) {
      float m = 0;
      for (int d = -Radius; d <= Radius; ++d) m = std::max(m, ToOutside.Get(x + d, y));
      across.At(x, y) = m;
    }
  TMap out(ToOutside.W, ToOutside.H);
  for (int y = 0; y < ToOutside.H; ++y)
    for (int x = 0; x < ToOutside.W; ++x) {
      float m = 0;
      for (int d = -Radius; d <= Radius; ++d) m = std::max(m, across.Get(x, y + d));
      out.At(x, y) = m;
    }
  return out;
}

// Turns a hi-res shape (coverage >= 0.5 is inside) into a gold bevelled
// image Shape.W / kSuper wide. Top and Bottom are the hi-res rows the
// gradient runs between. The facets are the slopes of a roof that rises
// over kBevelPx from the shape's edge (kThinBevelPx on strokes narrower
// than kThinStrokePx, so they keep a flat middle); light comes from above,
// a little from the left. A pixel the shape covers only in part is kept,
// its empty part counted as outline colour, so diagonals stay smooth
// instead of losing their half-covered pixels.
TCell Gild(const TMap& Shape, double Top, double Bottom) {
  const double outline = kOutlinePx * kSuper;
  const TMap toInside = DistanceToInside(Shape, static_cast<int>(std::ceil(outline)) + 1);
  const int reach = static_cast<int>(std::ceil(kThinStrokePx * kSuper / 2.0)) + 2;
  const TMap toOutside = DistanceToOutside(Shape, reach);
  const TMap halfWidth = StrokeHalfWidth(toOutside, reach);
  // The bevel of the stroke at (X, Y): thin strokes get the narrow one.
  auto bevelAt = [&](int X, int Y) {
    return (halfWidth.Get(X, Y) * 2.0 < kThinStrokePx * kSuper ? kThinBevelPx : kBevelPx) * kSuper;
  };
  auto height = [&](int X, int Y, double Bevel) {
    return std::min(static_cast<double>(toOutside.Get(X, Y)), Bevel) / Bevel;
  };
  TCell cell;
  cell.W = Shape.W / kSuper;
  cell.H = Shape.H / kSuper;
  cell.Pixels.assign(static_cast<size_t>(cell.W * cell.H), 0);
  cell.Opaque.assign(static_cast<size_t>(cell.W * cell.H), 0);
  for (int cy = 0; cy < cell.H; ++cy)
    for (int cx = 0; cx < cell.W; ++cx) {
      TColour sum{0, 0, 0};
      int count = 0;
      for (int sy = 0; sy < kSuper; ++sy)
        for (int sx = 0; sx < kSuper; ++sx) {
          const int x = cx * kSuper + sx, y = cy * kSuper + sy;
          TColour c;
          if (Shape.Get(x, y) >= 0.5f) {
            const double bevel = bevelAt(x, y);
            const double gx = (height(x + 1, y, bevel) - height(x - 1, y, bevel)) * 0.5 * bevel;
            const double gy = (height(x, y + 1, bevel) - height(x, y - 1, bevel)) * 0.5 * bevel;
            const double light = std::clamp(gx * 0.45 + gy * 0.89, -1.0, 1.0);
            c = Gradient(y, Top, Bottom);
            if (light > 0.35 && toOutside.Get(x, y) <= kRimPx * kSuper)
              c = kRimLight;
            else if (light > 0)
              c = Mix(c, kEdgeLight, std::min(1.0, light * 1.1));
            else
              c = Mix(c, kEdgeShade, std::min(1.0, -light * 1.15));
          } else if (toInside.Get(x, y) <= outline) {
            c = kOutline;
          } else {
            continue;
          }
          sum = {sum.R + c.R, sum.G + c.G, sum.B + c.B};
          ++count;
        }
      if (count < kMinCoveredSamples) continue;  // a bare corner: transparent
      const double empty = kSuper * kSuper - count, all = kSuper * kSuper;
      const size_t i = static_cast<size_t>(cy * cell.W + cx);
      cell.Pixels[i] = Pack({(sum.R + empty * kOutline.R) / all, (sum.G + empty * kOutline.G) / all,
                             (sum.B + empty * kOutline.B) / all});
      // Opaque pixels are never 0, so 0 marks "transparent" in the colour strip too.
      if (cell.Pixels[i] == 0) cell.Pixels[i] = 0x010101;
      cell.Opaque[i] = 1;
    }
  return cell;
}

struct TInkBox {
  int Left, Right, Top, Bottom;  // hi-res, inclusive
  bool Empty;
  double Width() const { return Right - Left + 1; }
};

TInkBox Ink(const TMap& M) {
  TInkBox box{M.W, -1, M.H, -1, true};
  for (int y = 0; y < M.H; ++y)
    for (int x = 0; x < M.W; ++x)
      if (M.Get(x, y) >= 0.5f) {
        box.Left = std::min(box.Left, x);
        box.Right = std::max(box.Right, x);
        box.Top = std::min(box.Top, y);
        box.Bottom = std::max(box.Bottom, y);
        box.Empty = false;
      }
  return box;
}

// Resamples rows From0..From1 of Source into rows To0..To1 (hi-res), leaving
// rows above To0 as they are and clearing those below To1.
void Squeeze(TMap& Shape, double From0, double From1, double To0, double To1) {
  const TMap source = Shape;
  for (int y = static_cast<int>(std::floor(To0)); y < Shape.H; ++y)
    for (int x = 0; x < Shape.W; ++x) {
      if (y > To1) {
        Shape.At(x, y) = 0.0f;
        continue;
      }
      const double from = From0 + (y + 0.5 - To0) * (From1 - From0) / (To1 - To0);
      Shape.At(x, y) = source.Get(x, static_cast<int>(std::floor(from)));
    }
}

void FillRect(TMap& Shape, double X0, double Y0, double X1, double Y1) {
  for (int y = static_cast<int>(std::lround(Y0)); y < static_cast<int>(std::lround(Y1)); ++y)
    for (int x = static_cast<int>(std::lround(X0)); x < static_cast<int>(std::lround(X1)); ++x)
      if (x >= 0 && y >= 0 && x < Shape.W && y < Shape.H) Shape.At(x, y) = 1.0f;
}

// Moves the shape's ink to the horizontal centre of the cell.
TMap Centre(const TMap& Shape) {
  const TInkBox box = Ink(Shape);
  if (box.Empty) throw std::runtime_error("empty glyph shape");
  TMap out(Shape.W, Shape.H);
  const int shift = static_cast<int>(std::lround((out.W - box.Width()) / 2.0)) - box.Left;
  for (int y = 0; y < out.H; ++y)
    for (int x = 0; x < out.W; ++x) out.At(x, y) = Shape.Get(x - shift, y);
  return out;
}

// Sets Ch from Face at the capitals' size into a hi-res map twice the cell's
// width (so nothing is cut), pen in the middle.
TMap SetOutline(TFace& Face, char Ch, double ScaleX) {
  TTextStyle style;
  style.Render = TRender::Smooth;
  style.SizePx = 100 * kSuper;
  const double ratio = Face.CapHeight(style) / style.SizePx;
  style.SizePx = static_cast<int>(std::lround(kCapPx * kSuper / ratio));
  style.ScaleX = ScaleX;
  TMap wide(kGlyphW * kSuper * 2, kGlyphH * kSuper);
  Face.Draw(wide, kGlyphW * kSuper / 2.0, kBaselinePx * kSuper, std::string(1, Ch), style);
  if (Ink(wide).Empty) throw std::runtime_error(std::string("no outline for ") + Ch);
  return wide;
}

// A capital fitted to the advance: narrowed or widened until its body is
// kMinBodyPx..kMaxBodyPx wide, tails pulled up above kTailLimitPx.
TMap SetCapital(TFace& Face, char Ch) {
  TMap shape = SetOutline(Face, Ch, 1.0);
  const double width = Ink(shape).Width() / kSuper;
  const double wanted = std::clamp(width, kMinBodyPx, kMaxBodyPx);
  if (std::fabs(wanted - width) > 0.05) shape = SetOutline(Face, Ch, wanted / width);
  const TInkBox box = Ink(shape);
  if (box.Bottom + 1 > kTailLimitPx * kSuper)
    Squeeze(shape, kBaselinePx * kSuper, box.Bottom + 1, kBaselinePx * kSuper, kTailLimitPx * kSuper);
  return shape;
}

// Widens the shape about its ink's middle, by TopFactor at the cap line
// and BottomFactor at the baseline (in between in proportion): V's foot and
// A's apex are opened so that they meet their neighbours at the same
// distance as upright letters do.
void Flare(TMap& Shape, double TopFactor, double BottomFactor) {
  const TInkBox box = Ink(Shape);
  const double middle = (box.Left + box.Right + 1) / 2.0;
  const double top = kCapTopPx * kSuper, bottom = kBaselinePx * kSuper;
  const TMap source = Shape;
  for (int y = 0; y < Shape.H; ++y) {
    const double t = std::clamp((y + 0.5 - top) / (bottom - top), 0.0, 1.0);
    const double factor = TopFactor + (BottomFactor - TopFactor) * t;
    for (int x = 0; x < Shape.W; ++x)
      Shape.At(x, y) = source.Get(static_cast<int>(std::floor(middle + (x + 0.5 - middle) / factor)), y);
  }
}

// Cuts the slanted top off S's lower terminal, level with row Row: its
// tip would otherwise end in a sliver too thin to carry a bevel. Only the
// left part of the letter is touched, where the terminal is the sole stroke.
void LevelLowerTerminal(TMap& Shape, double FromRow, double Row) {
  const TInkBox box = Ink(Shape);
  const int right = box.Left + static_cast<int>(box.Width() * 0.4);
  for (int y = static_cast<int>(FromRow * kSuper); y < static_cast<int>(Row * kSuper); ++y)
    for (int x = box.Left; x < right; ++x) Shape.At(x, y) = 0.0f;
}

// M and W drawn at the weight of the other capitals' stems (the faces'
// own M and W, squeezed into the advance, come out with hairline inner
// strokes). M: two stems and a V between them reaching down to 57 % of the
// cap height; W: the same turned over, its outer strokes leaning in a
// little towards the baseline.
TMap DrawMW(bool W) {
  constexpr double kWidth = 21.5, kStem = 4.6, kDiagonal = 4.5, kVertex = 13.5, kLean = 1.6;
  TMap shape(kGlyphW * kSuper * 2, kGlyphH * kSuper);
  const double left = (shape.W / kSuper - kWidth) / 2.0;
  for (int y = 0; y < shape.H; ++y)
    for (int x = 0; x < shape.W; ++x) {
      const double u = (x + 0.5) / kSuper - left, v = (y + 0.5) / kSuper - kCapTopPx;
      if (v < 0 || v > kCapPx || u < 0 || u > kWidth) continue;
      const double lean = W ? kLean * v / kCapPx : 0.0;
      bool inside = u >= lean && u <= lean + kStem;
      inside = inside || (u >= kWidth - lean - kStem && u <= kWidth - lean);
      const double depth = W ? kCapPx - v : v;  // measured from the V's open end
      if (depth <= kVertex) {
        const double start = (W ? kLean : 0.0) + kDiagonal / 2.0;
        const double centre = start + (kWidth / 2.0 - start) * depth / kVertex;
        inside = inside || std::fabs(u - centre) <= kDiagonal / 2.0 || std::fabs(u - (kWidth - centre)) <= kDiagonal / 2.0;
      }
      if (inside) shape.At(x, y) = 1.0f;
    }
  return shape;
}

// I: a stem with bars at the cap line and the baseline.
TMap DrawI(TFace& Face) {
  TMap shape(kGlyphW * kSuper * 2, kGlyphH * kSuper);
  const TInkBox stem = Ink(SetOutline(Face, 'I', 1.0));
  const double centre = (stem.Left + stem.Right + 1) / 2.0, half = kMinBodyPx * kSuper / 2.0;
  FillRect(shape, stem.Left, stem.Top, stem.Right + 1, stem.Bottom + 1);
  FillRect(shape, centre - half, stem.Top, centre + half, stem.Top + kBarPx * kSuper);
  FillRect(shape, centre - half, stem.Bottom + 1 - kBarPx * kSuper, centre + half, stem.Bottom + 1);
  return shape;
}

// J: the face's J stood on the baseline (its descender scaled into the cap
// height), with a bar at the cap line reaching left over the hook.
TMap DrawJ(TFace& Face) {
  TMap shape = SetOutline(Face, 'J', 1.25);
  const TInkBox box = Ink(shape);
  Squeeze(shape, box.Top, box.Bottom + 1, box.Top, kBaselinePx * kSuper);
  // The stem is the ink in the top row.
  int stemLeft = shape.W, stemRight = -1;
  for (int x = 0; x < shape.W; ++x)
    if (shape.Get(x, box.Top + 2) >= 0.5f) stemLeft = std::min(stemLeft, x), stemRight = std::max(stemRight, x);
  const double right = stemRight + 1 + 1.5 * kSuper;
  const double left = std::min<double>(box.Left, right - kMinBodyPx * kSuper);
  FillRect(shape, left, box.Top, right, box.Top + kBarPx * kSuper);
  return shape;
}

// A four-pointed star (astroid) of radius RadiusPx, optionally with a
// smaller diagonal star behind it, centred in a glyph cell.
TMap Sparkle(double RadiusPx, double DiagonalPx) {
  TMap cell(kGlyphW * kSuper, kGlyphH * kSuper);
  const double cx = kGlyphW * kSuper / 2.0, cy = kGlyphH * kSuper / 2.0;
  auto star = [](double DX, double DY, double R) {
    return std::sqrt(std::fabs(DX)) + std::sqrt(std::fabs(DY)) <= std::sqrt(R);
  };
  for (int y = 0; y < cell.H; ++y)
    for (int x = 0; x < cell.W; ++x) {
      const double dx = (x + 0.5 - cx) / kSuper, dy = (y + 0.5 - cy) / kSuper;
      // The diagonal star: the same shape turned by 45 degrees.
      const double u = (dx + dy) * 0.7071, v = (dx - dy) * 0.7071;
      if (star(dx, dy, RadiusPx) || (DiagonalPx > 0 && star(u, v, DiagonalPx))) cell.At(x, y) = 1.0f;
    }
  return cell;
}

// Cuts the middle kGlyphW x kGlyphH cell out of a double-width map.
TMap CellOf(const TMap& Wide) {
  const TMap centred = Centre(Wide);
  TMap cell(kGlyphW * kSuper, kGlyphH * kSuper);
  const int from = (Wide.W - cell.W) / 2;
  for (int y = 0; y < cell.H; ++y)
    for (int x = 0; x < cell.W; ++x) cell.At(x, y) = centred.Get(x + from, y);
  return cell;
}

void Place(TGlyphStrip& Strip, int Slot, const TCell& Cell) {
  const int ox = (Slot % kGlyphColumns) * kGlyphW, oy = (Slot / kGlyphColumns) * kGlyphH;
  for (int y = 0; y < kGlyphH; ++y)
    for (int x = 0; x < kGlyphW; ++x) {
      const size_t from = static_cast<size_t>(y * Cell.W + x);
      const size_t to = static_cast<size_t>((oy + y) * kStripW + ox + x);
      Strip.Pixels[to] = Cell.Pixels[from];
      Strip.Transparent[to] = Cell.Opaque[from] != 0 ? 0 : 1;
    }
}

constexpr const char kPunctuation[] = ".,!?-";

}  // namespace

TGlyphStrip MakeGlyphStrip(const TFontLibrary& Fonts) {
  TFace face(Fonts, kGlyphFont);
  TGlyphStrip strip;
  strip.Pixels.assign(static_cast<size_t>(kStripW * kStripH), 0);
  strip.Transparent.assign(static_cast<size_t>(kStripW * kStripH), 1);
  const double top = kCapTopPx * kSuper, bottom = kBaselinePx * kSuper;
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    TMap wide = letter == 'I'                      ? DrawI(face)
                : letter == 'J'                    ? DrawJ(face)
                : letter == 'M' || letter == 'W' ? DrawMW(letter == 'W')
                                                   : SetCapital(face, letter);
    if (letter == 'S') LevelLowerTerminal(wide, 18.0, 21.0);
    if (letter == 'A') Flare(wide, 1.6, 1.0);
    if (letter == 'V') Flare(wide, 1.0, 1.3);
    Place(strip, i, Gild(CellOf(wide), top, bottom));
  }
  for (int i = 0; i < 5; ++i) {
    TMap wide = SetOutline(face, kPunctuation[i], 1.0);
    const TInkBox box = Ink(wide);
    if (box.Bottom + 1 > kTailLimitPx * kSuper)
      Squeeze(wide, kBaselinePx * kSuper, box.Bottom + 1, kBaselinePx * kSuper, kTailLimitPx * kSuper);
    Place(strip, 26 + i, Gild(CellOf(wide), top, bottom));
  }
  const double sparkleTop = (kGlyphH / 2.0 - 9.0) * kSuper, sparkleBottom = (kGlyphH / 2.0 + 9.0) * kSuper;
  Place(strip, 32, Gild(Sparkle(11.0, 5.5), sparkleTop, sparkleBottom));
  Place(strip, 33, Gild(Sparkle(7.0, 0.0), sparkleTop, sparkleBottom));
  return strip;
}

}  // namespace kvvn::assets
