// display_probe SHOT.png X Y W H [--soft]
//
// Checks a screenshot of the running intro shown in the rectangle
// (X, Y, W, H) of the screen:
//  - everything outside the rectangle is black, and the rectangle itself
//    holds no black pixel (the frame's background is 0x0F0F0F), so the
//    frame sits exactly there;
//  - the information picture's artwork is the sharply scaled picture: where
//    every frame pixel a screen pixel takes light from is artwork, the
//    screen pixel is exactly what TSharpScaler gives (with --soft, for the
//    GPU path's own filter, within 3 levels);
//  - isolated stars all come out the same size: the light of each (its sum
//    over the background, divided by its brightest pixel) covers between
//    s x s and the largest a sharply scaled pixel can show, s being W / 800.
// Prints what it found and a last line with the verdict: "display_probe:
// ok" (status 0) or "display_probe: FAIL: why" (status 1), for any image
// and any rectangle; a screenshot that is no readable PNG, or a rectangle
// that does not fit in it, is a failure. A bad command line gets the usage
// and status 2.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BmpFile.h"
#include "PngFile.h"
#include "Resources.h"
#include "Scale.h"

namespace {

constexpr int kW = 800, kH = 600, kLeft = 30, kTop = 30;
constexpr uint32_t kBackground = 0x0F0F0F;
// Frame rows where stars are measured: below the raster bar and credit
// line, above the scroller's band.
constexpr int kStarTop = 25, kStarBottom = 495;
// The GPU's linear filter weighs with its own (8-bit or finer) steps.
constexpr int kSoftTolerance = 3;

constexpr const char* kUsage =
    "usage: display_probe SHOT.png X Y W H [--exact|--soft]\n"
    "  X, Y from 0 and W, H from 1 to 100000: where the frame is on the screenshot\n";

// A whole number from Low to 100000, and nothing else.
bool ParseInt(const char* Text, int Low, int& Value) {
  const char* end = Text + std::char_traits<char>::length(Text);
  auto [ptr, ec] = std::from_chars(Text, end, Value);
  return ec == std::errc() && ptr == end && ptr != Text && Value >= Low && Value <= 100000;
}

int Fail(const std::string& Why) {
  std::printf("display_probe: FAIL: %s\n", Why.c_str());
  return 1;
}

int Green(uint32_t P) { return static_cast<int>(P >> 8 & 0xFF); }
int MaxChannelDiff(uint32_t A, uint32_t B) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>(A >> shift & 0xFF) - static_cast<int>(B >> shift & 0xFF)));
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  int rx = 0, ry = 0, rw = 0, rh = 0;
  const std::string mode = argc == 7 ? argv[6] : "--exact";
  if (argc < 6 || argc > 7 || !ParseInt(argv[2], 0, rx) || !ParseInt(argv[3], 0, ry) || !ParseInt(argv[4], 1, rw) ||
      !ParseInt(argv[5], 1, rh) || (mode != "--exact" && mode != "--soft")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const bool soft = mode == "--soft";
  try {
    int sw = 0, sh = 0;
    const auto shot = kvvn::render::ReadPng(argv[1], sw, sh);
    // Everything below reads the screenshot only inside the rectangle.
    if (rx + rw > sw || ry + rh > sh) {
      return Fail("the frame's rectangle " + std::to_string(rw) + "x" + std::to_string(rh) + " at (" +
                  std::to_string(rx) + "," + std::to_string(ry) + ") does not fit in the " + std::to_string(sw) +
                  "x" + std::to_string(sh) + " screenshot");
    }
    std::string why;
    auto at = [&](int x, int y) { return shot[static_cast<std::size_t>(y) * sw + x] & 0xFFFFFFu; };

    // Where the frame is.
    long outsideLit = 0, insideBlack = 0;
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        const bool in = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
        if (in) insideBlack += at(x, y) == 0; else outsideLit += at(x, y) != 0;
      }
    std::printf("frame %dx%d at (%d,%d) on %dx%d: %ld lit pixels outside, %ld black inside\n", rw, rh, rx, ry, sw, sh,
                outsideLit, insideBlack);
    if (outsideLit != 0 || insideBlack != 0) why += "the frame is not exactly there; ";

    // The picture's artwork, scaled.
    kvvn::render::TImage picture;
    std::string error;
    if (!kvvn::render::DecodeBmp(kvvn::resources::FindResource("TFORM1", "IMAGE1"), picture, error)) {
      return Fail("the picture: " + error);
    }
    std::vector<uint32_t> frame(kW * kH, kBackground);
    std::vector<uint8_t> art(kW * kH, 0);
    for (int y = 0; y < picture.Height; ++y)
      for (int x = 0; x < picture.Width; ++x) {
        const uint32_t p = picture.Pixels[static_cast<std::size_t>(y) * picture.Width + x];
        if (p == kBackground) continue;
        frame[static_cast<std::size_t>(y + kTop) * kW + x + kLeft] = p;
        art[static_cast<std::size_t>(y + kTop) * kW + x + kLeft] = 1;
      }
    std::vector<uint32_t> expected(static_cast<std::size_t>(rw) * rh);
    kvvn::display::TSharpScaler scaler;
    scaler.Prepare(kW, kH, rw, rh);
    scaler.Scale(frame.data(), expected.data(), rw);
    const auto cols = kvvn::display::BuildAxisMap(kW, rw);
    const auto rows = kvvn::display::BuildAxisMap(kH, rh);
    auto src = [&](int x, int y) { return static_cast<std::size_t>(y) * kW + x; };
    // Whether every frame pixel within Reach of the ones screen pixel (x, y)
    // takes light from satisfies Pred.
    auto footprint = [&](int x, int y, int reach, auto pred) {
      const int x0 = std::max(0, cols.First[x] - reach), x1 = std::min(kW - 1, cols.Second[x] + reach);
      const int y0 = std::max(0, rows.First[y] - reach), y1 = std::min(kH - 1, rows.Second[y] + reach);
      for (int fy = y0; fy <= y1; ++fy)
        for (int fx = x0; fx <= x1; ++fx)
          if (!pred(fx, fy)) return false;
      return true;
    };
    long checked = 0, wrong = 0;
    int worst = 0;
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x) {
        if (!footprint(x, y, 0, [&](int fx, int fy) { return art[src(fx, fy)] != 0; })) continue;
        ++checked;
        const int d = MaxChannelDiff(at(rx + x, ry + y), expected[static_cast<std::size_t>(y) * rw + x]);
        worst = std::max(worst, d);
        wrong += d > (soft ? kSoftTolerance : 0);
      }
    std::printf("picture: %ld screen pixels checked, %ld wrong (largest difference %d)\n", checked, wrong, worst);
    if (checked < 1000 || wrong != 0) why += "the picture is not the sharply scaled picture; ";

    // Isolated stars.
    const double s = static_cast<double>(rw) / kW;
    // Per axis, a pixel covering [a, a + s) shows at least one full screen
    // pixel when s >= 2; below that its brightest may be only half lit.
    const double hiAxis = s >= 2 ? s : std::max(s, 2.0);
    const double low = 0.9 * s * s, high = 1.1 * hiAxis * hiAxis;
    std::vector<uint8_t> free(kW * kH, 0);
    for (int y = kStarTop; y < kStarBottom; ++y)
      for (int x = 0; x < kW; ++x) {
        bool nearArt = false;
        for (int dy = -2; dy <= 2 && !nearArt; ++dy)
          for (int dx = -2; dx <= 2 && !nearArt; ++dx) {
            const int fx = x + dx, fy = y + dy;
            nearArt = fx >= 0 && fx < kW && fy >= 0 && fy < kH && art[src(fx, fy)];
          }
        free[src(x, y)] = !nearArt;
      }
    std::vector<uint8_t> usable(static_cast<std::size_t>(rw) * rh), seen(static_cast<std::size_t>(rw) * rh, 0);
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x) usable[static_cast<std::size_t>(y) * rw + x] = footprint(x, y, 0, [&](int fx, int fy) { return free[src(fx, fy)] != 0; });
    auto lit = [&](int x, int y) { return Green(at(rx + x, ry + y)) != Green(kBackground); };
    long stars = 0, offSize = 0, clusters = 0;
    double smallest = 1e9, largest = 0;
    std::vector<std::pair<int, int>> stack, blob;
    for (int y = 1; y + 1 < rh; ++y)
      for (int x = 1; x + 1 < rw; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * rw + x;
        if (seen[i] || !usable[i] || !lit(x, y)) continue;
        blob.clear();
        stack.assign(1, {x, y});
        seen[i] = 1;
        bool clean = true;
        while (!stack.empty()) {
          auto [cx, cy] = stack.back();
          stack.pop_back();
          blob.push_back({cx, cy});
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = cx + dx, ny = cy + dy;
              if (nx < 0 || ny < 0 || nx >= rw || ny >= rh) { clean = false; continue; }
              const std::size_t j = static_cast<std::size_t>(ny) * rw + nx;
              if (seen[j] || !lit(nx, ny)) continue;
              seen[j] = 1;
              if (!usable[j]) clean = false;
              stack.push_back({nx, ny});
            }
        }
        int bx0 = rw, by0 = rh, bx1 = -1, by1 = -1, peak = 0;
        double light = 0;
        for (auto [bx, by] : blob) {
          bx0 = std::min(bx0, bx); bx1 = std::max(bx1, bx); by0 = std::min(by0, by); by1 = std::max(by1, by);
          const int v = Green(at(rx + bx, ry + by)) - Green(kBackground);
          if (v < 0) clean = false;  // a star darker than the background
          peak = std::max(peak, v);
          light += v;
        }
        // Only bright stars, with nothing else lit in a two-pixel ring; a
        // blob wider than one frame pixel can light is two stars side by side.
        const int reach = static_cast<int>(std::ceil(s)) + 1;
        if (!clean || peak < 48) continue;
        if (bx1 - bx0 + 1 > reach || by1 - by0 + 1 > reach) {
          ++clusters;
          continue;
        }
        for (int yy = by0 - 2; yy <= by1 + 2 && clean; ++yy)
          for (int xx = bx0 - 2; xx <= bx1 + 2 && clean; ++xx) {
            if (xx >= bx0 && xx <= bx1 && yy >= by0 && yy <= by1) continue;
            if (xx < 0 || yy < 0 || xx >= rw || yy >= rh || lit(xx, yy)) clean = false;
          }
        if (!clean) continue;
        const double area = light / peak;
        ++stars;
        smallest = std::min(smallest, area);
        largest = std::max(largest, area);
        if (area < low || area > high) ++offSize;
      }
    std::printf("stars: %ld isolated, size %.2f to %.2f pixels (allowed %.2f to %.2f), %ld outside; %ld pairs left out\n",
                stars, smallest, largest, low, high, offSize, clusters);
    if (stars < 20 || offSize != 0) why += "fewer than 20 isolated stars, or not all one size; ";
    if (!why.empty()) return Fail(why.substr(0, why.size() - 2));
    std::printf("display_probe: ok\n");
    return 0;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
