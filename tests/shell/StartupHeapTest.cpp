// The start-up heap: after the warm-up, what the start-up takes from the heap
// is in place, so writing it the first time costs no page faults.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "StartupHeap.h"

namespace {

using kvvn::shell::kStartupHeapBytes;
using kvvn::shell::WarmStartupHeap;

long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Whether the warm-up can be done here at all: transparent huge pages on,
// and a kernel that maps a range in on request (Linux 5.14).
[[maybe_unused]] bool WarmUpPossible() {
  std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string mode;
  std::getline(file, mode);
  if (mode.find('[') == std::string::npos || mode.find("[never]") != std::string::npos) return false;
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return false;
  const bool populated = madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
  munmap(page, 4096);
  return populated;
}

// Blocks like the start-up's: a decoded picture (1.4 MB), a glyph strip, a
// module's sample data, and many small ones, written in full.
[[maybe_unused]] long FaultsTakingStartupBlocks(std::vector<void*>& Blocks) {
  const long before = PageFaults();
  for (const std::size_t size : {std::size_t{1400000}, std::size_t{600000}, std::size_t{900000}}) {
    Blocks.push_back(std::malloc(size));
    if (Blocks.back() != nullptr) std::memset(Blocks.back(), 1, size);
  }
  for (int i = 0; i < 2000; ++i) {
    Blocks.push_back(std::malloc(200));
    if (Blocks.back() != nullptr) std::memset(Blocks.back(), 1, 200);
  }
  return PageFaults() - before;
}

TEST(StartupHeapTest, WhatTheStartUpTakesIsInPlaceAfterTheWarmUp) {
  const std::size_t warmed = WarmStartupHeap();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator is not the C library's: nothing to warm.
  EXPECT_EQ(warmed, 0u);
#else
  if (!WarmUpPossible()) {
    EXPECT_EQ(warmed, 0u) << "no huge pages or no MADV_POPULATE_WRITE here: no warm-up";
    return;
  }
  ASSERT_GE(warmed, kStartupHeapBytes) << "the warm-up did nothing though it can be done here";
  std::vector<void*> blocks;
  // About 3 MB in 730 pages; without the warm-up the three large blocks are
  // mappings of their own and every page of them faults.
  EXPECT_LT(FaultsTakingStartupBlocks(blocks), 40);
  for (void* block : blocks) std::free(block);
  // Freed, the memory stays in the heap: taking it again faults no more.
  blocks.clear();
  EXPECT_LT(FaultsTakingStartupBlocks(blocks), 40);
  for (void* block : blocks) std::free(block);
#endif
}

TEST(StartupHeapTest, TooSmallAWarmUpIsRefused) {
  // Less than one huge page cannot be laid on huge pages.
  EXPECT_EQ(WarmStartupHeap(4096), 0u);
  void* block = std::malloc(1 << 20);
  ASSERT_NE(block, nullptr);
  std::free(block);
}

}  // namespace
