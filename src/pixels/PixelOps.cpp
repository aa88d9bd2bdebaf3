// The pixel-block primitives (PixelOps.h).
#include "PixelOps.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvvn::pixels {

void FillPixels(uint32_t* Dest, std::size_t Count, uint32_t Value) {
  // aligned(4) allows Dest to have only uint32_t alignment, and may_alias allows uint32_t memory
  // to be written through the vector type.
  typedef uint32_t TVec4 __attribute__((vector_size(16), aligned(4), may_alias));
  const TVec4 v = {Value, Value, Value, Value};
  std::size_t i = 0;
  // Each round stores 64 bytes. With Count 37, two rounds cover 32 pixels and the scalar loop
  // writes the last 5.
  for (; i + 16 <= Count; i += 16) {
    auto* d = reinterpret_cast<TVec4*>(Dest + i);
    d[0] = v;
    d[1] = v;
    d[2] = v;
    d[3] = v;
  }
  for (; i < Count; ++i) Dest[i] = Value;
}

// Intersects the rectangle with the image. X = -3, W = 10, DestW = 800 gives x0 = 0 and x1 = 7,
// hence SrcX 3, DestX 0 and width 7. Without overlap the default TClip comes back, whose zero size
// makes row loops do nothing. X + W and Y + H must fit in an int.
TClip ClipRect(int X, int Y, int W, int H, int DestW, int DestH) {
  TClip c;
  const int x0 = std::max(X, 0), y0 = std::max(Y, 0);
  const int x1 = std::min(X + W, DestW), y1 = std::min(Y + H, DestH);
  if (x1 <= x0 || y1 <= y0) return c;
  c.SrcX = x0 - X;
  c.SrcY = y0 - Y;
  c.DestX = x0;
  c.DestY = y0;
  c.W = x1 - x0;
  c.H = y1 - y0;
  return c;
}

void BlitOpaque(const uint32_t* Src, int SrcW, int SrcH, int SrcStride, int X, int Y,
                uint32_t* Dest, int DestW, int DestH) {
  if (Src == nullptr || Dest == nullptr) return;
  const TClip c = ClipRect(X, Y, SrcW, SrcH, DestW, DestH);
  if (c.Empty()) return;
  // When the visible rows fill both the source stride and the destination width, they lie end to
  // end and one copy does them all. Source and destination must not overlap in either path, as
  // memcpy requires.
  if (c.SrcX == 0 && c.DestX == 0 && c.W == DestW && c.W == SrcStride) {
    std::memcpy(Dest + static_cast<std::size_t>(c.DestY) * DestW,
                Src + static_cast<std::size_t>(c.SrcY) * SrcStride,
                static_cast<std::size_t>(c.W) * c.H * sizeof(uint32_t));
    return;
  }
  for (int row = 0; row < c.H; ++row) {
    std::memcpy(Dest + static_cast<std::size_t>(c.DestY + row) * DestW + c.DestX,
                Src + static_cast<std::size_t>(c.SrcY + row) * SrcStride + c.SrcX,
                static_cast<std::size_t>(c.W) * sizeof(uint32_t));
  }
}

void BlitMasked(const uint32_t* Src, const uint8_t* Mask, int SrcW, int SrcH, int X, int Y,
                const TPixels& Dest) {
  if (Src == nullptr || Mask == nullptr || Dest.Pixels == nullptr) return;
  const TClip c = ClipRect(X, Y, SrcW, SrcH, Dest.Width, Dest.Height);
  for (int row = 0; row < c.H; ++row) {
    // Src and Mask are both packed at SrcW per row, so one index serves both.
    const std::size_t s = static_cast<std::size_t>(c.SrcY + row) * SrcW + c.SrcX;
    const uint32_t* src = Src + s;
    const uint8_t* mask = Mask + s;
    uint32_t* d = Dest.Pixels + static_cast<std::size_t>(c.DestY + row) * Dest.Stride + c.DestX;
    // Without a branch, which a glyph's edges would mispredict: each pixel
    // gets the glyph's or its own value back, four at a time.
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= c.W; x += 4) {
      int32_t bytes = 0;
      std::memcpy(&bytes, mask + x, sizeof bytes);
      // Widens four mask bytes to four 32-bit lanes. Mask bytes 0, 255, 0, 7 make keep all ones,
      // 0, all ones, 0, so the second and fourth pixels come from src.
      const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
      const __m128i keep = _mm_cmpeq_epi32(wide, zero);  // all ones where the mask is 0
      const __m128i glyph = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
      const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
      // Kept pixels are written back with the value just read, so no other thread may change them
      // meanwhile.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                       _mm_or_si128(_mm_andnot_si128(keep, glyph), _mm_and_si128(keep, under)));
    }
#endif
    // Takes the last one to three pixels of a row, or the whole row without SSE2.
    for (; x < c.W; ++x) {
      if (mask[x] != 0) d[x] = src[x];
    }
  }
}

}  // namespace kvvn::pixels
