// The allocator's tuning for a search: made once at process start, and
// what worker threads add as their allocator heaps grow.
#pragma once

namespace zelko {

// At process start: keep freed heap memory for the next trees, and under
// a cap on the address space, fewer allocator heaps.
void TuneAllocator();

// Once several workers allocate at once: grow and give back in larger
// steps. Harmless to call again.
void TuneAllocatorForWorkers();

// Asks for huge pages in the allocator heap the calling thread takes its
// memory from; called by each worker at its start and now and then after,
// as its heap grows. Does nothing under the sanitizers.
void AdviseHugeHeap();

}  // namespace zelko
