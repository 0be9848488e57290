// The workers' own heaps: with several workers each keeps the trees it
// makes in a heap of its own and uses the shared queue for balance. A worker
// with nothing left takes from the shared queue, or sleeps, and says so
// (hungry); one that has trees gives it as many as the hungry miss (share);
// and a worker takes from it whenever its best is better than its own best.
// A worker ahead of the others' fronts counts itself hungry too (isAhead).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cotree/cotree.h"
#include "search/priorityqueue.h"
#include "search/sharedqueue.h"
#include "search/waiting.h"

namespace zelko {

// One worker's heap: only its worker touches it but for len and front,
// which the others read.
struct alignas(64) LocalHeap {
  PriorityQueue heap;
  int64_t bytes = 0;  // waiting bytes not yet added to the shared count
  std::atomic<size_t> len{0};  // for the progress line
  // Solutions found but not yet given to the search, with their lines,
  // and since when the first of them waits.
  std::vector<std::pair<CoTree, std::string>> held;
  std::chrono::steady_clock::time_point heldSince;
  std::string lines;  // the lines of a hand-over, written at once
  std::vector<CoTree> giving;  // trees on their way to the shared queue
  // The steps of the tree it works on; the largest value when it has none.
  // Written at every step, read by the others: apart from the rest.
  alignas(64) std::atomic<int64_t> front{std::numeric_limits<int64_t>::max()};
};

class LocalHeaps {
 public:
  // maxsteps: -maxsubstitutions, 0 for none.
  LocalHeaps(int64_t workers, SharedQueue& shared, WaitingTrees& waiting, int64_t maxsteps);

  LocalHeap& operator[](int64_t id) { return heaps[static_cast<size_t>(id)]; }

  // Whether a worker at this many steps has run ahead of the least of the
  // workers' fronts.
  bool isAhead(int64_t steps) const;
  // A batch of a worker's waits in its own heap, unless the step bound
  // drops it whole (as a batch given back would be).
  void keep(LocalHeap& mine, std::vector<CoTree>& batch);
  void flushBytes(LocalHeap& mine);
  // Gives trees of a worker's own heap to the shared queue for the hungry;
  // lk is the search's lock, not held, and not held on return.
  void share(LocalHeap& mine, std::unique_lock<std::mutex>& lk);
  // The trees waiting in all the heaps, for the progress line.
  size_t waitingCount() const;
  // At the end: its trees go back to the allocator, in its worker's thread.
  void release(int64_t id);

 private:
  const int64_t workers;
  const int64_t maxsteps;
  SharedQueue& shared;
  WaitingTrees& waiting;
  std::unique_ptr<LocalHeap[]> heaps;
};

}  // namespace zelko
