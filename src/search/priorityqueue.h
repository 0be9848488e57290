// The search queue: a binary min-heap of co-trees on their number of
// expansion steps. The queue owns the trees it holds and has no lock; only
// the scheduler's task uses it. Trees with equal counts leave in an order
// fixed by the history of pushes and pops (the exact sift rules below), so
// a run with one worker is reproducible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cotree/cotree.h"

namespace zelko {

struct PriorityQueue {
  std::vector<CoTree> items;

  size_t Len() const { return items.size(); }
  bool Less(size_t i, size_t j) const { return items[i].Unifications < items[j].Unifications; }
  void Swap(size_t i, size_t j) { std::swap(items[i], items[j]); }
  // Raw: at the end, without ordering.
  void Push(CoTree x) { items.push_back(std::move(x)); }
  // Raw: the last record.
  CoTree Pop() {
    CoTree x = std::move(items.back());
    items.pop_back();
    return x;
  }

  // Prints, in ascending order of counts, every held solution whose count is
  // at most max (takes them out but prints nothing unless output); the rest
  // stay held.
  void PrintSolutions(int64_t max, bool output);
  // The same, appended to out, for a caller that writes once.
  void AppendSolutions(std::string& out, int64_t max, bool output);
};

void HeapPush(PriorityQueue& q, CoTree x);
// The record with the least count. The queue must not be empty.
CoTree HeapPop(PriorityQueue& q);

}  // namespace zelko
