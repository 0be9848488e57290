#include "term/region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace zelko {
namespace {

struct Piece {
  size_t bytes;
  size_t align;
};

// The sizes of co-tree nodes and terms, a piece larger than any block, and
// alignments up to a cache line.
const std::vector<Piece> kPieces = {
    {1, 1},  {24, 8},  {7, 1},   {16, 16},       {3000, 8},
    {40, 8}, {1, 64},  {64, 64}, {200 << 10, 8}, {8, 8},
    {0, 1},  {513, 4}, {32, 8},  {5, 1},         {Region::kMaxBlock, 16},
    {48, 8},
};

// Every piece aligned, inside what was reserved, and apart from the others:
// filled with its own byte, each still holds it after all are handed out.
TEST(Region, PiecesAreAlignedAndApart) {
  Region r;
  std::vector<std::pair<unsigned char*, Piece>> got;
  size_t asked = 0;
  for (int round = 0; round < 3; ++round) {
    for (const Piece& p : kPieces) {
      auto* m = static_cast<unsigned char*>(r.allocate(p.bytes, p.align));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % p.align, 0u) << p.bytes << " " << p.align;
      std::memset(m, static_cast<int>(got.size() & 0xFF), p.bytes);
      got.emplace_back(m, p);
      asked += p.bytes;
    }
  }
  for (size_t i = 0; i < got.size(); ++i) {
    const auto& [m, p] = got[i];
    for (size_t k = 0; k < p.bytes; ++k)
      ASSERT_EQ(m[k], static_cast<unsigned char>(i & 0xFF)) << "piece " << i << " byte " << k;
  }
  // The memory bounds of the guardedness check and of a co-tree read
  // reserved(): it must never count less than was handed out.
  EXPECT_GE(r.used(), asked);
  EXPECT_GE(r.reserved(), r.used());
}

// Blocks double from the first size up to kMaxBlock, so many small pieces
// take few blocks, and reserved() follows every block taken.
TEST(Region, BlocksDoubleUpToTheLargestSize) {
  Region r;
  EXPECT_EQ(r.reserved(), 0u);
  r.allocate(1);
  EXPECT_EQ(r.reserved(), Region::kFirstBlock);
  size_t before = r.reserved();
  while (r.reserved() == before) r.allocate(8);
  EXPECT_EQ(r.reserved(), before + 2 * Region::kFirstBlock);
  // Far past kMaxBlock, each new block is kMaxBlock.
  while (r.reserved() < 8 * Region::kMaxBlock) r.allocate(64);
  before = r.reserved();
  while (r.reserved() == before) r.allocate(64);
  EXPECT_EQ(r.reserved(), before + Region::kMaxBlock);
  // A piece larger than a block gets one of its own size.
  before = r.reserved();
  r.allocate(4 * Region::kMaxBlock);
  EXPECT_GE(r.reserved(), before + 4 * Region::kMaxBlock);
  EXPECT_LT(r.reserved(), before + 5 * Region::kMaxBlock);
}

// A reset keeps one block as large as all before it: reserved() stays, what
// was handed out goes, and the same work again takes no new block.
TEST(Region, ResetKeepsOneBlockOfTheWorkingSize) {
  for (size_t pieces : {1, 10, 5000}) {
    SCOPED_TRACE(pieces);
    Region r;
    for (size_t i = 0; i < pieces; ++i) r.allocate(40, 8);
    const size_t reserved = r.reserved();
    const size_t used = r.used();
    r.reset();
    EXPECT_EQ(r.reserved(), reserved);
    EXPECT_LT(r.used(), 64u);
    for (size_t i = 0; i < pieces; ++i) r.allocate(40, 8);
    EXPECT_EQ(r.reserved(), reserved);
    EXPECT_LE(r.used(), used);
  }
}

