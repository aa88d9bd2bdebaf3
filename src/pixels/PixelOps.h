// Small pixel-block primitives shared by the render types and the effects.
// Plain memory, 32-bit 0x00RRGGBB pixels, explicit strides; no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Pixels.h"

namespace kvvn::pixels {

// Stores Value into Count consecutive pixels. Written with explicit 16-byte
// vectors: GCC 12 at -O2 leaves a plain loop (or std::fill) with a run-time
// length scalar, about four times slower on a 1.92 MB frame.
void FillPixels(uint32_t* Dest, std::size_t Count, uint32_t Value);

// Copies a SrcW x SrcH block (row stride SrcStride pixels) into a DestW x
// DestH image at (X, Y), clipped to the destination.
void BlitOpaque(const uint32_t* Src, int SrcW, int SrcH, int SrcStride, int X, int Y,
                uint32_t* Dest, int DestW, int DestH);

// Copies the pixels of a packed SrcW x SrcH block whose Mask byte is
// non-zero into Dest at (X, Y), clipped to Dest; the others stay untouched.
void BlitMasked(const uint32_t* Src, const uint8_t* Mask, int SrcW, int SrcH, int X, int Y,
                const TPixels& Dest);

// Clipping of a W x H rectangle placed at (X, Y) against a DestW x DestH
// image: the visible part in source coordinates and its destination corner.
struct TClip {
  int SrcX = 0, SrcY = 0, DestX = 0, DestY = 0, W = 0, H = 0;
  bool Empty() const { return W <= 0 || H <= 0; }
};
TClip ClipRect(int X, int Y, int W, int H, int DestW, int DestH);

}  // namespace kvvn::pixels
