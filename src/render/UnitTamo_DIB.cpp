#include "UnitTamo_DIB.h"

#include <limits>
#include <new>

#include "Bitmap.h"
#include "PixelOps.h"

namespace kvvn::render {

void TDIB::SetSize(int32_t NewWidth, int32_t NewHeight) {
  Block = pixels::TPixelBlock();
  Bits = nullptr;
  Width = NewWidth > 0 ? NewWidth : 0;
  Height = NewHeight > 0 ? NewHeight : 0;
  // PixelCount is 32-bit: a size whose pixels it cannot count is refused
  // like a block that cannot be allocated.
  const int64_t count = int64_t{Width} * Height;
  PixelCount = 0;
  if (count == 0 || count > std::numeric_limits<int32_t>::max()) return;
  Block = pixels::TPixelBlock(static_cast<std::size_t>(count));
  if (!Block) return;
  Bits = Block.Data();
  PixelCount = static_cast<int32_t>(count);
}

void TDIB::Fill(uint32_t Value) {
  if (Bits != nullptr) pixels::FillPixels(Bits, static_cast<std::size_t>(PixelCount), Value);
}

void TDIB::Draw(int32_t X, int32_t Y, TBitmap& Dest) const {
  if (Bits == nullptr) return;
  pixels::BlitOpaque(Bits, Width, Height, Width, X, Y, Dest.Pixels(), Dest.Width(),
                     Dest.Height());
}

}  // namespace kvvn::render
