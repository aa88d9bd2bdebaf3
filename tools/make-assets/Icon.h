// Icon: the program's emblem, a gold "D" (the first letter of the group
// logo, in the logo's slanted face, in the scroller's gold with a smoothed
// bevel and, from 64 px up, soft glints) on a dark rounded panel with a
// light rim, so it stands out on dark and light desktop panels alike.
// One design, drawn afresh at every size so that the rim and the outline
// stay at least one whole pixel wide. Depends on Raster and FontFiles.
#pragma once

#include <cstdint>
#include <vector>

#include "Raster.h"

namespace kvvn::assets {

constexpr int kIconSize = 32;  // the window icon (icon.bmp)
// The sizes written for the desktop's hicolor theme as icons/kvvn-<N>.png.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Size x Size pixels, 0xAARRGGBB with straight alpha (transparent corners).
std::vector<uint32_t> MakeIcon(const TFontLibrary& Fonts, int Size);
// The same over the intro's background RGB(15,15,15), alpha dropped.
std::vector<uint32_t> FlattenIcon(const std::vector<uint32_t>& Icon);

}  // namespace kvvn::assets
