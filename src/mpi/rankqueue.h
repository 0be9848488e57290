// A rank's queue: a heap of trees as the workers made them, the fewest
// steps in front. A tree is packed only when it leaves for another rank
// and unpacked once when it arrives, so the main thread spends no time on
// the trees that stay.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "cotree/cotree.h"
#include "mpi/wire.h"

namespace zelko {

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
