#include "search/localheaps.h"

#include <algorithm>

namespace zelko {

namespace {
// The shared count of waiting bytes is a contended line: a worker's own
// change goes to it in steps of a mebibyte.
constexpr int64_t kBytesStep = int64_t(1) << 20;
}  // namespace

LocalHeaps::LocalHeaps(int64_t workers, SharedQueue& shared, WaitingTrees& waiting,
                       int64_t maxsteps)
    : workers(workers),
      maxsteps(maxsteps),
      shared(shared),
      waiting(waiting),
      heaps(new LocalHeap[static_cast<size_t>(workers)]) {}

// Then it counts itself hungry, so that a worker behind gives it trees
// through the shared queue, which it takes from while that is better than
// its own best. Without this the fronts drift apart: bits_stream took a
// fifth more steps for its 16,383 solutions, and with one step of slack or
// a look every 16 steps still a sixth more.
bool LocalHeaps::isAhead(int64_t steps) const {
  int64_t least = std::numeric_limits<int64_t>::max();
  for (int64_t i = 0; i < workers; ++i)
    least = std::min(least, heaps[i].front.load(std::memory_order_relaxed));
  return steps > least;
}

void LocalHeaps::keep(LocalHeap& mine, std::vector<CoTree>& batch) {
  if (maxsteps != 0 && (batch.empty() || batch.front().Unifications > maxsteps)) return;
  if (waiting.packing()) waiting.pack(batch);
  for (CoTree& n : batch) {
    mine.bytes += static_cast<int64_t>(WaitingTrees::bytesOf(n));
    HeapPush(mine.heap, std::move(n));
  }
  mine.len.store(mine.heap.Len(), std::memory_order_relaxed);
  if (mine.bytes >= kBytesStep || mine.bytes <= -kBytesStep) flushBytes(mine);
}

void LocalHeaps::flushBytes(LocalHeap& mine) {
  waiting.add(mine.bytes);
  mine.bytes = 0;
}

// As many as such workers are not served by the shared queue yet, the best
// but its own best, so that it keeps its place in the order. Never more: a
// worker that gave away half its heap at every step while another stayed
// ahead spent its time moving trees under the lock. They leave its heap
// before the lock is taken (each a walk down a large heap in memory no
// cache holds), and those no longer missing by then go back after it.
void LocalHeaps::share(LocalHeap& mine, std::unique_lock<std::mutex>& lk) {
  int64_t want = shared.hungry.load(std::memory_order_relaxed) -
                 shared.sharedLen.load(std::memory_order_relaxed);
  size_t give = std::min<size_t>(want > 0 ? static_cast<size_t>(want) : 0, mine.heap.Len() - 1);
  if (give == 0) return;
  std::vector<CoTree>& giving = mine.giving;
  CoTree best = HeapPop(mine.heap);
  for (size_t i = 0; i < give; ++i) giving.push_back(HeapPop(mine.heap));
  HeapPush(mine.heap, std::move(best));
  LockSoon(lk);
  size_t given = shared.give(giving, lk);
  for (size_t i = given; i < give; ++i) HeapPush(mine.heap, std::move(giving[i]));
  giving.clear();
  mine.len.store(mine.heap.Len(), std::memory_order_relaxed);
}

size_t LocalHeaps::waitingCount() const {
  size_t n = 0;
  for (int64_t i = 0; i < workers; ++i) n += heaps[i].len.load(std::memory_order_relaxed);
  return n;
}

void LocalHeaps::release(int64_t id) {
  std::vector<CoTree>().swap(heaps[id].heap.items);
  heaps[id].len.store(0, std::memory_order_relaxed);
}

}  // namespace zelko
