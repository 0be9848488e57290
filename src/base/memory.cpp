#include "base/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace zelko {

void TuneAllocator() {
  // Co-trees are dropped and made all the time in blocks of one size: keep
  // freed heap memory for the next trees instead of returning it to the
  // system after each one, which would cost a page fault per page again.
  // Large single allocations are still mapped and unmapped on their own.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // glibc gives each new thread an allocator heap of its own, 64 MiB of
  // address space each. Under a cap on the address space (ulimit -v) the
  // first workers' heaps could take what the later ones need for their
  // stacks, and those then failed to start: a heap per 512 MiB of the cap.
  if (struct rlimit as; getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
    mallopt(M_ARENA_MAX, static_cast<int>(std::clamp<rlim_t>(as.rlim_cur >> 29, 1, INT_MAX)));
}

// Several workers allocate and free trees at a high rate, each in its own
// allocator heap. The heap grows by small steps and gives memory back as
// soon as its top is free, and each step and each give-back is a system call
// that takes the process-wide memory map lock that the other workers' page
// faults wait on (a quarter of bits_stream's time at 8 workers went to
// the kernel). Grown in larger steps and given back only past 256 MiB,
// the memory is reused instead; the peak stays what the search needs.
void TuneAllocatorForWorkers() {
  mallopt(M_TOP_PAD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

// glibc gives each worker thread an arena of its own in heaps of 64 MiB,
// each mapped at a multiple of its size; a heap once advised is not
// advised again, so calling this now and then covers the heaps an arena
// adds as it grows. With 4 KiB pages, 8 workers spent a tenth of their time
// on page faults, TLB misses and, at the end, on unmapping page by page.
// The main arena (below the program break) is left as it is. Harmless
// where the guess is wrong: the advice only lets the kernel back a range
// with huge pages.
void AdviseHugeHeap() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  constexpr uintptr_t kHeapSize = uintptr_t(64) << 20;
  thread_local uintptr_t advised = 0;
  void* p = malloc(1);
  uintptr_t base = reinterpret_cast<uintptr_t>(p) & ~(kHeapSize - 1);
  if (p >= sbrk(0) && base != advised) {
    advised = base;
    madvise(reinterpret_cast<void*>(base), kHeapSize, MADV_HUGEPAGE);
  }
  free(p);
#endif
}

}  // namespace zelko
