#include "StartupHeap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvvn::shell {

namespace {

constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;
// What the C library's allocator keeps in front of a block (its size and
// the previous block's), and rounds each block up to.
constexpr std::uintptr_t kChunkHeaderBytes = 2 * sizeof(std::size_t);

[[maybe_unused]] std::uintptr_t RoundUp(std::uintptr_t Value, std::uintptr_t Unit) { return (Value + Unit - 1) & ~(Unit - 1); }
[[maybe_unused]] std::uintptr_t RoundDown(std::uintptr_t Value, std::uintptr_t Unit) { return Value & ~(Unit - 1); }

// Whether the kernel hands out transparent huge pages at all: its mode is
// the bracketed word, as in "always [madvise] never". Without them the
// pages would be mapped one by one, which costs more than it saves.
[[maybe_unused]] bool HugePagesOffered() {
  std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
  if (file == nullptr) return false;
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  return read && std::strstr(line, "[never]") == nullptr && std::strchr(line, '[') != nullptr;
}

[[maybe_unused]] bool Populate(std::uintptr_t Begin, std::uintptr_t End) {
#ifdef MADV_POPULATE_WRITE
  return End <= Begin || madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_POPULATE_WRITE) == 0;
#else
  (void)Begin;
  (void)End;
  return false;
#endif
}

}  // namespace

std::size_t WarmStartupHeap(std::size_t Bytes) {
#if defined(__SANITIZE_ADDRESS__) || !defined(MADV_HUGEPAGE) || !defined(MADV_POPULATE_WRITE)
  (void)Bytes;
  return 0;
#else
  // The block asked for has a huge page to spare for its start's alignment;
  // the threshold has to lie above it, or the block would be a mapping of
  // its own, given back to the kernel when freed.
  const std::size_t ask = Bytes + kHugePageBytes;
  if (Bytes < kHugePageBytes || ask + kHugePageBytes > static_cast<std::size_t>(INT_MAX) / 2 ||
      !HugePagesOffered()) {
    return 0;
  }
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(ask + kHugePageBytes)) == 0 ||
      mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * (ask + kHugePageBytes))) == 0) {
    return 0;
  }
  void* block = std::malloc(ask);
  if (block == nullptr) return 0;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t end = begin + ask;
  // Huge pages only fit whole and aligned.
  const std::uintptr_t hugeBegin = RoundUp(begin, kHugePageBytes);
  const std::uintptr_t hugeEnd = RoundDown(end, kHugePageBytes);
  madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
  const bool mapped = Populate(hugeBegin, hugeEnd);
  std::free(block);
  if (!mapped) return 0;
  // The block's start, below the first boundary, is set aside for good, so
  // that the next allocations begin on the huge pages. Never written, it
  // costs address space only.
  static void* head = nullptr;
  if (head == nullptr && hugeBegin - begin > 2 * kChunkHeaderBytes) {
    head = std::malloc(hugeBegin - begin - 2 * kChunkHeaderBytes);
  }
  return hugeEnd - hugeBegin;
#endif
}

}  // namespace kvvn::shell
