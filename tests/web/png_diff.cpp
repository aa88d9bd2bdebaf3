// web-png-diff: counts the pixels in which two PNG images differ.
//
//   web-png-diff EXPECTED.png ACTUAL.png
//
// Prints the count (and the first difference); exits 0 when the images have
// the same size and no pixel differs, 1 when they differ, 2 on bad
// arguments or an unreadable file. Unlike compare-frames it skips nothing:
// the browser build draws the credit line with the very face the native
// build rendered, so every pixel must match.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "PngFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: web-png-diff EXPECTED.png ACTUAL.png\n", stderr);
    return 2;
  }
  int ew = 0, eh = 0, aw = 0, ah = 0;
  std::vector<uint32_t> expected, actual;
  try {
    expected = kvvn::render::ReadPng(argv[1], ew, eh);
    actual = kvvn::render::ReadPng(argv[2], aw, ah);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web-png-diff: %s\n", e.what());
    return 2;
  }
  if (ew != aw || eh != ah) {
    std::printf("size differs: expected %dx%d, got %dx%d\n", ew, eh, aw, ah);
    return 1;
  }
  long differing = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    if (differing++ == 0) {
      std::printf("first difference at (%d, %d): expected %06X, got %06X\n", static_cast<int>(i % ew),
                  static_cast<int>(i / ew), expected[i], actual[i]);
    }
  }
  std::printf("%ld px different of %dx%d\n", differing, ew, eh);
  return differing == 0 ? 0 : 1;
}
