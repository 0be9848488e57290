#include "term/region.h"

#include <cstdlib>

namespace zelko {

void* Region::grow(size_t bytes, size_t align) {
  size_t need = bytes + align + sizeof(Block);
  size_t size = next > need ? next : need;
  if (next < kMaxBlock) next *= 2;
  if (next > kMaxBlock) next = kMaxBlock;
  auto* b = static_cast<Block*>(::operator new(size));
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
    ::operator delete(blocks);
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
