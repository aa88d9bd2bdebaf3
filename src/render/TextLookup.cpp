// Opening a face by family name: fontconfig finds the file, FreeType renders
// the glyphs. Kept apart from Text.cpp so that a build without either (the
// browser build, which gets its face baked at build time, see
// TTextFace::Deserialize) can still draw text.
#include "Text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace kvvn::render {

namespace {

constexpr int kDotsPerInch = 96;

// Resolves a family name to a font file through fontconfig, the way desktop
// programs do: the best match, which for a family that is not installed is
// the nearest installed face.
bool ResolveFamily(const std::string& Family, std::string& Path, int& Index) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return false;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(Family.c_str()));
  bool found = false;
  if (pattern != nullptr) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match != nullptr) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        Path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        Index = index;
        found = true;
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return found;
}

}  // namespace

std::unique_ptr<TTextFace> TTextFace::Open(const std::string& Family, int Points,
                                           std::string& Error) {
  std::string path;
  int index = 0;
  if (!ResolveFamily(Family, path, index)) {
    Error = "no installed font matches \"" + Family + "\"";
    return nullptr;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    Error = "FreeType could not be initialised";
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), index, &face) != 0 ||
      FT_Set_Char_Size(face, 0, Points * 64, kDotsPerInch, kDotsPerInch) != 0) {
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
    Error = "cannot open font file " + path;
    return nullptr;
  }
  auto result = std::unique_ptr<TTextFace>(new TTextFace());
  result->FilePath = path;
  result->Ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  result->Descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  for (int ch = 32; ch < 127; ++ch) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    TGlyph& g = result->Glyphs[static_cast<std::size_t>(ch)];
    g.Left = slot->bitmap_left;
    g.Top = slot->bitmap_top;
    g.W = static_cast<int>(slot->bitmap.width);
    g.H = static_cast<int>(slot->bitmap.rows);
    g.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.Coverage.resize(static_cast<std::size_t>(g.W) * g.H);
    for (int y = 0; y < g.H; ++y) {
      const unsigned char* src = slot->bitmap.buffer + static_cast<std::ptrdiff_t>(y) * slot->bitmap.pitch;
      std::copy(src, src + g.W, g.Coverage.begin() + static_cast<std::ptrdiff_t>(y) * g.W);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return result;
}

}  // namespace kvvn::render
