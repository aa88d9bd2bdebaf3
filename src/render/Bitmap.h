// TBitmap: the back buffer, an image of 32-bit 0x00RRGGBB pixels with a
// canvas that draws the frame's upper layers onto it: a frame buffer copy
// (TDIB::Draw), a picture with a transparent colour, a line of text and
// masked glyph images. Plain memory; nothing here allocates once the canvas's
// font has been prepared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PixelBlock.h"

namespace kvvn::render {

class TPicture;
class TTextFace;

enum class TBrushStyle { bsSolid, bsClear };

struct TFont {
  std::string Name = "Verdana";
  uint32_t Color = 0x000000;  // 0x00RRGGBB
  int Size = 8;               // points, at 96 dots per inch
};

struct TBrush {
  TBrushStyle Style = TBrushStyle::bsSolid;
  uint32_t Color = 0xFFFFFF;
};

class TBitmap;

class TCanvas {
 public:
  explicit TCanvas(TBitmap& Owner);
  ~TCanvas();

  TFont Font;
  TBrush Brush;

  // Draws Picture with its top-left corner at (X, Y); a transparent picture
  // leaves the pixels of its transparent colour undrawn.
  void Draw(int X, int Y, const TPicture& Picture);
  // The same as Draw, limited to the bitmap's rows [Top, Bottom): for
  // drawing the picture again only where what lay under it was redrawn.
  void DrawRows(int X, int Y, const TPicture& Picture, int Top, int Bottom);
  // Draws Text with the top-left corner of its line box at (X, Y) in the
  // current font, anti-aliased. With a solid brush the line box is filled
  // first. The face for Font.Name / Font.Size is looked up once and kept.
  void TextOut(int X, int Y, std::string_view Text);
  // Looks up the face for the current font now, so that the first TextOut
  // does not; returns false when no face can be found.
  bool PrepareFont();
  // Makes Face the one that the current Font.Name and Font.Size draw with,
  // instead of looking it up: for a face made at build time where the
  // platform has no font lookup (the browser build).
  void UseFace(std::unique_ptr<TTextFace> Face);
  // The face TextOut draws with, or null when none could be found.
  const TTextFace* Face();

 private:
  TBitmap& Owner;
  std::unique_ptr<TTextFace> CachedFace;
  std::string CachedName;
  int CachedSize = 0;
  bool Looked = false;
};

class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // Resizing keeps nothing of the old contents; new pixels are black. It
  // also ends a Wrap.
  void SetWidth(int W);
  void SetHeight(int H);
  // Draws into Outside (Width x Height pixels, rows packed, owned by
  // someone else: the pixels that are shown) instead of its own memory,
  // which saves copying the finished image there. The contents are
  // whatever Outside holds. Null goes back to its own memory, as it was
  // left. The caller keeps Outside alive while it is wrapped.
  void Wrap(uint32_t* Outside);
  bool Wrapped() const { return Outside != nullptr; }

  int Width() const { return W; }
  int Height() const { return H; }
  uint32_t* Pixels() { return Outside != nullptr ? Outside : Data.Data(); }
  const uint32_t* Pixels() const {
    return Outside != nullptr ? Outside : Data.Data();
  }
  uint32_t Pixel(int X, int Y) const { return Pixels()[static_cast<std::size_t>(Y) * W + X]; }

  TCanvas Canvas;

 private:
  void Resize(int NewW, int NewH);
  int W = 0, H = 0;
  // The own pixels, zeroed (PixelBlock.h): not touched until drawn on, so a
  // bitmap that is only ever Wrapped costs no memory. Empty when 0 x 0.
  pixels::TPixelBlock Data;
  uint32_t* Outside = nullptr;
};

}  // namespace kvvn::render
