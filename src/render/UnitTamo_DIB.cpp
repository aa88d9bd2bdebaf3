#include "UnitTamo_DIB.h"

#include <limits>
#include <new>

#include "Bitmap.h"
#include "PixelOps.h"

namespace kvvn::render {

namespace {
// Blocks start on a cache line so the block store runs on aligned vectors.
constexpr std::size_t kBlockAlignBytes = 64;
}  // namespace

void TDIB::TFreeBlock::operator()(uint32_t* Block) const {
  ::operator delete(Block, std::align_val_t{kBlockAlignBytes});
}

void TDIB::SetSize(int32_t NewWidth, int32_t NewHeight) {
  Handle.reset();
  Bits = nullptr;
  Width = NewWidth > 0 ? NewWidth : 0;
  Height = NewHeight > 0 ? NewHeight : 0;
  // PixelCount is 32-bit: a size whose pixels it cannot count is refused
  // like a block that cannot be allocated.
  const int64_t count = int64_t{Width} * Height;
  PixelCount = 0;
  if (count == 0 || count > std::numeric_limits<int32_t>::max()) return;
  std::size_t bytes = static_cast<std::size_t>(count) * sizeof(uint32_t);
  bytes = (bytes + kBlockAlignBytes - 1) / kBlockAlignBytes * kBlockAlignBytes;
  auto* p = static_cast<uint32_t*>(
      ::operator new(bytes, std::align_val_t{kBlockAlignBytes}, std::nothrow));
  if (p == nullptr) return;
  Handle.reset(p);
  Bits = p;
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
