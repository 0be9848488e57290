#include "term/region.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

namespace zelko {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCacheBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCacheBlocks = false;
#else
constexpr bool kCacheBlocks = true;
#endif
#else
constexpr bool kCacheBlocks = true;
#endif

static_assert(std::has_single_bit(Region::kFirstBlock) && std::has_single_bit(Region::kMaxBlock));
constexpr int kFirstShift = std::countr_zero(Region::kFirstBlock);
constexpr int kStepShift = 3;  // 2^kStepShift size classes per doubling
constexpr int kSteps = 1 << kStepShift;
constexpr int kClasses = 1 + (std::countr_zero(Region::kMaxBlock) - kFirstShift) * kSteps;

// The smallest class holding bytes (at most kMaxBlock).
int classOf(size_t bytes) {
  if (bytes <= Region::kFirstBlock) return 0;
  int b = std::bit_width(bytes - 1) - 1;  // 2^b < bytes <= 2^(b+1)
  int shift = b - kStepShift;              // a step's share of 2^b
  size_t k = (bytes - (size_t{1} << b) + (size_t{1} << shift) - 1) >> shift;
  return (b - kFirstShift) * kSteps + static_cast<int>(k);
}

size_t classSize(int c) {
  if (c == 0) return Region::kFirstBlock;
  int b = (c - 1) / kSteps + kFirstShift;
  size_t k = static_cast<size_t>((c - 1) % kSteps + 1);
  return (size_t{1} << b) + (k << (b - kStepShift));
}

struct FreeBlock {
  FreeBlock* next;
};

// Free region objects kept per thread; each is a few words.
constexpr uint32_t kCachedRegions = 256;

// Trivially destructible, so it is there for every region dropped while the
// thread ends, whatever the order of its thread-local destructors; the
// Drainer below empties it and closes it first.
struct BlockCache {
  FreeBlock* lists[kClasses];
  size_t listBytes[kClasses];
  size_t bytes;
  FreeBlock* regions;
  uint32_t nregions;
  bool enrolled;  // the Drainer of this thread is registered
  bool closed;    // the thread is ending: everything goes to the heap
};

constinit thread_local BlockCache tCache{};

void drain(BlockCache& c) {
  for (int i = 0; i < kClasses; ++i) {
    while (FreeBlock* b = c.lists[i]) {
      c.lists[i] = b->next;
      ::operator delete(b);
    }
    c.listBytes[i] = 0;
  }
  c.bytes = 0;
  while (FreeBlock* b = c.regions) {
    c.regions = b->next;
    ::operator delete(b);
  }
  c.nregions = 0;
}

struct Drainer {
  bool armed = false;
  ~Drainer() {
    drain(tCache);
    tCache.closed = true;
  }
};

// Whether this thread's cache may keep something: once the thread has a
// Drainer to give it all back at its end, and not while it ends.
bool cacheOpen() {
  BlockCache& c = tCache;
  if (c.enrolled) [[likely]]
    return !c.closed;
  thread_local Drainer d;
  d.armed = true;
  c.enrolled = true;
  return !c.closed;
}

// A block of size bytes, which class rounding has already fixed.
void* takeBlock(size_t size) {
  if (kCacheBlocks && size <= Region::kMaxBlock) {
    BlockCache& c = tCache;
    int k = classOf(size);
    if (FreeBlock* b = c.lists[k]) {
      c.lists[k] = b->next;
      c.listBytes[k] -= size;
      c.bytes -= size;
      return b;
    }
  }
  return ::operator new(size);
}

// Gives back to the heap one block of the class that holds the most bytes.
void evictOne(BlockCache& c) {
  int most = 0;
  for (int i = 1; i < kClasses; ++i)
    if (c.listBytes[i] > c.listBytes[most]) most = i;
  FreeBlock* b = c.lists[most];
  size_t size = classSize(most);
  c.lists[most] = b->next;
  c.listBytes[most] -= size;
  c.bytes -= size;
  ::operator delete(b);
}

// A full cache makes room for the block just dropped: blocks of a size no
// longer in use must not keep out those of the sizes the trees have now.
void giveBlock(void* p, size_t size) {
  if (kCacheBlocks && size <= Region::kMaxBlock) {
    BlockCache& c = tCache;
    int k = classOf(size);
    if (cacheOpen()) {
      while (c.bytes + size > kCachedBlockBytes) evictOne(c);
      auto* b = static_cast<FreeBlock*>(p);
      b->next = c.lists[k];
      c.lists[k] = b;
      c.listBytes[k] += size;
      c.bytes += size;
      return;
    }
  }
  ::operator delete(p);
}

}  // namespace

size_t Region::BlockSize(size_t bytes) {
  return bytes > kMaxBlock ? bytes : classSize(classOf(bytes));
}

void* Region::operator new(size_t bytes) {
  static_assert(sizeof(Region) >= sizeof(FreeBlock));
  if (kCacheBlocks && bytes == sizeof(Region)) {
    BlockCache& c = tCache;
    if (FreeBlock* b = c.regions) {
      c.regions = b->next;
      --c.nregions;
      return b;
    }
  }
  return ::operator new(bytes);
}

void Region::operator delete(void* p, size_t bytes) {
  if (!p) return;
  BlockCache& c = tCache;
  if (kCacheBlocks && bytes == sizeof(Region) && c.nregions < kCachedRegions && cacheOpen()) {
    auto* b = static_cast<FreeBlock*>(p);
    b->next = c.regions;
    c.regions = b;
    ++c.nregions;
    return;
  }
  ::operator delete(p);
}

void* Region::grow(size_t bytes, size_t align) {
  size_t need = bytes + align + sizeof(Block);
  size_t size = BlockSize(next > need ? next : need);
  if (size > limit || total > limit - size) [[unlikely]]
    throw RegionFull{};
  if (next < kMaxBlock) next *= 2;
  if (next > kMaxBlock) next = kMaxBlock;
  auto* b = static_cast<Block*>(takeBlock(size));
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
    giveBlock(blocks, blocks->size);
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
  const size_t keep = std::exchange(limit, SIZE_MAX);  // what was allowed before
  grow(0, 1);
  limit = keep;
  cur = reinterpret_cast<char*>(blocks + 1);
}

void Region::release(const Mark& m) {
  while (blocks != m.block) {
    Block* p = blocks->prev;
    giveBlock(blocks, blocks->size);
    blocks = p;
  }
  cur = m.cur;
  end = m.end;
  total = m.total;
}

void Region::prefetch(size_t limit) const {
  constexpr size_t kLine = 64;
  for (const Block* b = blocks; b && limit > 0; b = b->prev) {
    const char* p = reinterpret_cast<const char*>(b + 1);
    const char* e = b == blocks ? cur : reinterpret_cast<const char*>(b) + b->size;
    size_t n = std::min(static_cast<size_t>(e - p), limit);
    for (size_t i = 0; i < n; i += kLine) __builtin_prefetch(p + i);
    limit -= n;
  }
}

size_t CachedBlockBytes() { return tCache.bytes; }

Region& RunRegion() {
  static Region* r = new Region(1 << 16);  // never freed: lives for the run
  return *r;
}

}  // namespace zelko
