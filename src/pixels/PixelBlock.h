// TPixelBlock: an owned block of 32-bit pixels, zero when made, for frame-
// sized buffers. It comes straight from the kernel (mmap): pages that are
// never written cost no memory, and a block of a megabyte or more is laid on
// huge-page boundaries and offered huge pages (MADV_HUGEPAGE, which the
// kernel honours when transparent huge pages are on "madvise" or "always"),
// so writing it the first time takes one page fault instead of one for every
// 4 KiB. That is most of what a new 800 x 600 buffer costs, and the start of
// the intro makes several.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvvn::pixels {

class TPixelBlock {
 public:
  TPixelBlock() = default;
  // Count zeroed pixels; an empty block when Count is 0 or the memory cannot
  // be had (see Data).
  explicit TPixelBlock(std::size_t Count);
  ~TPixelBlock();
  TPixelBlock(TPixelBlock&& Other) noexcept;
  TPixelBlock& operator=(TPixelBlock&& Other) noexcept;
  TPixelBlock(const TPixelBlock&) = delete;
  TPixelBlock& operator=(const TPixelBlock&) = delete;

  // The pixels (page-aligned), or null for an empty block.
  uint32_t* Data() const { return Pixels; }
  std::size_t Size() const { return Count; }
  explicit operator bool() const { return Pixels != nullptr; }

  // Blocks alive in the process, so a test can see every block released.
  static int Live();

 private:
  void Release();
  uint32_t* Pixels = nullptr;
  std::size_t Count = 0;
  void* Mapping = nullptr;
  std::size_t MappingBytes = 0;
};

}  // namespace kvvn::pixels
