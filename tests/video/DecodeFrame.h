// Test helper: one picture of a video file decoded to 0x00RRGGBB pixels,
// converted the way the file's own colour tags say (matrix and range), as
// a player that honours them shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvvn::video::test {

struct TDecoded {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  int Colorspace = 0;  // the stream's AVColorSpace
  int Range = 0;       // the stream's AVColorRange
};

// Picture Index (0 is the first) of File's video stream. ForceBt601 decodes
// with the BT.601 matrix whatever the tags say. Throws std::runtime_error.
TDecoded DecodeFrame(const std::string& File, int Index, bool ForceBt601 = false);

}  // namespace kvvn::video::test
