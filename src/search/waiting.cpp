/*
 * Swaps waiting trees in place between full and packed form, both ways through one program table.
 */
#include "search/waiting.h"

#include <algorithm>
#include <utility>

namespace zelko {

// Given a program, a negative threshold becomes 0, which zero waiting bytes already reach, so
// packing() holds from the start.
WaitingTrees::WaitingTrees(const NodeTemplateMap* program, const Query& query, int64_t from)
    : own(program ? std::make_unique<ProgramTable>(*program, query) : nullptr),
      prog(own.get()),
      packfrom(std::max<int64_t>(from, 0)) {}

WaitingTrees::WaitingTrees(const ProgramTable& table, int64_t from)
    : prog(&table), packfrom(std::max<int64_t>(from, 0)) {}

// Needs a non-null prog, which packing() checks.
void WaitingTrees::pack(std::vector<CoTree>& batch) const {
  for (CoTree& t : batch) {
    PackedTree p = PackTree(t, *prog);
    CoTree waiting;
    // Kept outside the packed data because the shared queue reads it from waiting trees.
    waiting.Unifications = t.Unifications;
    waiting.MaxId = t.MaxId;
    waiting.packed = std::move(p.data);
    waiting.packedSize = p.size;
    t = std::move(waiting);
  }
}

void WaitingTrees::unpack(CoTree& t) const {
  if (!t.packed) return;
  PackedTree p;
  p.Unifications = t.Unifications;
  p.data = std::move(t.packed);
  p.size = t.packedSize;
  t = UnpackTree(p, *prog);
}

}  // namespace zelko
