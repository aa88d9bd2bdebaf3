// The browser build's data file (kvvn.dat): what the native intro decodes or
// renders at set-up, made once at build time by kvvn-web-bake, so that the
// browser composes the very same frames without an image decoder, fontconfig
// or FreeType: the information picture and the glyph list as decoded, the
// credit line's face as FreeType rendered it, and the tune's bytes.
//
// Layout: "KVWD", then little-endian 32-bit fields in the order of TWebData;
// each array is preceded by its element count.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvvn::web {

struct TWebData {
  int32_t PictureWidth = 0, PictureHeight = 0;
  std::vector<uint32_t> Picture;  // 0x00RRGGBB, rows top to bottom
  int32_t GlyphWidth = 0, GlyphHeight = 0, GlyphCount = 0;
  std::vector<uint32_t> GlyphPixels;  // the glyphs one after another
  std::vector<uint8_t> GlyphMasks;    // non-zero where a glyph is opaque
  std::vector<uint8_t> Face;          // render::TTextFace::Serialize
  std::vector<uint8_t> Tune;          // the XM module
};

std::vector<uint8_t> EncodeWebData(const TWebData& Data);
// False, with a reason in Error, for bytes that are not a whole, consistent
// data file.
bool DecodeWebData(std::span<const uint8_t> Bytes, TWebData& Data, std::string& Error);

}  // namespace kvvn::web
