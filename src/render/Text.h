// TTextFace: one font face at one size, looked up by family name through
// fontconfig (so "Verdana" resolves to the nearest installed face) and
// rasterised by FreeType. The printable ASCII glyphs are rendered once when
// the face is opened, so drawing text allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvvn::render {

class TTextFace {
 public:
  // Resolves Family, opens it at Points at 96 dots per inch and renders the
  // glyphs. Returns null, with a reason in Error, when no face is found.
  static std::unique_ptr<TTextFace> Open(const std::string& Family, int Points,
                                         std::string& Error);

  // Blends Text in Colour onto Dest (DestW x DestH) with the top-left corner
  // of the line box at (X, Y). Characters outside printable ASCII are drawn
  // as nothing but still advance by the width of a space.
  void Draw(uint32_t* Dest, int DestW, int DestH, int X, int Y, std::string_view Text,
            uint32_t Colour) const;
  // Width in pixels of Text's advances, and the line box height.
  int TextWidth(std::string_view Text) const;
  int LineHeight() const { return Ascent + Descent; }
  // The rows [Top, Bottom) that Draw may write for Text with its line box at
  // row Y (before clipping): a glyph can reach above or below the line box.
  // Top == Bottom when nothing would be drawn.
  void InkRows(int Y, std::string_view Text, int& Top, int& Bottom) const;

  // The face as bytes: its metrics and every glyph's placement and coverage,
  // exactly as rendered. Deserialize makes an equal face from them without
  // fontconfig or FreeType, so a platform without either (the browser build)
  // draws the very same pixels. Deserialize returns null, with a reason in
  // Error, for bytes that are not a whole face.
  std::vector<uint8_t> Serialize() const;
  static std::unique_ptr<TTextFace> Deserialize(std::span<const uint8_t> Bytes, std::string& Error);

  std::string FilePath;   // the font file that Family resolved to
  std::string FaceName;   // family and style of that file, as the web data baker reports it

 private:
  struct TGlyph {
    int Left = 0, Top = 0, W = 0, H = 0, Advance = 0;
    std::vector<uint8_t> Coverage;
  };
  std::array<TGlyph, 128> Glyphs;
  int Ascent = 0, Descent = 0;
};

}  // namespace kvvn::render
