// TDemo: the intro's animated state (stars and scroller), plain data that the
// effects move once per tick. The shell holds the one instance, Demo.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kvvn::effects {

// One star: position across the line of sight (world units, (0, 0) on the
// line of sight through the screen centre) and depth from the viewer.
struct TStar {
  double X = 0;
  double Y = 0;
  double Z = 0;
  int32_t Speed = 0;  // depth covered per tick
};

// The scrolling greeting.
struct TScroller {
  std::string Text;
  double X = 0;   // horizontal reference position, pixels
  double Y = 0;   // top edge of the glyphs, pixels
  double DX = 0;  // change of X per tick
  double DY = 0;  // change of Y per tick
};

constexpr int kStarCount = 5001;

struct TDemo {
  std::array<TStar, kStarCount> Stars{};
  int32_t LastStar = 0;
  TScroller Scroller;
};

}  // namespace kvvn::effects
