// compare-frames: compares a captured frame with its reference PNG.
//
//   compare-frames REFERENCE.png ACTUAL.png
//
// Every pixel must match exactly (tolerance 0), except inside the credit
// line's box (x < 420, y < 20): the text there is anti-aliased by the
// installed font, which differs from machine to machine. Exits 0 when the
// frames match, 1 when they differ (with a count and the first difference),
// 2 on bad arguments or an unreadable file.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "PngFile.h"

namespace {

constexpr int kSkipRight = 420;  // the credit line's box: x < 420 ...
constexpr int kSkipBottom = 20;  // ... and y < 20

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: compare-frames REFERENCE.png ACTUAL.png\n", stderr);
    return 2;
  }
  int rw = 0, rh = 0, aw = 0, ah = 0;
  std::vector<uint32_t> ref, act;
  try {
    ref = kvvn::render::ReadPng(argv[1], rw, rh);
    act = kvvn::render::ReadPng(argv[2], aw, ah);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "compare-frames: %s\n", e.what());
    return 2;
  }
  if (rw != aw || rh != ah) {
    std::printf("%s: size %dx%d, reference %dx%d\n", argv[2], aw, ah, rw, rh);
    return 1;
  }
  long differing = 0;
  for (int y = 0; y < rh; ++y) {
    for (int x = 0; x < rw; ++x) {
      if (x < kSkipRight && y < kSkipBottom) continue;
      const std::size_t i = static_cast<std::size_t>(y) * rw + x;
      if (ref[i] == act[i]) continue;
      if (differing == 0) {
        std::printf("%s: first difference at (%d, %d): 0x%06X, reference 0x%06X\n", argv[2], x, y,
                    static_cast<unsigned>(act[i]), static_cast<unsigned>(ref[i]));
      }
      ++differing;
    }
  }
  if (differing != 0) {
    std::printf("%s: %ld pixels differ from %s\n", argv[2], differing, argv[1]);
    return 1;
  }
  return 0;
}
