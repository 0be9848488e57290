#include "term/region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

}  // namespace
}  // namespace zelko
