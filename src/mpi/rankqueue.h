// A rank's queue: a heap of trees, the fewest steps in front. A tree waits
// as a worker made it until the waiting trees reach the packing threshold
// (SearchOptions::packfrom, as in zelko), then packed by the worker that
// made it; one that leaves for another rank is packed by the main thread,
// and one that arrives waits packed until a worker takes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "cotree/cotree.h"
#include "cotree/serial.h"
#include "mpi/wire.h"

namespace zelko {

// A tree in its packed form that waits as a co-tree, to be unpacked by
// the worker that takes it, and back.
inline CoTree AsWaiting(PackedTree p) {
  CoTree t;
  t.Unifications = p.Unifications;
  t.packed = std::move(p.data);
  t.packedSize = p.size;
  return t;
}
inline PackedTree AsPacked(CoTree t, const ProgramTable& prog) {
  if (!t.packed) return PackTree(t, prog);
  PackedTree p;
  p.Unifications = t.Unifications;
  p.data = std::move(t.packed);
  p.size = t.packedSize;
  return p;
}

class RankQueue {
 public:
  void push(CoTree t) {
    heap.push_back(std::move(t));
    std::push_heap(heap.begin(), heap.end(), later);
  }
  CoTree pop() {
    std::pop_heap(heap.begin(), heap.end(), later);
    CoTree t = std::move(heap.back());
    heap.pop_back();
    return t;
  }
  bool empty() const { return heap.empty(); }
  size_t size() const { return heap.size(); }
  // The fewest steps waiting; kNone when none wait.
  int64_t lowest() const { return heap.empty() ? kNone : heap.front().Unifications; }

 private:
  static bool later(const CoTree& a, const CoTree& b) { return a.Unifications > b.Unifications; }
  std::vector<CoTree> heap;
};

}  // namespace zelko
