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

// The sift rules, for any record with a count of steps (Unifications).
template <class T>
void SiftUp(std::vector<T>& v, size_t j) {
  while (j != 0) {
    size_t parent = (j - 1) / 2;
    if (!(v[j].Unifications < v[parent].Unifications)) break;
    std::swap(v[parent], v[j]);
    j = parent;
  }
}

template <class T>
void SiftDown(std::vector<T>& v, size_t i, size_t n) {
  for (;;) {
    size_t l = 2 * i + 1;
    if (l >= n) return;
    size_t c = l;
    // On equal counts the right child is taken.
    if (size_t r = l + 1; r < n && !(v[l].Unifications < v[r].Unifications)) c = r;
    if (!(v[c].Unifications < v[i].Unifications)) return;
    std::swap(v[i], v[c]);
    i = c;
  }
}

template <class T>
void HeapPushOf(std::vector<T>& v, T x) {
  v.push_back(std::move(x));
  SiftUp(v, v.size() - 1);
}

// The record with the least count. v must not be empty.
template <class T>
T HeapPopOf(std::vector<T>& v) {
  size_t n = v.size() - 1;
  std::swap(v[0], v[n]);
  SiftDown(v, 0, n);
  T x = std::move(v.back());
  v.pop_back();
  return x;
}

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
