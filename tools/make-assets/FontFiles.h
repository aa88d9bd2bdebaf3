// FontFiles: the font files the artwork is set in, by explicit path, all
// from Debian packages with free licences that allow rendering the fonts
// into distributed images (fonts-dejavu-core in scripts/packages.txt, the
// other two in scripts/packages-test.txt; see docs/ASSETS.md):
//   fonts-dejavu-core, fonts-dejavu-extra: Bitstream Vera licence (DejaVu changes public domain)
//   fonts-liberation2: SIL Open Font License 1.1
// Naming the files, not asking fontconfig, keeps the output identical on
// every machine that has the same packages.
#pragma once

namespace kvvn::assets {

inline constexpr const char* kGlyphFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* kLogoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
inline constexpr const char* kTitleFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
inline constexpr const char* kBodyFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline constexpr const char* kItalicFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf";

}  // namespace kvvn::assets
