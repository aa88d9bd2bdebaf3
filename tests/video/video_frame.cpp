// video_frame FILE INDEX OUT.png: writes picture INDEX (0 is the first) of
// FILE's video stream as a PNG, converted as the file's colour tags say.
#include <cstdio>
#include <exception>
#include <string>

#include "DecodeFrame.h"
#include "PngFile.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: video_frame FILE INDEX OUT.png\n", stderr);
    return 2;
  }
  try {
    const auto decoded = kvvn::video::test::DecodeFrame(argv[1], std::stoi(argv[2]));
    kvvn::render::WritePng(argv[3], decoded.Width, decoded.Height, decoded.Pixels.data());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "video_frame: %s\n", e.what());
    return 1;
  }
  return 0;
}
