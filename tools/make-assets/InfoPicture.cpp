#include "InfoPicture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "FontFiles.h"

namespace kvvn::assets {
namespace {

// The intro draws the picture at frame x 30, so the artwork's axis at
// picture x 370 is the frame's middle (x 400).
constexpr int kCentreX = 370;
// Half the width of the corner brackets' frame around that axis.
constexpr int kFrameHalf = 327;
constexpr double kLogoWidth = 580;
constexpr int kTextGreyFloor = 150;  // anti-aliased text edges ramp no darker than this

// Halos on all sides: the body text's is two pixels wide, so no star shows
// within two pixels of its ink; the smaller lines keep one pixel.
enum class THalo { None, Around, Wide };

// The artwork as grey levels (0 means background) plus the halo marks.
struct TArt {
  TMap Level{kPictureW, kPictureH};
  TMap HaloMarks{kPictureW, kPictureH};

  void Set(int X, int Y, double Value) {
    if (X < 0 || Y < 0 || X >= Level.W || Y >= Level.H) return;
    Level.At(X, Y) = static_cast<float>(std::clamp(Value, double{kDarkestGrey}, double{kLightestGrey}));
  }
  // Paints coverage as text of the given level: pixels under Threshold stay
  // background, partly covered ones ramp down no further than
  // kTextGreyFloor. With Fade, the level falls to Fade from the top of the
  // ink to its bottom. Halo says which background pixels next to the ink
  // become halo: the eight neighbours (Around), every pixel within two
  // pixels (Wide), or none.
  void Paint(const TMap& Coverage, double Value, double Fade, THalo Halo, float Threshold = 0.42f) {
    int top = Coverage.H, bottom = 0;
    for (int y = 0; y < Coverage.H; ++y)
      for (int x = 0; x < Coverage.W; ++x)
        if (Coverage.Get(x, y) >= Threshold) top = std::min(top, y), bottom = std::max(bottom, y);
    for (int y = top; y <= bottom; ++y) {
      const double row = Fade > 0 && bottom > top ? Value + (Fade - Value) * (y - top) / (bottom - top) : Value;
      for (int x = 0; x < Coverage.W; ++x) {
        const float c = Coverage.Get(x, y);
        if (c < Threshold) continue;
        const double k = std::clamp((c - Threshold) / (0.8 - Threshold), 0.0, 1.0);
        Set(x, y, kTextGreyFloor + 10 + (row - kTextGreyFloor - 10) * (0.55 + 0.45 * k));
        if (Halo == THalo::None) continue;
        const int reach = Halo == THalo::Wide ? 2 : 1;
        for (int dy = -reach; dy <= reach; ++dy)
          for (int dx = -reach; dx <= reach; ++dx)
            if ((reach == 1 || dx * dx + dy * dy <= reach * reach) && x + dx >= 0 && y + dy >= 0 &&
                x + dx < HaloMarks.W && y + dy < HaloMarks.H)
              HaloMarks.At(x + dx, y + dy) = 1.0f;
      }
    }
  }
  void HLine(int X0, int X1, int Y, double Value) {
    for (int x = X0; x <= X1; ++x) Set(x, Y, Value);
  }
  void VLine(int X, int Y0, int Y1, double Value) {
    for (int y = Y0; y <= Y1; ++y) Set(X, y, Value);
  }
};

// Chrome at height T of the letters (0 cap line .. 1 baseline): a sky
// running from bright to mid grey, a sharp dark horizon at 55 %, then the
// ground rising from mid grey back to bright.
double Chrome(double T) {
  if (T < 0.55) return 255.0 - 105.0 * (T / 0.55);
  if (T < 0.70) return 44.0 + 76.0 * (T - 0.55) / 0.15;
  return 120.0 + 118.0 * std::min(1.0, (T - 0.70) / 0.30);
}

// A soft four-armed glint centred on (X, Y): it only ever brightens,
// pulling the chrome towards white by a weight that is 1 at the centre and
// falls off along arms of kGlintArm pixels (a little across them), and it
// stays on pixels of the letter (Inside).
constexpr int kGlintArm = 6;
template <typename FInside>
void Glint(TArt& Art, int X, int Y, FInside Inside) {
  for (int dy = -kGlintArm; dy <= kGlintArm; ++dy)
    for (int dx = -kGlintArm; dx <= kGlintArm; ++dx) {
      if (!Inside(X + dx, Y + dy)) continue;
      auto arm = [](int Along, int Across) {
        const double a = 1.0 - std::abs(Along) / (kGlintArm + 1.0);
        return a * (Across == 0 ? 1.0 : Across == 1 ? 0.3 : 0.0);
      };
      const double core = std::exp(-(dx * dx + dy * dy) / 1.5);
      const double weight = std::max({arm(dx, std::abs(dy)), arm(dy, std::abs(dx)), core});
      if (weight <= 0.0) continue;
      const double under = Art.Level.Get(X + dx, Y + dy);
      Art.Set(X + dx, Y + dy, under + (255.0 - under) * weight);
    }
}

// Outline geometry of the logo: a background gap of kGap around each
// letter, then a light ring out to kRing; the bevel is kBevel wide.
constexpr double kGap = 2.6, kRing = 4.8, kBevel = 2.5;
// Neighbouring letters stand this far apart, so that each keeps its own
// ring with background between the two.
constexpr double kLetterSpacing = 2.0 * kRing + 1.5;

// Smallest distance from an inside pixel of Letter to an inside pixel of
// Placed when Letter is moved Shift pixels to the right, capped at Cap.
double Clearance(const TMap& Placed, const TMap& Letter, int Shift, int Cap) {
  int best = Cap * Cap;
  for (int y = 0; y < Letter.H; ++y)
    for (int x = 0; x < Letter.W; ++x) {
      if (Letter.Get(x, y) < 0.5f) continue;
      // Only the letter's left edge can be nearest to what lies to its left.
      if (Letter.Get(x - 1, y) >= 0.5f) continue;
      for (int dy = -Cap; dy <= Cap; ++dy)
        for (int dx = -Cap; dx <= 0; ++dx) {
          const int d2 = dx * dx + dy * dy;
          if (d2 < best && Placed.Get(x + Shift + dx, y + dy) >= 0.5f) best = d2;
        }
    }
  return std::sqrt(static_cast<double>(best));
}

// Sets Text letter by letter into Shape (centred on kCentreX), each moved
// from its pen position until it stands kLetterSpacing clear of the one
// before. Returns each letter's own map, already in place.
std::vector<TMap> SetLogoLetters(TMap& Shape, TFace& Face, const std::string& Text, const TTextStyle& Style,
                                 double Baseline) {
  std::vector<TMap> letters;
  TMap placed(Shape.W, Shape.H);
  int shift = 0;
  const int cap = static_cast<int>(std::ceil(kLetterSpacing)) + 1;
  for (size_t i = 0; i < Text.size(); ++i) {
    // The pen where the face (kerning and tracking included) puts letter i.
    const double pen = Face.Measure(Text.substr(0, i + 1), Style) - Face.Measure(Text.substr(i, 1), Style) +
                       (i > 0 ? Style.TrackingPx : 0.0);
    TMap letter(Shape.W, Shape.H);
    Face.Draw(letter, pen, Baseline, Text.substr(i, 1), Style);
    if (i > 0) {
      // Closest position that keeps the spacing, whether that is nearer or
      // farther than the pen's.
      int s = shift - 12;
      while (Clearance(placed, letter, s, cap) < kLetterSpacing) ++s;
      shift = s;
    }
    TMap moved(Shape.W, Shape.H);
    for (int y = 0; y < Shape.H; ++y)
      for (int x = 0; x < Shape.W; ++x) {
        moved.At(x, y) = letter.Get(x - shift, y);
        if (moved.At(x, y) >= 0.5f) placed.At(x, y) = 1.0f;
      }
    letters.push_back(std::move(moved));
  }
  // Centre the word, rings included, on the picture's axis.
  int left = Shape.W, right = -1;
  for (int y = 0; y < Shape.H; ++y)
    for (int x = 0; x < Shape.W; ++x)
      if (placed.Get(x, y) >= 0.5f) left = std::min(left, x), right = std::max(right, x);
  const int centring = static_cast<int>(std::lround(kCentreX - (left + right + 1) / 2.0));
  for (TMap& letter : letters) {
    const TMap source = letter;
    for (int y = 0; y < Shape.H; ++y)
      for (int x = 0; x < Shape.W; ++x) {
        letter.At(x, y) = source.Get(x - centring, y);
        if (letter.At(x, y) >= 0.5f) Shape.At(x, y) = 1.0f;
      }
  }
  return letters;
}

// The group logo: slanted heavy capitals with a chrome fill, a bevel lit
// from the top left, soft glints on four letters and a light outline
// around every letter, kept apart from it by a background gap. Returns the
// logo's last row.
int DrawLogo(TArt& Art, TFace& Face, int Top) {
  const std::string text = "DROVANQUIST";
  TTextStyle style;
  style.Render = TRender::Smooth;
  style.SizePx = 100;
  style.Shear = 0.2;
  style.TrackingPx = 2;
  style.ScaleX = 0.7;  // tall and narrow
  constexpr int kPad = 12;
  // Set the word, measure it, and size it again so that it spans
  // kLogoWidth, outlines included.
  std::vector<TMap> letters;
  TMap shape;
  double cap = 0;
  for (int pass = 0; pass < 3; ++pass) {
    cap = Face.CapHeight(style);
    // Room below the baseline for the tail of the Q.
    shape = TMap(kPictureW, static_cast<int>(cap * 1.25) + 2 * kPad);
    letters = SetLogoLetters(shape, Face, text, style, kPad + cap);
    int left = shape.W, right = -1;
    for (int y = 0; y < shape.H; ++y)
      for (int x = 0; x < shape.W; ++x)
        if (shape.Get(x, y) >= 0.5f) left = std::min(left, x), right = std::max(right, x);
    const double span = right - left + 1 + 2 * kRing;
    if (pass == 2 || std::fabs(span - kLogoWidth) < 4.0) break;
    style.SizePx = static_cast<int>(std::lround(style.SizePx * kLogoWidth / span));
  }

  const TMap toInside = DistanceToInside(shape, static_cast<int>(kRing) + 1);
  const TMap toOutside = DistanceToOutside(shape, static_cast<int>(kBevel) + 2);
  auto height = [&](int X, int Y) { return std::min(static_cast<double>(toOutside.Get(X, Y)), kBevel) / kBevel; };
  const double capTop = kPad, capBottom = kPad + cap;
  int lastRow = Top;
  for (int y = 0; y < shape.H; ++y)
    for (int x = 0; x < shape.W; ++x) {
      const int py = Top + y;
      if (shape.Get(x, y) >= 0.5f) {
        // Below the baseline (the Q's tail) the ground keeps its last shade.
        const double t = std::min(1.0, (y + 0.5 - capTop) / (capBottom - capTop));
        double chrome = Chrome(t);
        const double gx = (height(x + 1, y) - height(x - 1, y)) * 0.5 * kBevel;
        const double gy = (height(x, y + 1) - height(x, y - 1)) * 0.5 * kBevel;
        const double light = std::clamp((gx + gy) * 0.7071, -1.0, 1.0);
        chrome = light > 0 ? chrome + (255 - chrome) * light * 0.75 : chrome + (60.0 - chrome) * -light * 0.6;
        Art.Set(x, py, chrome);
        lastRow = std::max(lastRow, py);
      } else {
        const double d = toInside.Get(x, y);
        if (d > kGap && d <= kRing) {
          Art.Set(x, py, d <= kGap + 1.0 ? 255 : 226);
          lastRow = std::max(lastRow, py);
        }
      }
    }
  // Glints on D, A, Q and T, about two fifths of the way down, where the
  // sky has darkened enough for white to stand out: in the middle of the
  // widest stretch of the letter there, so the arms stay on the letter.
  const TMap deep = DistanceToOutside(shape, kGlintArm + 2);
  auto solid = [&](const TMap& Letter, int X, int Y) { return Letter.Get(X, Y) >= 0.5f && deep.Get(X, Y) >= 1.5f; };
  for (size_t index : {size_t{0}, size_t{4}, size_t{6}, size_t{9}}) {
    const TMap& letter = letters[index];
    int bestX = -1, bestY = -1, bestRun = 0;
    for (int y = static_cast<int>(capTop + 0.36 * cap); y <= static_cast<int>(capTop + 0.46 * cap); ++y)
      for (int x = 0; x < letter.W; ++x) {
        if (!solid(letter, x, y) || solid(letter, x - 1, y)) continue;
        int run = 0;
        while (solid(letter, x + run, y)) ++run;
        if (run > bestRun) bestRun = run, bestX = x + run / 2, bestY = y;
      }
    if (bestX < 0) throw std::logic_error("no stroke for a glint");
    Glint(Art, bestX, Top + bestY, [&](int X, int Y) { return solid(letter, X, Y - Top); });
  }
  return lastRow;
}

// A horizontal rule with a small diamond in the middle.
void DrawRule(TArt& Art, int Y, int HalfWidth, double Value) {
  Art.HLine(kCentreX - HalfWidth, kCentreX - 8, Y, Value);
  Art.HLine(kCentreX + 8, kCentreX + HalfWidth, Y, Value);
  for (int d = 0; d <= 4; ++d) {
    Art.HLine(kCentreX - (4 - d), kCentreX + (4 - d), Y - d, 255);
    Art.HLine(kCentreX - (4 - d), kCentreX + (4 - d), Y + d, 255);
  }
}

// Corner brackets framing the artwork, the lower ones at Bottom.
void DrawCorners(TArt& Art, int Bottom) {
  constexpr int kArm = 26, kInset = 2;
  const int l = kCentreX - kFrameHalf, r = kCentreX + kFrameHalf, b = Bottom;
  for (int t = 0; t < 2; ++t) {
    Art.HLine(l, l + kArm, kInset + t, 200);
    Art.VLine(l + t, kInset, kInset + kArm, 200);
    Art.HLine(r - kArm, r, kInset + t, 200);
    Art.VLine(r - t, kInset, kInset + kArm, 200);
    Art.HLine(l, l + kArm, b - t, 200);
    Art.VLine(l + t, b - kArm, b, 200);
    Art.HLine(r - kArm, r, b - t, 200);
    Art.VLine(r - t, b - kArm, b, 200);
  }
}

void Text(TArt& Art, TFace& Face, double CentreX, int Baseline, const std::string& Line,
          const TTextStyle& Style, double Value, double Fade = 0) {
  TMap coverage(kPictureW, kPictureH);
  Face.DrawCentred(coverage, CentreX, Baseline, Line, Style);
  // Text of 16 px and less gets a halo: over the densest stars it would
  // break up, and stars in the body text's gaps would read as punctuation.
  Art.Paint(coverage, Value, Fade, Style.SizePx == 16 ? THalo::Wide : Style.SizePx < 16 ? THalo::Around : THalo::None);
}

}  // namespace

TInfoPicture MakeInfoPicture(const TFontLibrary& Fonts) {
  TFace logo(Fonts, kLogoFont);
  TFace title(Fonts, kTitleFont);
  TFace body(Fonts, kBodyFont);
  TFace italic(Fonts, kItalicFont);
  TArt art;

  constexpr int kBracketBottom = kClearFromRow - 10;
  DrawCorners(art, kBracketBottom);

  // "team" above the logo, spaced out between two short rules.
  TTextStyle small{.SizePx = 15, .TrackingPx = 9, .Render = TRender::Hinted};
  const int teamHalf = static_cast<int>(title.Measure("TEAM", small) / 2);
  Text(art, title, kCentreX, 34, "TEAM", small, 235);
  art.HLine(kCentreX - teamHalf - 90, kCentreX - teamHalf - 16, 28, 190);
  art.HLine(kCentreX + teamHalf + 16, kCentreX + teamHalf + 90, 28, 190);

  const int logoBottom = DrawLogo(art, logo, 36);

  TTextStyle presents{.SizePx = 15, .TrackingPx = 3, .Render = TRender::Hinted};
  Text(art, italic, kCentreX, logoBottom + 17, "proudly presents", presents, 205);
  const int ruleTop = logoBottom + 30;
  DrawRule(art, ruleTop, 250, 185);

  TTextStyle titleStyle{.SizePx = 38, .TrackingPx = 1.5, .Render = TRender::Smooth};
  Text(art, title, kCentreX, ruleTop + 43, "LANTERNS OF QUORVETH", titleStyle, 255, 178);
  TTextStyle tag{.SizePx = 14, .TrackingPx = 4, .Render = TRender::Hinted};
  Text(art, title, kCentreX, ruleTop + 65, "A TIDE-PUZZLE ADVENTURE", tag, 196);

  TTextStyle bodyStyle{.SizePx = 16, .TrackingPx = 0.3, .Render = TRender::Hinted};
  const char* description[] = {
      "Guide the lamplighter Oswin Tarrow through the drowned city of Quorveth,",
      "where every lantern you relight raises the water somewhere else.",
      "Forty-eight hand-made rooms, three endings and a score that follows",
      "the tide. Save anywhere, think everywhere.",
  };
  for (int i = 0; i < 4; ++i) Text(art, body, kCentreX, ruleTop + 95 + i * 19, description[i], bodyStyle, 222);

  const int secondRule = ruleTop + 95 + 3 * 19 + 22;
  DrawRule(art, secondRule, 250, 185);

  TTextStyle role{.SizePx = 12, .TrackingPx = 4, .Render = TRender::Hinted};
  TTextStyle handle{.SizePx = 28, .TrackingPx = 1, .Render = TRender::Smooth};
  const char* roles[] = {"CODE", "GRAPHICS", "MUSIC"};
  const char* handles[] = {"vektorik", "lumenkai", "zebraphon"};
  for (int i = 0; i < 3; ++i) {
    const double x = kCentreX + (i - 1) * 210;
    Text(art, title, x, secondRule + 26, roles[i], role, 186);
    Text(art, title, x, secondRule + 56, handles[i], handle, 255, 195);
  }

  TTextStyle footer{.SizePx = 12, .TrackingPx = 2, .Render = TRender::Hinted};
  Text(art, body, kCentreX, kBracketBottom - 4,
       "release no. 07  \xB7  one disk  \xB7  english  \xB7  hd-installable", footer, 176);

  TInfoPicture picture;
  for (int i = 0; i < 256; ++i) {
    const auto g = static_cast<uint8_t>(i >= kDarkestGrey ? i : 0);
    picture.Palette[static_cast<size_t>(i)] = TRgb{g, g, g};
  }
  picture.Palette[kBackgroundIndex] = TRgb{15, 15, 15};
  picture.Palette[kHaloIndex] = TRgb{kHaloLevel, kHaloLevel, kHaloLevel};
  picture.Indices.assign(static_cast<size_t>(kPictureW * kPictureH), kBackgroundIndex);
  for (size_t i = 0; i < picture.Indices.size(); ++i) {
    const float v = art.Level.V[i];
    if (v > 0.0f) picture.Indices[i] = static_cast<uint8_t>(std::lround(v));
    else if (art.HaloMarks.V[i] > 0.0f) picture.Indices[i] = kHaloIndex;
    if (static_cast<int>(i) / kPictureW >= kClearFromRow && picture.Indices[i] != kBackgroundIndex)
      throw std::logic_error("the picture's artwork reaches into the band above the scroller");
  }
  return picture;
}

}  // namespace kvvn::assets
