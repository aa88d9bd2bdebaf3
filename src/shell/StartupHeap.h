// The heap made ready for the intro's start-up before it begins.
//
// The start-up takes about 4 MiB from the heap (the decoded pictures, the
// player library's module and its mixing tables, the font, the window
// system's replies), nearly all of it fresh memory. Each first write to a
// fresh 4 KiB page is a page fault, and on a virtual machine a fault costs
// 10 µs or more: about 1,500 of them, on the path to the first frame. Made
// ready in one go, on huge pages, the same memory costs a few of them.
#pragma once

#include <cstddef>

namespace kvvn::shell {

// What WarmStartupHeap makes ready by default: the start-up's heap with
// room to spare (measured: 4.4 MiB in use at the first frame), in three
// huge pages.
constexpr std::size_t kStartupHeapBytes = std::size_t{6} << 20;

// Sets the allocator to take blocks of up to about Bytes from the heap
// (rather than from mappings of their own, which every block would fault
// in afresh) and to keep memory freed there; then takes Bytes from the heap,
// offers it huge pages (MADV_HUGEPAGE), maps all of it (MADV_POPULATE_WRITE)
// and gives it back to the heap, where the next allocations find it in
// place (its start up to the first huge page boundary is set aside). Call it
// once, while the process has one thread, and after any fork it makes at its
// start: a fork shares every page with the child until it is written, so
// each would fault again (and a huge page be split for it). Returns how many
// bytes at the heap's top are now in place, or 0 when nothing was done: no
// transparent huge pages ("never"), a kernel before 5.14, or a sanitizer's
// allocator in place of the C library's.
std::size_t WarmStartupHeap(std::size_t Bytes = kStartupHeapBytes);

}  // namespace kvvn::shell
