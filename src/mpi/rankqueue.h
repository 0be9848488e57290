// A rank's queue: a heap of packed trees, the fewest steps in front.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "cotree/serial.h"
#include "mpi/wire.h"

namespace zelko {

class RankQueue {
 public:
  void push(PackedTree p) {
    heap.push_back(std::move(p));
    std::push_heap(heap.begin(), heap.end(), later);
  }
  PackedTree pop() {
    std::pop_heap(heap.begin(), heap.end(), later);
    PackedTree p = std::move(heap.back());
    heap.pop_back();
    return p;
  }
  bool empty() const { return heap.empty(); }
  size_t size() const { return heap.size(); }
  // The fewest steps waiting; kNone when none wait.
  int64_t lowest() const { return heap.empty() ? kNone : heap.front().Unifications; }

 private:
  static bool later(const PackedTree& a, const PackedTree& b) {
    return a.Unifications > b.Unifications;
  }
  std::vector<PackedTree> heap;
};

}  // namespace zelko
