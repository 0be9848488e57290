// The queue every worker of a search takes from, under the search's lock,
// with what the workers read of it without the lock, and the sleep of a
// worker that waits for trees.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "cotree/cotree.h"
#include "search/lock.h"
#include "search/priorityqueue.h"

namespace zelko {

class SharedQueue {
 public:
  // spin: whether a worker spins a moment before it sleeps (only while
  // every worker has a processor of its own).
  explicit SharedQueue(bool spin);

  // Every field below marked GUARDED_BY(mu) is the search's state; the
  // lock also guards the rest of the scheduler's (see Scheduler).
  alignas(64) std::mutex mu;
  std::condition_variable moreTrees;  // trees pushed, or the search over
  std::condition_variable ended;      // the search is over
  PriorityQueue trees GUARDED_BY(mu);
  int64_t sleepers GUARDED_BY(mu) = 0;
  // Counts the changes a waiting worker looks for.
  uint64_t changes GUARDED_BY(mu) = 0;

  // With the lock: something a waiting worker waits for has happened.
  void changed() {
    ++changes;
    changesSeen.store(changes, std::memory_order_release);
  }
  // With the lock: what workers with heaps of their own read of it.
  void noteShared() {
    sharedBest.store(trees.Len() ? trees.items[0].Unifications : kNoTree, std::memory_order_relaxed);
    sharedLen.store(static_cast<int64_t>(trees.Len()), std::memory_order_relaxed);
  }
  // With the lock held in lk: sleeps until a change or until over holds
  // (read under the lock). A short spin first: a tree usually comes back
  // within microseconds, sooner than a wake-up.
  void waitForTrees(std::unique_lock<std::mutex>& lk, const bool& over);
  // Pushes given trees of a worker's own for the hungry, with the lock held
  // in lk, which it leaves unlocked; returns how many of them it took (the
  // first), the rest stay with the caller.
  size_t give(std::vector<CoTree>& giving, std::unique_lock<std::mutex>& lk);

  static constexpr int64_t kNoTree = std::numeric_limits<int64_t>::max();

  // Read without the lock, each written at its own pace, so each on a line
  // of its own. changes as the waiting workers see it:
  alignas(64) std::atomic<uint64_t> changesSeen{0};
  alignas(64) std::atomic<int64_t> hungry{0};  // workers waiting for trees, or ahead
  alignas(64) std::atomic<int64_t> sharedBest{kNoTree};  // steps of the best here
  std::atomic<int64_t> sharedLen{0};                     // trees here

 private:
  const int spins;
};

}  // namespace zelko
