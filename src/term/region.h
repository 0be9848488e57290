// Memory regions. Everything of one co-tree lives in that tree's Region and
// is released in one step when the tree is dropped; the program's terms and
// templates live in one run-long region; throwaway copies go to the scratch
// region of the work that makes them (TermScratch), reset between steps.
// Objects in a region are never destroyed one by one, so they must tolerate
// a skipped destructor.
//
// Blocks, and the Region objects of co-trees, come from a cache each thread
// keeps (region.cpp): a tree dropped gives its blocks to the dropping
// thread's cache, whichever thread made it, and the next tree that thread
// makes takes them back without a trip to the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <utility>

namespace zelko {

// Thrown by a region with a limit when a new block would pass it.
struct RegionFull {};

class Region : public std::pmr::memory_resource {
 public:
  // Most co-trees are small.
  static constexpr size_t kFirstBlock = 512;
  // Blocks double up to this. All large trees are made of blocks of one
  // size, which the cache recycles exactly from one tree to the next.
  static constexpr size_t kMaxBlock = 64 << 10;
  // Between those two, a block's size is rounded up to one of eight steps
  // per doubling (576, 640, ..., 1024, 1152, ...), so a first block sized
  // from a parent wastes at most an eighth and can be reused by any tree of
  // about that size. A larger piece gets a block of its own size, which
  // bypasses the cache.
  static size_t BlockSize(size_t bytes);

  // Co-trees hold their Region by pointer (node lists point at it), one
  // per expansion child: taken from the thread's cache like the blocks.
  static void* operator new(size_t bytes);
  static void operator delete(void* p, size_t bytes);

  Region() = default;
  explicit Region(size_t first) : next(first) {}
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  ~Region() override { freeBlocks(); }

  void* allocate(size_t bytes, size_t align = alignof(std::max_align_t)) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(cur) + (align - 1)) & ~(uintptr_t)(align - 1);
    if (p + bytes > reinterpret_cast<uintptr_t>(end)) [[unlikely]] return grow(bytes, align);
    cur = reinterpret_cast<char*>(p + bytes);
    return reinterpret_cast<void*>(p);
  }

  // The free span of the current block, for a loop that makes many small
  // pieces: it bumps a pointer of its own, which stays in a register (the
  // region's, behind a reference, is stored and loaded again at every
  // piece, since any store the loop makes might alias it), and hands back
  // how far it got with resume() before anything else allocates here.
  struct Span {
    char* cur;
    char* end;
  };
  Span span() const { return {cur, end}; }
  void resume(char* at) { cur = at; }

  template <class T, class... A>
  T* make(A&&... a) {
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<A>(a)...};
  }

  template <class T>
  T* array(size_t n) {
    if (n == 0) return nullptr;
    return static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
  }

  // Drops everything allocated so far but keeps one block as large as all
  // of it, so a scratch region settles at its working size.
  void reset();

  // A point to come back to: release drops everything allocated after the
  // mark was taken, for a walk whose levels make terms that none of the
  // levels above keeps.
  struct Mark {
    const void* block;
    char* cur;
    char* end;
    size_t total;
  };
  Mark mark() const { return {blocks, cur, end, total}; }
  void release(const Mark& m);

  // Past this many bytes taken from the system the region throws RegionFull
  // instead of growing: a single copy can be far larger than the check
  // between two copies would allow. Pieces are never taken half-made from a
  // block, so whatever was being built is simply dropped with the region.
  void setLimit(size_t bytes) { limit = bytes; }

  // Asks the memory system for up to limit bytes of what the region holds,
  // all at once: a tree that waited in the queue is cold in the caches, and
  // a copy that walks it would otherwise wait for its nodes one miss after
  // another.
  void prefetch(size_t limit) const;

  // Bytes taken from the system, and bytes handed out (approximately: the
  // unused tail of earlier blocks counts as used).
  size_t reserved() const { return total; }
  size_t used() const { return total - static_cast<size_t>(end - cur); }

 private:
  struct Block {
    Block* prev;
    size_t size;
  };

  void* grow(size_t bytes, size_t align);
  void freeBlocks();

  void* do_allocate(size_t bytes, size_t align) override { return allocate(bytes, align); }
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override {
    return this == &o;
  }


  Block* blocks = nullptr;
  char* cur = nullptr;
  char* end = nullptr;
  size_t next = kFirstBlock;
  size_t total = 0;
  size_t limit = SIZE_MAX;
};

// Terms, templates and the start tree: lives for the whole run.
Region& RunRegion();

// Bytes of free blocks this thread's cache holds. Never above
// kCachedBlockBytes; always 0 under AddressSanitizer, which is given every
// block back so that it can catch a pointer into a dropped tree.
size_t CachedBlockBytes();
// The cache's bound per thread: a few steps' worth of trees, so memory
// still follows the trees alive.
constexpr size_t kCachedBlockBytes = 256 << 10;

}  // namespace zelko
