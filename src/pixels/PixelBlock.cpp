#include "PixelBlock.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <utility>

namespace kvvn::pixels {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
#ifndef __EMSCRIPTEN__
// From this size on a block is laid out for huge pages: it rounds up to a
// whole huge page, which costs little memory at frame sizes and none that
// is not written.
constexpr std::size_t kHugeFromBytes = std::size_t{1} << 20;
#endif

std::atomic<int> LiveBlocks{0};

std::size_t RoundUp(std::size_t Value, std::size_t Unit) { return (Value + Unit - 1) / Unit * Unit; }

}  // namespace

TPixelBlock::TPixelBlock(std::size_t NewCount) {
  if (NewCount == 0 || NewCount > std::numeric_limits<std::size_t>::max() / sizeof(uint32_t) - kHugePageBytes * 2) {
    return;
  }
  const std::size_t bytes = NewCount * sizeof(uint32_t);
#ifdef __EMSCRIPTEN__
  // WebAssembly has one linear memory and no pages to map: plain zeroed
  // memory from the allocator.
  void* raw = std::calloc(1, RoundUp(bytes, 64));
  if (raw == nullptr) return;
  Mapping = raw;
  MappingBytes = RoundUp(bytes, 64);
  Pixels = static_cast<uint32_t*>(raw);
  Count = NewCount;
  ++LiveBlocks;
#else
  const bool huge = bytes >= kHugeFromBytes;
  const std::size_t used = RoundUp(bytes, huge ? kHugePageBytes : 4096);
  // A huge-page block is mapped one huge page larger and trimmed to a huge-
  // page boundary at both ends.
  const std::size_t mapped = huge ? used + kHugePageBytes : used;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return;
  auto* start = static_cast<char*>(raw);
  if (huge) {
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    const std::size_t lead = RoundUp(address, kHugePageBytes) - address;
    if (lead != 0) munmap(start, lead);
    start += lead;
    const std::size_t tail = mapped - lead - used;
    if (tail != 0) munmap(start + used, tail);
#ifdef MADV_HUGEPAGE
    // Only advice: without transparent huge pages the block is still good.
    madvise(start, used, MADV_HUGEPAGE);
#endif
  }
  Mapping = start;
  MappingBytes = used;
  Pixels = reinterpret_cast<uint32_t*>(start);
  Count = NewCount;
  ++LiveBlocks;
#endif
}

TPixelBlock::~TPixelBlock() { Release(); }

TPixelBlock::TPixelBlock(TPixelBlock&& Other) noexcept
    : Pixels(std::exchange(Other.Pixels, nullptr)),
      Count(std::exchange(Other.Count, 0)),
      Mapping(std::exchange(Other.Mapping, nullptr)),
      MappingBytes(std::exchange(Other.MappingBytes, 0)) {}

TPixelBlock& TPixelBlock::operator=(TPixelBlock&& Other) noexcept {
  if (this != &Other) {
    Release();
    Pixels = std::exchange(Other.Pixels, nullptr);
    Count = std::exchange(Other.Count, 0);
    Mapping = std::exchange(Other.Mapping, nullptr);
    MappingBytes = std::exchange(Other.MappingBytes, 0);
  }
  return *this;
}

void TPixelBlock::Release() {
  if (Mapping == nullptr) return;
#ifdef __EMSCRIPTEN__
  std::free(Mapping);
#else
  munmap(Mapping, MappingBytes);
#endif
  --LiveBlocks;
  Mapping = nullptr;
  MappingBytes = 0;
  Pixels = nullptr;
  Count = 0;
}

int TPixelBlock::Live() { return LiveBlocks.load(); }

}  // namespace kvvn::pixels
