/*
 * Draws pictures and text into a bitmap's pixels and manages the memory behind them. Each TBitmap
 * holds a TCanvas bound to itself, and the canvas asks its owner for pixels and size on each
 * drawing call, so it follows a resize. Drawing is clipped to the bitmap and skipped when there
 * are no pixels. Text uses a cached face that is looked up again when the font's name or size
 * changes.
 */
#include "Bitmap.h"

#include <algorithm>
#include <new>
#include <utility>

#include "Picture.h"
#include "PixelOps.h"
#include "Text.h"

namespace kvvn::render {

TCanvas::TCanvas(TBitmap& OwnerBitmap) : Owner(OwnerBitmap) {}
TCanvas::~TCanvas() = default;

void TCanvas::Draw(int X, int Y, const TPicture& Picture) {
  uint32_t* dest = Owner.Pixels();
  if (dest == nullptr || Picture.Empty()) return;
  const int dw = Owner.Width(), dh = Owner.Height();
  if (!Picture.Transparent || !Picture.HasTransparentColor) {
    pixels::BlitOpaque(Picture.Pixels.data(), Picture.Width, Picture.Height, Picture.Width, X, Y,
                       dest, dw, dh);
    return;
  }
  // Only the runs are copied, so destination pixels outside them keep their value. With X = -5,
  // run.X = 2 and Len = 10, x0 is 0 and x1 is 7, and the copy starts at picture column x0 - X = 5.
  for (const TPicture::TRun& run : Picture.Runs) {
    const int y = Y + run.Y;
    if (y < 0 || y >= dh) continue;
    const int x0 = std::max(X + run.X, 0);
    const int x1 = std::min(X + run.X + run.Len, dw);
    if (x1 <= x0) continue;
    const uint32_t* src = Picture.Pixels.data() + static_cast<std::size_t>(run.Y) * Picture.Width +
                          (x0 - X);
    std::copy(src, src + (x1 - x0), dest + static_cast<std::size_t>(y) * dw + x0);
  }
}

// Gives the same pixels as Draw, but only in bitmap rows Top up to, not including, Bottom.
void TCanvas::DrawRows(int X, int Y, const TPicture& Picture, int Top, int Bottom) {
  uint32_t* dest = Owner.Pixels();
  if (dest == nullptr || Picture.Empty()) return;
  const int dw = Owner.Width();
  Top = std::max(Top, 0);
  Bottom = std::min(Bottom, Owner.Height());
  if (!Picture.Transparent || !Picture.HasTransparentColor) {
    // Each row is blitted as a one-row image, which leaves only the horizontal clipping to
    // BlitOpaque.
    for (int y = std::max(Top, Y); y < std::min(Bottom, Y + Picture.Height); ++y) {
      pixels::BlitOpaque(Picture.Pixels.data() + static_cast<std::size_t>(y - Y) * Picture.Width,
                         Picture.Width, 1, Picture.Width, X, 0, dest + static_cast<std::size_t>(y) * dw,
                         dw, 1);
    }
    return;
  }
  // Runs are in row order: start at the first one on row Top.
  auto run = std::lower_bound(Picture.Runs.begin(), Picture.Runs.end(), Top - Y,
                              [](const TPicture::TRun& R, int Row) { return R.Y < Row; });
  // The row order lets the loop stop at the first run at or below Bottom. No test for y < 0 is
  // needed, since Top was clamped to 0 and the search skipped the rows above it.
  for (; run != Picture.Runs.end() && Y + run->Y < Bottom; ++run) {
    const int y = Y + run->Y;
    const int x0 = std::max(X + run->X, 0);
    const int x1 = std::min(X + run->X + run->Len, dw);
    if (x1 <= x0) continue;
    const uint32_t* src = Picture.Pixels.data() + static_cast<std::size_t>(run->Y) * Picture.Width +
                          (x0 - X);
    std::copy(src, src + (x1 - x0), dest + static_cast<std::size_t>(y) * dw + x0);
  }
}

const TTextFace* TCanvas::Face() {
  if (!Looked || CachedName != Font.Name || CachedSize != Font.Size) PrepareFont();
  return CachedFace.get();
}

// Looked also remembers a failed open, so a missing font is not searched for again on every
// TextOut. The error text is dropped; callers see only false or a null face.
bool TCanvas::PrepareFont() {
  if (Looked && CachedName == Font.Name && CachedSize == Font.Size) return CachedFace != nullptr;
  std::string error;
  CachedFace = TTextFace::Open(Font.Name, Font.Size, error);
  CachedName = Font.Name;
  CachedSize = Font.Size;
  Looked = true;
  return CachedFace != nullptr;
}

// Files the given face under the current Font name and size, so set Font first; changing either
// afterwards makes the next Face call open one by name instead.
void TCanvas::UseFace(std::unique_ptr<TTextFace> Face) {
  CachedFace = std::move(Face);
  CachedName = Font.Name;
  CachedSize = Font.Size;
  Looked = true;
}

void TCanvas::TextOut(int X, int Y, std::string_view Text) {
  const TTextFace* face = Face();
  uint32_t* dest = Owner.Pixels();
  if (face == nullptr || dest == nullptr) return;
  // A solid brush first paints the text's box, its width by one line height, so the glyphs must be
  // drawn after it.
  if (Brush.Style == TBrushStyle::bsSolid) {
    const pixels::TClip c = pixels::ClipRect(X, Y, face->TextWidth(Text), face->LineHeight(),
                                             Owner.Width(), Owner.Height());
    for (int row = 0; row < c.H; ++row) {
      pixels::FillPixels(dest + static_cast<std::size_t>(c.DestY + row) * Owner.Width() + c.DestX,
                         static_cast<std::size_t>(c.W), Brush.Color);
    }
  }
  face->Draw(dest, Owner.Width(), Owner.Height(), X, Y, Text, Font.Color);
}

TBitmap::TBitmap() : Canvas(*this) {}
TBitmap::~TBitmap() = default;

void TBitmap::SetWidth(int NewW) { Resize(NewW, H); }
void TBitmap::SetHeight(int NewH) { Resize(W, NewH); }

// Ignored while the bitmap has no memory of its own; null ends the wrapping, and so does any
// Resize.
void TBitmap::Wrap(uint32_t* NewOutside) { Outside = Data ? NewOutside : nullptr; }

void TBitmap::Resize(int NewW, int NewH) {
  Outside = nullptr;
  W = std::max(NewW, 0);
  H = std::max(NewH, 0);
  // The old block is freed before the new one is made, so the two never take memory together. The
  // old picture is lost even when the size stays the same.
  Data = pixels::TPixelBlock();
  const std::size_t count = static_cast<std::size_t>(W) * H;
  if (count == 0) return;
  Data = pixels::TPixelBlock(count);
  // TPixelBlock reports failure by being empty, which is turned into an exception here.
  if (!Data) throw std::bad_alloc();
}

}  // namespace kvvn::render
