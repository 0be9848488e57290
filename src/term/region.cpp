#include "term/region.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <new>

namespace zelko {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooled = false;  // let the sanitizers see every block die
#else
constexpr bool kPooled = true;
#endif

// Large blocks are mapped directly and returned to the system when their
// tree is dropped, so a run's resident memory follows the trees alive; a few
// recently freed ones are kept for reuse, since a parent's block fits its
// children and fresh pages cost a fault each.
constexpr size_t kLargeBlock = 256 << 10;
constexpr int kPoolSlots = 2;

struct Pool {
  std::mutex mu;
  void* blocks[kPoolSlots] = {};
  size_t sizes[kPoolSlots] = {};
  int n = 0;
};

Pool& pool() {
  static Pool* p = new Pool;  // never destroyed: workers may outlive main
  return *p;
}

size_t pageRound(size_t n) { return (n + 4095) & ~size_t{4095}; }

void* mapBlock(size_t& size) {
  size = pageRound(size);
  {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mu);
    // Reuse a freed block that fits without wasting more than a quarter.
    for (int i = p.n; i-- > 0;) {
      if (p.sizes[i] >= size && p.sizes[i] - size <= size / 8) {
        void* b = p.blocks[i];
        size = p.sizes[i];
        p.blocks[i] = p.blocks[--p.n];
        p.sizes[i] = p.sizes[p.n];
        return b;
      }
    }
  }
  void* b = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (b == MAP_FAILED) throw std::bad_alloc();
  return b;
}

void unmapBlock(void* b, size_t size) {
  void* evicted = nullptr;
  size_t evictedSize = 0;
  {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mu);
    if (p.n == kPoolSlots) {
      evicted = p.blocks[0];
      evictedSize = p.sizes[0];
      for (int i = 1; i < p.n; i++) {
        p.blocks[i - 1] = p.blocks[i];
        p.sizes[i - 1] = p.sizes[i];
      }
      p.n--;
    }
    p.blocks[p.n] = b;
    p.sizes[p.n++] = size;
  }
  if (evicted) munmap(evicted, evictedSize);
}

}  // namespace

void* Region::grow(size_t bytes, size_t align) {
  size_t need = bytes + align + sizeof(Block);
  size_t size = next > need ? next : need;
  if (next < kMaxBlock) next *= 2;
  void* mem;
  if (kPooled && size >= kLargeBlock) mem = mapBlock(size);
  else mem = ::operator new(size);
  auto* b = static_cast<Block*>(mem);
  b->prev = blocks;
  b->size = size;
  blocks = b;
  total += size;
  cur = reinterpret_cast<char*>(b + 1);
  end = reinterpret_cast<char*>(b) + size;
  return allocate(bytes, align);
}

void Region::freeBlocks() {
  while (blocks) {
    Block* p = blocks->prev;
    if (kPooled && blocks->size >= kLargeBlock) unmapBlock(blocks, blocks->size);
    else ::operator delete(blocks);
    blocks = p;
  }
  cur = end = nullptr;
  total = 0;
}

void Region::reset() {
  if (!blocks) return;
  if (!blocks->prev) {
    cur = reinterpret_cast<char*>(blocks + 1);
    return;
  }
  size_t size = total;
  freeBlocks();
  next = size;
  grow(0, 1);
  cur = reinterpret_cast<char*>(blocks + 1);
}

Region& RunRegion() {
  static Region* r = new Region(1 << 16);  // never freed: lives for the run
  return *r;
}

Region& ScratchRegion() {
  thread_local Region r(1 << 12);
  return r;
}

}  // namespace zelko