TEST(Region, MakeAndArray) {
  Region r;
  struct Pair {
    int64_t a;
    char b;
  };
  Pair* p = r.make<Pair>(int64_t{7}, 'x');
  EXPECT_EQ(p->a, 7);
  EXPECT_EQ(p->b, 'x');
  EXPECT_EQ(r.array<int64_t>(0), nullptr);
  int64_t* v = r.array<int64_t>(1000);
  for (int64_t i = 0; i < 1000; ++i) v[i] = i;
  EXPECT_EQ(p->a, 7);
  EXPECT_EQ(v[999], 999);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Every size gets a block at least that large, wasting at most an eighth
// between the first and the largest block; a block's own size maps to
// itself, since a dropped block is filed by its size and handed out again
// for any request of its class.
TEST(Region, BlockSizesRoundUpByAtMostAnEighth) {
  const struct {
    size_t bytes, block;
  } kCases[] = {
      {0, 512},     {1, 512},       {512, 512},     {513, 576},     {576, 576},
      {577, 640},   {1024, 1024},   {1025, 1152},   {40000, 40960}, {65535, 65536},
      {65536, 65536}, {65537, 65537}, {1 << 20, 1 << 20},
  };
  for (const auto& c : kCases) EXPECT_EQ(Region::BlockSize(c.bytes), c.block) << c.bytes;
  for (size_t b = 1; b <= Region::kMaxBlock + 8; ++b) {
    size_t s = Region::BlockSize(b);
    ASSERT_GE(s, b);
    ASSERT_LE(s, std::max(Region::kFirstBlock, b + b / 8)) << b;
    ASSERT_EQ(Region::BlockSize(s), s) << b;
  }
}

// Blocks of `count` regions, each grown to about `bytes`.
std::vector<std::unique_ptr<Region>> grownRegions(size_t count, size_t bytes, size_t first) {
  std::vector<std::unique_ptr<Region>> v;
  for (size_t i = 0; i < count; ++i) {
    v.push_back(std::make_unique<Region>(first));
    while (v.back()->used() < bytes) v.back()->allocate(48, 8);
  }
  return v;
}

// Runs f on a thread of its own, whose cache starts empty.
template <class F>
void onFreshThread(F f) {
  std::thread t(f);
  t.join();
}

// A dropped tree's blocks go to the dropping thread's cache at once and the
// next trees of about that size take them back; the cache never holds more
// than its bound, whatever is dropped. Under AddressSanitizer every block
// goes back to the heap instead.
TEST(Region, DroppedBlocksAreReusedAtOnceWithinTheBound) {
  onFreshThread([] {
    // Each within the bound.
    const struct {
      size_t count, bytes, first;
    } kTrees[] = {{2, 1800, 600}, {2, 15000, 5000}, {1, Region::kMaxBlock / 2, Region::kMaxBlock}};
    for (const auto& t : kTrees) {
      SCOPED_TRACE(t.first);
      auto regions = grownRegions(t.count, t.bytes, t.first);
      size_t dropped = 0;
      for (auto& r : regions) dropped += r->reserved();
      const size_t before = CachedBlockBytes();
      regions.clear();
      EXPECT_EQ(CachedBlockBytes(), kAddressSanitizer ? 0 : before + dropped);
      regions = grownRegions(t.count, t.bytes, t.first);
      EXPECT_EQ(CachedBlockBytes(), before);
    }
    // Far more than the bound, in every size.
    for (size_t first = 512; first <= Region::kMaxBlock; first *= 2)
      grownRegions(64, 4 * first, first);
    EXPECT_LE(CachedBlockBytes(), kCachedBlockBytes);
    EXPECT_EQ(CachedBlockBytes() > 0, !kAddressSanitizer);
    // A full cache makes room for the blocks of a size in use now (3072
    // and 6144 bytes, no class of the trees before).
    auto fresh = grownRegions(2, 5000, 3000);
    size_t freshBytes = 0;
    for (auto& r : fresh) freshBytes += r->reserved();
    fresh.clear();
    const size_t full = CachedBlockBytes();
    fresh = grownRegions(2, 5000, 3000);
    EXPECT_EQ(CachedBlockBytes(), kAddressSanitizer ? 0 : full - freshBytes);
  });
}

// With several workers a tree is often dropped on another thread than the
// one that made it: its blocks go to that thread's cache, and a thread that
// ends gives its cache back, also for a region dropped by one of its
// thread-local objects after the cache was emptied.
TEST(Region, TreesDroppedOnAnotherThread) {
  auto made = grownRegions(32, 3000, 1000);
  onFreshThread([&made] {
    struct Late {
      std::unique_ptr<Region> r;
    };
    thread_local Late late;  // made before the cache is first used: ends after it
    late.r = std::make_unique<Region>();
    late.r->allocate(5000);
    made.clear();
    const size_t cached = CachedBlockBytes();
    EXPECT_EQ(cached > 0, !kAddressSanitizer);
    EXPECT_LE(cached, kCachedBlockBytes);
    auto again = grownRegions(32, 3000, 1000);
    EXPECT_EQ(CachedBlockBytes(), 0u);
  });
  EXPECT_TRUE(made.empty());
}

#if defined(__SANITIZE_ADDRESS__)
// A pointer kept into a dropped tree is caught at its first use.
TEST(RegionDeathTest, AddressSanitizerCatchesAPointerIntoADroppedRegion) {
  EXPECT_DEATH(
      {
        auto r = std::make_unique<Region>();
        auto* p = static_cast<volatile int64_t*>(r->allocate(sizeof(int64_t), 8));
        r.reset();
        auto again = std::make_unique<Region>();
        again->allocate(64);
        *p = 1;
      },
      "use-after-free");
}
#endif

}  // namespace
}  // namespace zelko
