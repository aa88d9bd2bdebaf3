// frame_probe SHOT.png CAPTURE.png
//
// Checks a screenshot of the running intro against what the intro must
// show, and against a frame of the capture tool:
//  - every artwork pixel of the information picture is on screen at
//    (30, 30) onward, exactly;
//  - the credit line's white pixels are near (5, 5);
//  - the capture tool's frame has the same picture pixels and the same
//    white credit-line pixels as the screen (the stars differ, being at
//    another tick).
// Prints what differs and a last line with the verdict: "frame_probe: ok"
// (status 0) or "frame_probe: FAIL: why" (status 1), for any two files: one
// that is no readable PNG, or not 800x600, is a failure. A bad command line
// gets the usage and status 2.
#include <cstdio>
#include <string>

#include "BmpFile.h"
#include "PngFile.h"
#include "Resources.h"

namespace {

constexpr int kW = 800, kH = 600, kLeft = 30, kTop = 30;
constexpr uint32_t kTransparent = 0x0F0F0F, kWhite = 0xFFFFFF;
constexpr int kCreditRight = 420, kCreditBottom = 20;

int Fail(const std::string& Why) {
  std::printf("frame_probe: FAIL: %s\n", Why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frame_probe SHOT.png CAPTURE.png\n");
    return 2;
  }
  try {
    int sw = 0, sh = 0, cw = 0, ch = 0;
    const auto shot = kvvn::render::ReadPng(argv[1], sw, sh);
    const auto capture = kvvn::render::ReadPng(argv[2], cw, ch);
    if (sw != kW || sh != kH || cw != kW || ch != kH) {
      return Fail("the images are " + std::to_string(sw) + "x" + std::to_string(sh) + " and " + std::to_string(cw) +
                  "x" + std::to_string(ch) + ", not 800x600");
    }
    kvvn::render::TImage picture;
    std::string error;
    if (!kvvn::render::DecodeBmp(kvvn::resources::FindResource("TFORM1", "IMAGE1"), picture, error)) {
      return Fail("the picture: " + error);
    }
    long art = 0, artWrongOnScreen = 0, artWrongInCapture = 0;
    for (int y = 0; y < picture.Height; ++y) {
      for (int x = 0; x < picture.Width; ++x) {
        const uint32_t p = picture.Pixels[static_cast<std::size_t>(y) * picture.Width + x];
        if (p == kTransparent) continue;
        const std::size_t i = static_cast<std::size_t>(y + kTop) * kW + (x + kLeft);
        ++art;
        artWrongOnScreen += shot[i] != p;
        artWrongInCapture += capture[i] != p;
      }
    }
    long creditWhite = 0, creditMissing = 0;
    for (int y = 0; y < kCreditBottom; ++y) {
      for (int x = 0; x < kCreditRight; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * kW + x;
        creditWhite += shot[i] == kWhite;
        creditMissing += capture[i] == kWhite && shot[i] != kWhite;
      }
    }
    std::printf("picture: %ld artwork pixels, %ld wrong on screen, %ld wrong in the capture\n", art,
                artWrongOnScreen, artWrongInCapture);
    std::printf("credit line: %ld white pixels on screen, %ld of the capture's missing\n",
                creditWhite, creditMissing);
    if (art == 0 || artWrongOnScreen != 0 || artWrongInCapture != 0) return Fail("the picture differs");
    if (creditWhite < 50 || creditMissing != 0) return Fail("the credit line differs");
    std::printf("frame_probe: ok\n");
    return 0;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
